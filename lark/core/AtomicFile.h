#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lark {

/// Writes a whole file so that it is never seen half-written: the bytes go
/// to a temporary file beside `path` (made with `mode`), which is flushed to
/// disk and renamed over the path. False, with the reason logged and the
/// temporary file removed, when any step fails; the old file then stays.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode);

} // namespace lark
