#include <media/FFmpegFunctions.hpp>

#include <base/SharedLibrary.hpp>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace media::ffmpeg {

namespace {

struct Loaded {
    bool ok {false};
    std::string reason;
    Functions functions;
};

Loaded const& loaded() {
    static Loaded const result = [] {
        Loaded out;
        // The sonames of the major versions the program was built against; libavformat
        // brings libavcodec and libavutil with it.
        static std::string const names[] = {
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        };
        static base::SharedLibrary libraries[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!libraries[i].open({names[i].c_str()}, out.reason))
                return out;
        }
        if (char const* missing = resolveFunctions(out.functions, [](char const* name) {
                for (auto const& library : libraries) {
                    if (void* found = library.symbol(name))
                        return found;
                }
                return static_cast<void*>(nullptr);
            })) {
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
    if (!result.ok) {
        std::fprintf(
            stderr, "quillaby: the movie decoders cannot be used: %s\n", result.reason.c_str());
        std::abort();
    }
    return result.functions;
}

}
