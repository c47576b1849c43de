#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace base {

// A shared library opened when first needed instead of at the program's start: the
// libraries of rarely used features (the browser engine, the movie decoders) and
// everything they pull in then cost nothing to a start that does not use them. The
// library and its dependencies are opened with their symbols global, as if linked.
// Any thread; opened once, never closed.
class SharedLibrary {
public:
    // Opens the first of the names (sonames, searched as the dynamic linker searches)
    // that opens; reason is emptied. On failure answers false and sets reason to the
    // loader's message for each name. Once open, later calls answer true at once.
    bool open(std::initializer_list<char const*> names, std::string& reason);

    // The address of the symbol in the library or its dependencies; null when absent or
    // when the library is not open.
    void* symbol(char const* name) const;

private:
    void* handle_ {nullptr};
};

// A table of functions resolved from libraries opened when first needed, and whether that
// worked.
template<typename Functions> struct LoadedFunctions {
    bool ok {false};
    std::string reason;
    Functions functions;

    // Notes the first function that could not be resolved (null when none was missing).
    void resolved(char const* missing) {
        ok = !missing;
        if (missing)
            reason = std::string("the library has no ") + missing;
    }

    // Whether the table is usable; the reason when it is not.
    bool answer(std::string* why) const {
        if (why)
            *why = reason;
        return ok;
    }

    // The functions; a call before they could be loaded is a programming error, which ends
    // the program naming what could not be used and why.
    Functions const& orEnd(char const* what) const {
        if (!ok) {
            std::fprintf(stderr, "quillaby: %s cannot be used: %s\n", what, reason.c_str());
            std::abort();
        }
        return functions;
    }
};

}
