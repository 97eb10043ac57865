#pragma once

#include <string>

namespace lark {

/// A regular file held open for a library that opens files by name (minizip,
/// FreeType). Checking the path and then handing it over leaves a moment in
/// which a FIFO or a device put at the path would be opened instead, and
/// hold the library's thread. The library is given name() instead:
/// "/proc/self/fd/N" of the descriptor held here, which opens the very file
/// checked, whatever stands at the path since. Closed when the object goes.
class HeldRegularFile {
public:
    /// Opens the path as openRegularFile does, never waiting.
    explicit HeldRegularFile(const std::string& path);
    ~HeldRegularFile();
    HeldRegularFile(const HeldRegularFile&) = delete;
    HeldRegularFile& operator=(const HeldRegularFile&) = delete;

    /// Whether a regular file is held.
    bool isOpen() const { return _fd >= 0; }
    /// Why not, as an errno value as openRegularFile gives it (EINVAL: the
    /// path names no regular file, whatever it names); 0 when it is held.
    int error() const { return _error; }
    /// The name to open the held file by; empty when none is held.
    const std::string& name() const { return _name; }

private:
    int _fd = -1;
    int _error = 0;
    std::string _name;
};

} // namespace lark
