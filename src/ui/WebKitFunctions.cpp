/*
 * Opens the browser engine's shared library on first use and resolves its functions, so the
 * program can start without it. load() reports whether that worked, and functions() requires that
 * it did.
 */
#include <ui/WebKitFunctions.hpp>

#include <base/SharedLibrary.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui::webkit {

namespace {

struct Loaded {
    bool ok {false};
    std::string reason;
    Functions functions;
};

Loaded const& loaded() {
    // Runs once; a failure is remembered as well, so later calls repeat the same reason without
    // retrying.
    static Loaded const result = [] {
        Loaded out;
        // Static, so the library object outlives this initializer along with the functions
        // resolved from it.
        static base::SharedLibrary library;
        if (!library.open({"libwebkit2gtk-4.1.so.0"}, out.reason))
            return out;
        if (char const* missing = resolveFunctions(
                out.functions, [](char const* name) { return library.symbol(name); })) {
            out.reason = std::string("the library has no ") + missing;
            return out;
        }
        out.ok = true;
        return out;
    }();
    return result;
}

}

bool load(std::string* reason) {
    auto const& result = loaded();
    if (reason)
        *reason = result.reason;
    return result.ok;
}

Functions const& functions() {
    auto const& result = loaded();
    // Callers should check load() first, as a failure here ends the process.
    if (!result.ok) {
        std::fprintf(
            stderr, "quillaby: the browser engine cannot be used: %s\n", result.reason.c_str());
        std::abort();
    }
    return result.functions;
}

}
