#include "core/AtomicFile.h"

#include "core/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

// The temporary files' names: the prefix and six characters that mkstemp
// picks from letters and digits.
const char kTemporaryPrefix[] = ".lark-tmp-";
constexpr size_t kTemporaryPrefixLength = sizeof kTemporaryPrefix - 1;
constexpr size_t kTemporarySuffixLength = 6;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isTemporaryName(const char* name) {
    if (strncmp(name, kTemporaryPrefix, kTemporaryPrefixLength) != 0) {
        return false;
    }
    const char* suffix = name + kTemporaryPrefixLength;
    if (strlen(suffix) != kTemporarySuffixLength) {
        return false;
    }
    for (size_t i = 0; i < kTemporarySuffixLength; ++i) {
        const char c = suffix[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    std::string folder = folderOf(path);
    std::string temporary = (folder == "/" ? std::string() : folder) + "/" + kTemporaryPrefix + "XXXXXX";
    // mkstemp makes the file readable and writable by its owner alone; it
    // gets its final mode before a byte is written.
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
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

int removeAtomicWriteLeftovers(const std::string& folder) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        log("cannot look for leftover temporary files in %s: %s", folder.c_str(), strerror(errno));
        return 0;
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        log("cannot look for leftover temporary files in %s: %s", folder.c_str(), strerror(errno));
        close(dirFd);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat info;
        if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            log("cannot remove the leftover %s/%s: %s", folder.c_str(), entry->d_name, strerror(errno));
        }
    }
    closedir(dir);
    return removed;
}

} // namespace lark
