/*
 * Reads the current SIGXFSZ disposition and swaps it for an ignore only when it is the plain
 * default, so a write past the size limit fails with an error rather than ending the process.
 */
#include "platform/FileSizeLimitSignal.h"

#include "core/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace lark {

bool FileSizeLimitSignal::ignoreIfDefault() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) != 0) {
        log("FileSizeLimitSignal: the disposition of SIGXFSZ cannot be read: %s", std::strerror(errno));
        return false;
    }
    // A handler installed with SA_SIGINFO is read through sa_sigaction, not sa_handler, so the
    // flag alone marks it as not default.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
        return true;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
        log("FileSizeLimitSignal: SIGXFSZ cannot be ignored: %s", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace lark
