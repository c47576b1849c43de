#pragma once

#include <base/Log.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

// Shared by the fuzz targets: a check that turns a broken property of the code under
// test into a crash libFuzzer records, a log sink that drops the line every refused
// input writes (printing them would cost more than the parsing), and a folder of the
// process's own for targets whose code writes files. Set QUILLABY_FUZZ_LOG=1 to see
// the log lines while reproducing one input.

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(                                                                          \
                stderr, "%s:%d: FUZZ_CHECK failed: %s\n", __FILE__, __LINE__, #condition);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

inline void silenceLog() {
    static bool const done = [] {
        if (!std::getenv("QUILLABY_FUZZ_LOG"))
            base::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)done;
}

namespace detail {
inline std::string* scratchFolder = nullptr;
}

// A folder "quillaby-<name>-fuzz-XXXXXX" of the process's own (mkdtemp) for the files a
// target's code writes, made on the first call and removed when the process exits. It lies
// on /dev/shm where there is one: code that flushes its files would otherwise leave every
// input waiting on a disk. Never destroyed, so that the clean-up at exit still has it.
inline std::string const& scratchFolder(std::string_view name) {
    if (!detail::scratchFolder) {
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        auto pattern = (base / ("quillaby-" + std::string(name) + "-fuzz-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        detail::scratchFolder = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*detail::scratchFolder, ignored);
        });
    }
    return *detail::scratchFolder;
}

}
