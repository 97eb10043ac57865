/*
 * Reaches the preloaded held-calls library from a test: the child's environment names it in
 * LD_PRELOAD, and each function here looks one of the library's exported C functions up by name in
 * the running process, doing nothing, or answering false or 0, when that function is not found.
 */
#include "support/HeldCalls.h"

#include "support/HangLimit.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace lark::test::held {

namespace {

// The library's own functions, found in the process when it was preloaded.
template <class Function> Function find(const char* name) {
    // RTLD_DEFAULT searches every library in the process, including one brought in through
    // LD_PRELOAD.
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

int waitSeconds() {
    // The library's wait takes whole seconds, so the hang limit is passed as its second count.
    return static_cast<int>(hangLimit().count());
}

// The path of the sanitizer runtime mapped into this process, if any: a preloaded library
// must come after it.
std::string sanitizerRuntime() {
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/libasan.so") || std::strstr(name, "/libtsan.so"))) {
                *static_cast<std::string*>(found) = name;
                // Returning nonzero stops dl_iterate_phdr at the first sanitizer runtime found.
                return 1;
            }
            return 0;
        },
        &path);
    return path;
}

} // namespace

std::vector<std::pair<std::string, std::string>> environment() {
    const std::string runtime = sanitizerRuntime();
    // With a runtime at /x/libasan.so the value is "/x/libasan.so:" followed by the library path;
    // with none it is the library path alone.
    const std::string preload = (runtime.empty() ? "" : runtime + ":") + LARK_HELD_CALLS_LIBRARY;
    return {{"LD_PRELOAD", preload}, {"LARK_HELD_HOST", kHost}};
}

bool loaded() {
    return find<int (*)()>("lark_held_lookups_waiting") != nullptr;
}

bool waitForLookups(int count) {
    auto wait = find<bool (*)(int, int, int)>("lark_held_wait");
    // Lookup waits pass 0 and the count to the shared wait; waitForTls below passes 1 and 1.
    return wait && wait(0, count, waitSeconds());
}

int lookupsWaiting() {
    auto waiting = find<int (*)()>("lark_held_lookups_waiting");
    return waiting ? waiting() : 0;
}

void releaseLookups() {
    if (auto release = find<void (*)()>("lark_held_release_lookups")) {
        release();
    }
}

void armTls() {
    if (auto arm = find<void (*)()>("lark_held_tls_arm")) {
        arm();
    }
}

bool waitForTls() {
    auto wait = find<bool (*)(int, int, int)>("lark_held_wait");
    return wait && wait(1, 1, waitSeconds());
}

} // namespace lark::test::held
