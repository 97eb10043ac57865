#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lark {

/// Writes a whole file so that it is never seen half-written: the bytes go
/// to a temporary file in the folder of the file written, which is flushed
/// to disk and renamed over that file. The temporary file is named
/// `.lark-tmp-`, the writer's process id, a dash and six letters or digits,
/// whatever the length of the path's own name, and has `mode` from the start
/// (a secret's copy is never readable by others). The writer holds an
/// exclusive `flock` on it from its making until it is renamed or removed.
///
/// A path that is a symbolic link is followed, through a chain of links, to
/// the name at its end, and the file there is written in its own folder: the
/// links stay. A link whose end names nothing (a dangling link) makes that
/// file when its folder exists. Only a file is ever replaced: a path that
/// names a folder, a device, a FIFO or a socket is refused, and so is a chain
/// of links that does not end (a loop, or more than 40 links).
///
/// False, with the reason logged ("cannot write PATH: why") and the
/// temporary file removed, when any step fails; the old file then stays.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode);
/// The same, logging nothing: on failure `error` holds the reason (an errno
/// value: EISDIR for a folder, ELOOP for links that do not end, EINVAL for a
/// device, a FIFO or a socket), for a caller that says what could not be
/// written in its own words.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode, int& error);

/// Writes a whole new file at `path`, never in place of anything: the bytes
/// go to a temporary file in the path's folder, as writeFileAtomically's do
/// (`mode` from the start, flushed to disk), which is then linked in at the
/// path only where nothing stands there yet. Whatever stands at the name (a
/// file, a folder, a link, even one that names nothing, which is not
/// followed) stays as it is, and the answer is false with `error` EEXIST: of
/// any number of writers of one name, in this process or in others, one
/// alone makes it, and the file a name holds is never written over. False,
/// with `error` an errno value, when another step fails (EPERM where the
/// file system has no hard links). Logs nothing: the caller says what could
/// not be written, and picks another name after EEXIST.
bool writeNewFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode, int& error);

/// Removes the temporary files that writeFileAtomically left in the folder
/// when a program ended in the middle of a write: regular files so named, in
/// the folder itself (not in the folders within it), whose lock it can take
/// at once, which no writer holds in any process or process namespace; a
/// name without a process id (from earlier versions, which took no lock)
/// only once it has not changed for a minute. A write under way in another
/// program, or in this one, is left alone. Nothing else is touched and links
/// are not followed. Call it at start-up. Answers how many files were
/// removed; failures are logged.
int removeAtomicWriteLeftovers(const std::string& folder);

} // namespace lark
