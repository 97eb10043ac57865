#pragma once

#include <GLES2/gl2.h>

namespace lark {

/// The source and destination GL blend factors of a draw.
struct BlendFunc {
    GLenum src;
    GLenum dst;

    constexpr bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    /// Blending off: the source replaces the destination.
    static const BlendFunc DISABLE;
    /// Blending of colours already multiplied by their alpha.
    static const BlendFunc ALPHA_PREMULTIPLIED;
    /// Blending of straight (not premultiplied) colours.
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
};

inline constexpr BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

} // namespace lark
