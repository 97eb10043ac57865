/*
 * Maps a shared library once, on demand, with dlopen and resolves its listed functions with dlsym,
 * storing each address where its entry points.
 */
#include "platform/LKSharedLibrary.h"

#include <dlfcn.h>

namespace lark {

LKSharedLibrary::LKSharedLibrary(std::string fileName, std::initializer_list<Function> functions)
    : _fileName(std::move(fileName)), _functions(functions) {}

bool LKSharedLibrary::open() {
    // Every caller gets the result of the one load; std::call_once makes concurrent callers wait
    // for it.
    std::call_once(_once, [this] { load(); });
    return _open;
}

void LKSharedLibrary::load() {
    // Never closed: its functions may be called until the process ends.
    void* handle = dlopen(_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        _failure = _fileName + " cannot be loaded: " + (reason ? reason : "no reason given");
        return;
    }
    for (const Function& function : _functions) {
        *function.address = dlsym(handle, function.name);
        if (!*function.address) {
            _failure = _fileName + " has no function " + function.name;
            // All or none: addresses already resolved are cleared as well, so no function of a
            // half-resolved library can be called.
            for (const Function& other : _functions) {
                *other.address = nullptr;
            }
            return;
        }
    }
    _open = true;
}

bool LKSharedLibrary::isMapped(const std::string& fileName) {
    // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already mapped.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return false;
    }
    dlclose(handle); // gives back the reference RTLD_NOLOAD took
    return true;
}

} // namespace lark
