#include "core/AtomicFile.h"

#include "core/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace lark {

namespace {

// The temporary files' names: the prefix, the writer's process id and a dash,
// and six characters that mkstemp picks from letters and digits. Earlier
// versions wrote no process id.
const char kTemporaryPrefix[] = ".lark-tmp-";
constexpr size_t kTemporaryPrefixLength = sizeof kTemporaryPrefix - 1;
constexpr size_t kTemporarySuffixLength = 6;
constexpr size_t kMostPidDigits = 10;
// A temporary file without a process id is a leftover once it has not been
// written to for this long: no write takes a minute between two of its
// steps.
constexpr time_t kUnnamedWriterAge = 60;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isSuffix(const char* suffix) {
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

// Whether the name is one of our temporary files; *writer becomes the
// writer's process id, or 0 for a name without one.
bool isTemporaryName(const char* name, pid_t* writer) {
    if (strncmp(name, kTemporaryPrefix, kTemporaryPrefixLength) != 0) {
        return false;
    }
    const char* rest = name + kTemporaryPrefixLength;
    *writer = 0;
    if (isSuffix(rest)) {
        return true;
    }
    size_t digits = 0;
    long long pid = 0;
    while (rest[digits] >= '0' && rest[digits] <= '9' && digits < kMostPidDigits) {
        pid = pid * 10 + (rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || rest[digits] != '-' || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
        !isSuffix(rest + digits + 1)) {
        return false;
    }
    *writer = pid_t(pid);
    return true;
}

// Whether no living process can still be writing the temporary file: its
// writer is this process (which writes nothing while leftovers are removed)
// or a process that is gone; a file without a writer's id, when it has not
// changed for a minute.
bool isLeftover(pid_t writer, const struct stat& info) {
    if (writer == 0) {
        return time(nullptr) - info.st_mtime >= kUnnamedWriterAge;
    }
    if (writer == getpid()) {
        return true;
    }
    return kill(writer, 0) != 0 && errno == ESRCH;
}

} // namespace

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    std::string folder = folderOf(path);
    std::string temporary = (folder == "/" ? std::string() : folder) + "/" + kTemporaryPrefix +
                            std::to_string(getpid()) + "-XXXXXX";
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
        pid_t writer = 0;
        if (!isTemporaryName(entry->d_name, &writer)) {
            continue;
        }
        struct stat info;
        if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            !isLeftover(writer, info)) {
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
