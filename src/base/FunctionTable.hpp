#pragma once

// A table of a library's functions, resolved by name when the library is opened rather
// than by the dynamic linker at start. LIST is an X-macro naming each function once;
// QUILLABY_FUNCTION_TABLE(LIST) declares, in the current namespace:
//   struct Functions: one pointer per name, typed as the library's own declaration;
//   resolveFunctions(functions, resolve): fills each pointer with resolve("name") and
//   answers the first name it could not find, or null.
#define QUILLABY_FUNCTION_TABLE(LIST)                                                              \
    struct Functions {                                                                             \
        LIST(QUILLABY_FUNCTION_TABLE_DECLARE)                                                      \
    };                                                                                             \
    template<typename Resolve>                                                                     \
    char const* resolveFunctions(Functions& functions, Resolve resolve) {                          \
        char const* missing = nullptr;                                                             \
        LIST(QUILLABY_FUNCTION_TABLE_RESOLVE)                                                      \
        return missing;                                                                            \
    }

#define QUILLABY_FUNCTION_TABLE_DECLARE(name) decltype(&::name) name {nullptr};
#define QUILLABY_FUNCTION_TABLE_RESOLVE(name)                                                      \
    functions.name = reinterpret_cast<decltype(functions.name)>(resolve(#name));                   \
    if (!functions.name && !missing)                                                               \
        missing = #name;
