#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lark {

/// Writes a whole file so that it is never seen half-written: the bytes go
/// to a temporary file in the path's folder, which is flushed to disk and
/// renamed over the path. The temporary file is named `.lark-tmp-`, the
/// writer's process id, a dash and six letters or digits, whatever the
/// length of the path's own name, and has `mode` from the start (a secret's
/// copy is never readable by others). False, with the reason logged and the
/// temporary file removed, when any step fails; the old file then stays.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode);

/// Removes the temporary files that writeFileAtomically left in the folder
/// when a program ended in the middle of a write: regular files so named, in
/// the folder itself (not in the folders within it), whose writer is this
/// process or a process that no longer runs; a name without a process id
/// (from earlier versions) once it has not changed for a minute. Another
/// running program's write into the same folder is left alone. Nothing else
/// is touched and links are not followed. Call it when this process writes
/// nothing into the folder, at start-up. Answers how many files were
/// removed; failures are logged.
int removeAtomicWriteLeftovers(const std::string& folder);

} // namespace lark
