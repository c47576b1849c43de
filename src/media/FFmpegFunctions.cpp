/*
 * Opens three FFmpeg libraries and looks up the listed functions in them, once for the whole
 * program. Both public functions ask the same stored result, so a failure is kept as well and not
 * tried again.
 */
#include <media/FFmpegFunctions.hpp>

#include <base/SharedLibrary.hpp>

#include <iterator>
#include <string>

namespace media::ffmpeg {

namespace {

base::LoadedFunctions<Functions> const& loaded() {
    static auto const result = [] {
        base::LoadedFunctions<Functions> out;
        // The sonames of the major versions the program was built against; libavformat
        // brings libavcodec and libavutil with it.
        static std::string const names[] = {
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        };
        // Static, so that the libraries stay open after the lambda returns: the table's pointers
        // lead into them.
        static base::SharedLibrary libraries[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!libraries[i].open({names[i].c_str()}, out.reason))
                return out;
        }
        out.resolved(resolveFunctions(out.functions, [](char const* name) {
            // The first library that knows the name wins; libavcodec's and libavutil's functions
            // must be found through these three too.
            for (auto const& library : libraries) {
                if (void* found = library.symbol(name))
                    return found;
            }
            return static_cast<void*>(nullptr);
        }));
        return out;
    }();
    return result;
}

}

bool load(std::string* reason) {
    return loaded().answer(reason);
}

Functions const& functions() {
    return loaded().orEnd("the movie decoders");
}

}
