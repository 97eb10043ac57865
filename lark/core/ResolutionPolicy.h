#pragma once

#include <cstdint>

namespace lark {

/// How the design area is fitted into the frame.
enum class ResolutionPolicy : int32_t {
    /// x and y scaled separately; the design area fills the frame, distorted.
    ExactFit = 0,
    /// One scale, the larger: the design area overflows the frame on one axis.
    NoBorder = 1,
    /// One scale, the smaller: borders on one axis.
    ShowAll = 2,
    /// The scale of the heights; the design width is recomputed.
    FixedHeight = 3,
    /// The scale of the widths; the design height is recomputed.
    FixedWidth = 4,
    /// No policy chosen yet; treated like ExactFit.
    Unknown = 5,
};

} // namespace lark
