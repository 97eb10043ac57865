#pragma once

#include <cstdint>

namespace lark {

/// Caps on decoded images, so that a hostile file cannot make us allocate
/// without bound: no side longer than 16384 pixels, no more than 64 Mi pixels,
/// and no wrapper that inflates to more than 256 MiB.
constexpr int64_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(64) * 1024 * 1024;
constexpr int64_t kMaxInflatedBytes = int64_t(256) * 1024 * 1024;
/// Deflate expands at most about 1032 times: a header that claims more than
/// the rest of its file could inflate to is a lie.
constexpr int64_t kDeflateMaxRatio = 1032;

/// Whether an image of this size may be decoded; logs the reason when not.
/// `what` names the format in the log line ("PNG", "JPEG" ...).
bool imageSizeAllowed(int64_t width, int64_t height, const char* what);

} // namespace lark
