/*
 * Tries the given names in turn with dlopen, keeps the first handle that opens, and answers symbol
 * lookups through it; until a name has opened, each lookup answers null.
 */
#include <base/SharedLibrary.hpp>

#include <dlfcn.h>

namespace base {

bool SharedLibrary::open(std::initializer_list<char const*> names, std::string& reason) {
    if (handle_)
        return true;
    reason.clear();
    for (char const* name : names) {
        handle_ = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (handle_) {
            reason.clear();
            return true;
        }
        char const* error = dlerror();
        if (!reason.empty())
            reason += "; ";
        reason += error ? error : name;
    }
    return false;
}

void* SharedLibrary::symbol(char const* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}
