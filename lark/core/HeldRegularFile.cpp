/*
 * Holds a read-only descriptor from openRegularFile, named by its /proc/self/fd entry, and closes
 * it on destruction.
 */
#include "core/HeldRegularFile.h"

#include "core/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lark {

HeldRegularFile::HeldRegularFile(const std::string& path) {
    _fd = openRegularFile(path, O_RDONLY);
    if (_fd < 0) {
        // Read at once, before another call can change errno; _name stays empty on failure.
        _error = errno;
        return;
    }
    _name = "/proc/self/fd/" + std::to_string(_fd);
}

HeldRegularFile::~HeldRegularFile() {
    if (_fd >= 0) {
        close(_fd);
    }
}

} // namespace lark
