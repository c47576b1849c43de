// The table, not the names that stand for its functions.
#define QUILLABY_CURL_TABLE_ONLY
#include <foundation/CurlFunctions.hpp>

#include <base/SharedLibrary.hpp>

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace foundation::curl {

namespace {

std::atomic<void (*)()> stopBeforeCleanup {nullptr};

void runStopBeforeCleanup() {
    if (auto stop = stopBeforeCleanup.load())
        stop();
}

base::LoadedFunctions<Functions> const& loaded() {
    // Never destroyed: the transfer engine calls libcurl while statics are destroyed at exit.
    static auto const& result = *new base::LoadedFunctions<Functions>([] {
        base::LoadedFunctions<Functions> out;
        static base::SharedLibrary library;
        // libcurl's soname since its ABI of 7.16.
        if (library.open({"libcurl.so.4"}, out.reason)) {
            out.resolved(resolveFunctions(
                out.functions, [](char const* name) { return library.symbol(name); }));
        }
        // Before any other call, once: here, where the table is made under the lock of a
        // static's initialisation, no other thread can be inside libcurl yet.
        if (out.ok) {
            // OpenSSL registers its clean-up as an exit handler on its first use. Were that
            // use libcurl's initialisation, on the transfer worker while the process is
            // already exiting, the exiting thread would run the handler at once and free
            // OpenSSL's locks under the worker. Initialised here first, it registers none:
            // its memory goes with the process.
            OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
            out.functions.curl_global_init(CURL_GLOBAL_DEFAULT);
            std::atexit(runStopBeforeCleanup);
        }
        return out;
    }());
    return result;
}

}

bool load(std::string* reason) {
    return loaded().answer(reason);
}

Functions const& functions() {
    return loaded().orEnd("libcurl");
}

void setStopBeforeCleanup(void (*stop)()) {
    stopBeforeCleanup = stop;
}

}
