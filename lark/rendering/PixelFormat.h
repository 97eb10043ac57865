#pragma once

#include <cstdint>
#include <map>

namespace lark {

/// Layout of pixel data in memory and on the GPU. The codes are stable: images
/// and textures store and compare them as numbers. 14 to 20 are GPU-compressed
/// layouts that only the compressed-texture containers produce; they are not in
/// the descriptor table and cannot be uploaded as they are.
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
    ETC = 14,
    S3TC_DXT1 = 15,
    S3TC_DXT3 = 16,
    S3TC_DXT5 = 17,
    ATC_RGB = 18,
    ATC_EXPLICIT_ALPHA = 19,
    ATC_INTERPOLATED_ALPHA = 20,
};

/// How a pixel format is handed to GL and what it holds. The GL format and
/// type of compressed formats are all bits set and never passed to GL.
struct PixelFormatDescriptor {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    int bitsPerPixel = 0;
    bool compressed = false;
    bool alpha = false;
};

/// The 13 uploadable formats (BGRA8888 to PVRTC2A), built once and never changed.
const std::map<PixelFormat, PixelFormatDescriptor>& pixelFormatDescriptors();

/// The descriptor of a format, or null for a format outside the table.
const PixelFormatDescriptor* findPixelFormatDescriptor(PixelFormat format);

} // namespace lark
