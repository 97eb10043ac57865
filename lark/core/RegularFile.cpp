#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lark {

namespace {

// open(2)'s flags for an fopen mode; -1 for a mode fopen would refuse.
int flagsOfMode(const char* mode) {
    if (!mode) {
        return -1;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        return update ? O_RDWR : O_RDONLY;
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

} // namespace

int openRegularFile(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        // open(2) refuses some of what is no regular file before this
        // function can look (a FIFO without a reader, a socket, a folder
        // opened for writing), each in words of its own: they are said as
        // every other such path is.
        const int why = errno;
        struct stat info;
        errno = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) ? EINVAL : why;
        return -1;
    }
    // Anything but a regular file is refused, and the descriptor is given
    // back blocking.
    struct stat info;
    int why = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (why == 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            why = errno;
        }
    }
    if (why != 0) {
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

FILE* openRegularStream(const std::string& path, const char* mode) {
    const int flags = flagsOfMode(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = openRegularFile(path, flags);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return stream;
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace lark
