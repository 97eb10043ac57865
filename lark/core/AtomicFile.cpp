#include "core/AtomicFile.h"

#include "core/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lark {

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        log("cannot write %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    const auto* data = static_cast<const char*>(bytes);
    size_t written = 0;
    while (ok && written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        written += size_t(n);
    }
    ok = ok && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        log("cannot write %s: %s", path.c_str(), strerror(error ? error : EIO));
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace lark
