#include "core/AtomicFile.h"

#include "core/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
// How often a writer makes a new temporary file when a clean-up took the one
// it had just made.
constexpr int kTemporaryAttempts = 3;
// The most links followed from a path to the file it names, as many as the
// system follows in one path: more is taken for a loop.
constexpr int kMostLinks = 40;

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

// Whether no process can still be writing the temporary file, whatever
// process namespace it runs in: its writer holds an exclusive lock on it for
// as long as it writes, so a lock this process can take means the writer has
// ended (or failed before it could remove the file). A name without a
// writer's id comes from an earlier version, which took no lock: it must also
// not have changed for a minute. `fd` is the file, open for reading.
bool isLeftover(int fd, pid_t writer, const struct stat& info, const std::string& folder, const char* name) {
    if (writer == 0 && time(nullptr) - info.st_mtime < kUnnamedWriterAge) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        // Without locks nothing tells a finished write from one under way.
        const int error = errno;
        log("cannot tell whether %s is still being written: %s", shownInLog(folder + "/" + name).c_str(),
            strerror(error));
    }
    return false;
}

// Whether the path still names the file open as fd.
bool namesFile(int dirFd, const char* name, int fd) {
    struct stat named;
    struct stat open;
    return fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Makes the temporary file of a write into the folder, locked for the
// writer; -1 with the reason in errno when it cannot be made. Another
// program's clean-up may have taken the file between its making and the
// lock (its lock was free): the name is then gone, and another is made.
int makeLockedTemporary(const std::string& folder, std::string& temporary) {
    const std::string pattern = (folder == "/" ? std::string() : folder) + "/" + kTemporaryPrefix +
                                std::to_string(getpid()) + "-XXXXXX";
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = pattern;
        // mkstemp makes the file readable and writable by its owner alone.
        const int fd = mkostemp(&temporary[0], O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        int locked;
        do {
            locked = flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Where the file system has no locks the write goes on without one:
        // no clean-up can take a lock there either, and each leaves the file.
        if (locked != 0 || namesFile(AT_FDCWD, temporary.c_str(), fd)) {
            return fd;
        }
        close(fd);
    }
    errno = EBUSY;
    return -1;
}

// What stands at a name.
enum class Standing { Nothing, File, Folder, Link, CharacterDevice, BlockDevice, Fifo, Socket };

Standing standingOf(mode_t mode) {
    return S_ISREG(mode)    ? Standing::File
           : S_ISDIR(mode)  ? Standing::Folder
           : S_ISLNK(mode)  ? Standing::Link
           : S_ISCHR(mode)  ? Standing::CharacterDevice
           : S_ISBLK(mode)  ? Standing::BlockDevice
           : S_ISFIFO(mode) ? Standing::Fifo
                            : Standing::Socket;
}

// Follows the path's links, if any, to the name a write must replace:
// `target` becomes that name and `standing` what is there now (never a
// link). False, with the reason in errno, when the links do not end (a loop,
// or a chain of more than kMostLinks) or a name on the way cannot be looked
// at.
bool resolveTarget(const std::string& path, std::string& target, Standing& standing) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            // A new file, or the one a dangling link names: made if its folder exists.
            standing = Standing::Nothing;
            return true;
        }
        standing = standingOf(info.st_mode);
        if (standing != Standing::Link) {
            return true;
        }
        if (links == kMostLinks) {
            errno = ELOOP;
            return false;
        }
        char named[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), named, sizeof named);
        if (length < 0) {
            return false;
        }
        if (size_t(length) == sizeof named) {
            errno = ENAMETOOLONG;
            return false;
        }
        // A relative link names a path from the folder it stands in.
        const std::string text(named, size_t(length));
        target = text[0] == '/' ? text : folderOf(target) + "/" + text;
    }
}

// Why no file is written over what stands at a name: null where one may be
// (nothing, or a file). `error` becomes the errno value that stands for it.
const char* refusal(Standing standing, int& error) {
    error = EINVAL;
    switch (standing) {
    case Standing::Nothing:
    case Standing::File:
        return nullptr;
    case Standing::Folder:
        error = EISDIR;
        return strerror(EISDIR);
    case Standing::Link:
        return "it became a link while it was written";
    case Standing::CharacterDevice:
        return "it is a character device, not a file";
    case Standing::BlockDevice:
        return "it is a block device, not a file";
    case Standing::Fifo:
        return "it is a FIFO, not a file";
    case Standing::Socket:
        return "it is a socket, not a file";
    }
    return nullptr;
}

