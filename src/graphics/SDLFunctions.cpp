/*
 * Opens SDL at run time, once, and answers both public functions from that one kept result.
 */
#include <graphics/SDLFunctions.hpp>

#include <base/SharedLibrary.hpp>

#include <string>

namespace graphics::sdl {

namespace {

base::LoadedFunctions<Functions> const& loaded() {
    static auto const result = [] {
        base::LoadedFunctions<Functions> out;
        // Static, so the library object outlives the lambda and the table's pointers into it stay
        // usable.
        static base::SharedLibrary library;
        if (library.open({"libSDL2-2.0.so.0"}, out.reason))
            out.resolved(resolveFunctions(
                out.functions, [](char const* name) { return library.symbol(name); }));
        return out;
    }();
    return result;
}

}

bool load(std::string* reason) {
    return loaded().answer(reason);
}

Functions const& functions() {
    return loaded().orEnd("the window system");
}

}
