// The sanitizers' settings for every test program, built into the program
// itself so that they hold however it is started (ctest, by hand, a child
// process of a test). Options given in the environment still win.
#include "LsanSuppressions.h"

#define LARK_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

// intercept_tls_get_addr=0: the leak check does not follow the dynamic TLS
// blocks handed out through __tls_get_addr. With the GL driver's libraries it
// can record a block whose bounds are garbage, and its scan then crashes at
// exit ("Tracer caught signal 11"), depending only on the stack's layout.
LARK_SANITIZER_HOOK __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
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

// The GL driver (Mesa's software rasteriser) is not built for ThreadSanitizer:
// its worker threads synchronise in ways the checker cannot see.
LARK_SANITIZER_HOOK __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "race:swrast_dri.so\n"
           "called_from_lib:libgallium\n"
           "race:libgallium\n";
}