// Makes a temporary file in the folder that holds the bytes with `mode`,
// flushed to disk and still locked: its descriptor, `temporary` its name.
// -1 with `error` (an errno value) when a step fails; nothing then stays.
int writeTemporary(const std::string& folder, const void* bytes, size_t size, mode_t mode,
                   std::string& temporary, int& error) {
    const int fd = makeLockedTemporary(folder, temporary);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    errno = 0;
    // The file gets its final mode before a byte is written.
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
    if (!ok) {
        error = errno ? errno : EIO;
        unlink(temporary.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

// The write itself; false with `error` (an errno value) and, where the path
// names something that is not replaced, `refused` (why) set.
bool writeWhole(const std::string& path, const void* bytes, size_t size, mode_t mode, int& error,
                const char*& refused) {
    std::string target;
    Standing standing = Standing::Nothing;
    if (!resolveTarget(path, target, standing)) {
        error = errno;
        return false;
    }
    if ((refused = refusal(standing, error))) {
        return false;
    }
    std::string temporary;
    const int fd = writeTemporary(folderOf(target), bytes, size, mode, temporary, error);
    if (fd < 0) {
        return false;
    }
    // Looked at again just before the rename: what was put at the name while
    // the bytes were written (a folder, a device, a link) is not replaced
    // either.
    errno = 0;
    bool ok = true;
    struct stat now;
    if (lstat(target.c_str(), &now) == 0 && (refused = refusal(standingOf(now.st_mode), error))) {
        errno = error;
        ok = false;
    }
    // Renamed while still locked: until the name is gone, the lock tells
    // every clean-up that the file is being written.
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        error = errno ? errno : EIO;
        unlink(temporary.c_str());
    }
    // The bytes were flushed by fsync: closing reports nothing more of them.
    close(fd);
    return ok;
}

} // namespace

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    int error = 0;
    const char* refused = nullptr;
    if (!writeWhole(path, bytes, size, mode, error, refused)) {
        log("cannot write %s: %s", shownInLog(path).c_str(), refused ? refused : strerror(error));
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode, int& error) {
    const char* refused = nullptr;
    return writeWhole(path, bytes, size, mode, error, refused);
}

bool writeNewFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode,
                            int& error) {
    std::string temporary;
    const int fd = writeTemporary(folderOf(path), bytes, size, mode, temporary, error);
    if (fd < 0) {
        return false;
    }
    // link(2) makes the name only where none stands, and never follows a
    // link standing there: a name taken meanwhile, by any writer, is EEXIST.
    // Linked while still locked, as a rename is.
    const bool ok = link(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = errno;
    }
    unlink(temporary.c_str());
    close(fd);
    return ok;
}

int removeAtomicWriteLeftovers(const std::string& folder) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        const int error = errno;
        log("cannot look for leftover temporary files in %s: %s", shownInLog(folder).c_str(),
            strerror(error));
        return 0;
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        const int error = errno;
        log("cannot look for leftover temporary files in %s: %s", shownInLog(folder).c_str(),
            strerror(error));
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
        if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Opened without following a link or waiting on a pipe put there
        // meanwhile; the lock taken stays until the file is removed.
        const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error != ENOENT && error != ELOOP) {
                log("cannot look at the leftover %s: %s", shownInLog(folder + "/" + entry->d_name).c_str(),
                    strerror(error));
            }
            continue;
        }
        // The name must still be the file locked: a writer that lost its
        // file to this clean-up makes another.
        if (isLeftover(fd, writer, info, folder, entry->d_name) && namesFile(dirFd, entry->d_name, fd)) {
            if (unlinkat(dirFd, entry->d_name, 0) == 0) {
                ++removed;
            } else if (const int error = errno; error != ENOENT) {
                log("cannot remove the leftover %s: %s", shownInLog(folder + "/" + entry->d_name).c_str(),
                    strerror(error));
            }
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

} // namespace lark
