#pragma once

#include "core/Ref.h"

#include <cstdint>

namespace lark {

/// A GL texture. (Uploading comes with the texture layer; for now only the
/// process-wide default pixel format exists.)
class Texture2D : public Ref {
public:
    enum class PixelFormat : int32_t {
        UNSET = -1,
        AUTOMATIC = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        L8 = 6,
        LA88 = 7,
        RGBA4444 = 8,
        RGBA5551 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
    };

    /// The format new textures are made in when none is asked for.
    static void setDefaultPixelFormat(PixelFormat format);
    static PixelFormat getDefaultPixelFormat();
};

} // namespace lark
