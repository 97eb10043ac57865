/*
 * Keeps a stack of live SeedInProgress objects, linked through _outer with s_current on top, and
 * prints the top one's prepared line when a sanitizer report or std::terminate ends the program.
 * The constructor pushes and installs both handlers. The destructor pops, puts back the terminate
 * handler it replaced, and clears the sanitizer callback once the stack is empty, so objects must
 * go in the reverse order they came.
 */
#include "support/SeedInProgress.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an address sanitizer build with __SANITIZE_ADDRESS__, Clang through __has_feature;
// other builds get no death callback.
#define LARK_TELLS_SANITIZER_DEATHS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARK_TELLS_SANITIZER_DEATHS 1
#endif
#endif

#if defined(LARK_TELLS_SANITIZER_DEATHS)
#include <sanitizer/common_interface_defs.h>
#endif

namespace lark::test {

namespace {

SeedInProgress* s_current = nullptr;

} // namespace

SeedInProgress::SeedInProgress(const char* test, uint64_t seed, const std::string& replay)
    : _line(std::string(test) + ": seed " + std::to_string(seed) + " ended the program; replay it with\n  " +
            replay + "\n"),
      _outer(s_current) {
    s_current = this;
#if defined(LARK_TELLS_SANITIZER_DEATHS)
    __sanitizer_set_death_callback(tellOnDeath);
#endif
    _previousTerminate = std::set_terminate(tellOnTerminate);
}

SeedInProgress::~SeedInProgress() {
    std::set_terminate(_previousTerminate);
    s_current = _outer;
#if defined(LARK_TELLS_SANITIZER_DEATHS)
    if (!_outer) {
        __sanitizer_set_death_callback(nullptr);
    }
#endif
}

void SeedInProgress::tellOnDeath() {
    if (s_current) {
        std::fputs(s_current->_line.c_str(), stderr);
    }
}

void SeedInProgress::tellOnTerminate() {
    std::terminate_handler previous = nullptr;
    if (s_current) {
        std::fputs(s_current->_line.c_str(), stderr);
        // The handler the outermost found: it says what was thrown.
        const SeedInProgress* outermost = s_current;
        while (outermost->_outer) {
            outermost = outermost->_outer;
        }
        previous = outermost->_previousTerminate;
    }
    if (previous) {
        previous();
    }
    // Reached when there was no earlier handler or it returned, since a terminate handler must not
    // return.
    std::abort();
}

} // namespace lark::test
