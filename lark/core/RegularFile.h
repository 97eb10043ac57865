#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace lark {

/// Opening a path that must name a regular file. A FIFO or a device opened
/// as a file blocks its opener until another program writes to it or reads
/// from it (for ever, when none does), and a folder or a socket gives sizes
/// and reads that mean nothing: every such path is refused at once, before
/// a byte is read or written.

/// An open descriptor of the regular file at `path`, with `flags` as open(2)
/// takes them (O_CLOEXEC added), or -1 with errno set. EINVAL whenever the
/// path names something other than a regular file (a folder, a FIFO, a
/// socket, a device, or a link to one), in any mode, whatever open(2) said
/// of it (ENXIO for a FIFO opened for writing or a socket, EISDIR for a
/// folder opened for writing, EACCES ...); a caller tells "no regular file"
/// by EINVAL alone. Any other errno is open(2)'s, for a path where no such
/// thing stands: ENOENT where nothing does (a dangling link included, when
/// the flags make no file), EACCES, EMFILE ... The open never waits: it is
/// made without blocking, and the descriptor is given back blocking.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0644);

/// The same as a stdio stream in an fopen mode ("rb", "wb", "a+" ...), with
/// the same errno values (and EINVAL for a mode fopen would refuse).
FILE* openRegularStream(const std::string& path, const char* mode);

/// Whether `path` names a regular file now (links followed), for a library
/// that opens the path itself.
bool isRegularFile(const std::string& path);

} // namespace lark
