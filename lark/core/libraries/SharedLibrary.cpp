#include "core/libraries/SharedLibrary.h"

#include "core/Log.h"

#include <dlfcn.h>

namespace lark {

SharedLibrary::SharedLibrary(std::string fileName, std::initializer_list<Function> functions)
    : _fileName(std::move(fileName)), _functions(functions) {}

bool SharedLibrary::open() {
    std::call_once(_once, [this] { load(); });
    return _open;
}

void SharedLibrary::load() {
    // Never closed once open: its functions may be called until the process ends.
    void* handle = dlopen(_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        fail(reason ? reason : "no reason given");
        return;
    }
    for (const Function& function : _functions) {
        dlerror(); // clears an earlier error, so that the one read below is this lookup's
        *function.address = dlsym(handle, function.name);
        if (!*function.address) {
            const char* error = dlerror();
            const std::string reason = std::string("it has no function ") + function.name + " (" +
                                       (error ? error : "its address is null") + ")";
            for (const Function& other : _functions) {
                *other.address = nullptr;
            }
            dlclose(handle); // after reading dlerror(), whose text it may free
            fail(reason);
            return;
        }
    }
    _open = true;
}

void SharedLibrary::fail(const std::string& reason) {
    _failure = _fileName + " cannot be opened: " + reason;
    log("SharedLibrary: %s", _failure.c_str());
}

bool SharedLibrary::isMapped(const std::string& fileName) {
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return false;
    }
    dlclose(handle); // gives back the reference RTLD_NOLOAD took
    return true;
}

} // namespace lark
