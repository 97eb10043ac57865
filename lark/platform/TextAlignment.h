#pragma once

#include <cstdint>

namespace lark {

/// Horizontal placement of each line of a text within its box.
enum class TextHAlignment : int32_t {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

/// Vertical placement of a text within its box.
enum class TextVAlignment : int32_t {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

} // namespace lark
