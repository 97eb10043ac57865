// The sanitizers' settings for every test program, built into the program
// itself so that they hold however it is started (ctest, by hand, a child
// process of a test). Options given in the environment still win.
#include "LsanSuppressions.h"

#define LARK_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

LARK_SANITIZER_HOOK __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0";
}

LARK_SANITIZER_HOOK __lsan_default_options() {
    return "print_suppressions=0";
}

// tests/lsan.supp: what the system's libraries keep for the life of the process.
LARK_SANITIZER_HOOK __lsan_default_suppressions() {
    return kLsanSuppressions;
}

LARK_SANITIZER_HOOK __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

LARK_SANITIZER_HOOK __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}
