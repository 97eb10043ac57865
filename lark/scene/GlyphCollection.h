#pragma once

#include <cstdint>

namespace lark {

/// Which characters a glyph-atlas font prepares: all it meets (DYNAMIC), a
/// fixed set (NEHE, ASCII) or the caller's own text (CUSTOM).
enum class GlyphCollection : int32_t {
    DYNAMIC = 0,
    NEHE = 1,
    ASCII = 2,
    CUSTOM = 3,
};

} // namespace lark
