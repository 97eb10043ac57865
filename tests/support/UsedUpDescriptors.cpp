/*
 * Lowers the soft descriptor limit to 64, then takes close-on-exec copies of descriptor 0 until
 * one fails; release() closes them again.
 */
#include "support/UsedUpDescriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace lark::test {

UsedUpDescriptors::UsedUpDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    for (int fd; (fd = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) {
        _taken.push_back(fd);
    }
    // Full only if the copies stopped for want of a slot (EMFILE).
    _usedUp = errno == EMFILE;
}

void UsedUpDescriptors::release() {
    for (const int fd : _taken) {
        close(fd);
    }
    _taken.clear();
    _usedUp = false;
}

} // namespace lark::test
