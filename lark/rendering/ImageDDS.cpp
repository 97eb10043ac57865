// DDS files of DXT1, DXT3 or DXT5 blocks with their mipmap levels.
#include "core/Configuration.h"
#include "core/Log.h"
#include "rendering/BlockColour.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/S3TCDecoder.h"

#include <algorithm>
#include <cstring>

namespace lark {

bool Image::decodeDDS(const unsigned char* bytes, int64_t length) {
    constexpr int64_t kHeaderLength = 128;
    if (length < kHeaderLength || memcmp(bytes, "DDS ", 4) != 0) {
        log("lark::Image: DDS file shorter than its header");
        return false;
    }
    const uint32_t height = readLE32(bytes + 12);
    const uint32_t width = readLE32(bytes + 16);
    const uint32_t declaredLevels = readLE32(bytes + 28);
    const int levelCount = declaredLevels < 2 ? 1 : int(std::min<uint32_t>(declaredLevels, MAX_MIPMAPS));
    if (!imageSizeAllowed(width, height, "DDS")) {
        return false;
    }

    int kind = 0;
    PixelFormat format = PixelFormat::UNSET;
    if (memcmp(bytes + 84, "DXT1", 4) == 0) {
        kind = 1;
        format = PixelFormat::S3TC_DXT1;
    } else if (memcmp(bytes + 84, "DXT3", 4) == 0) {
        kind = 3;
        format = PixelFormat::S3TC_DXT3;
    } else if (memcmp(bytes + 84, "DXT5", 4) == 0) {
        kind = 5;
        format = PixelFormat::S3TC_DXT5;
    } else {
        log("lark::Image: DDS data of an unknown kind decodes as transparent black");
    }

    BlockLevel levels[MAX_MIPMAPS];
    int count = 0;
    int w = int(width), h = int(height);
    int64_t offset = kHeaderLength;
    while (count < levelCount) {
        const int64_t levelLength = int64_t((w + 3) / 4) * ((h + 3) / 4) * (kind == 1 ? 8 : 16);
        if (offset + levelLength > length) {
            log("lark::Image: DDS level %d lies past the end of the file", count);
            return false;
        }
        levels[count++] = {offset, levelLength, w, h};
        offset += levelLength;
        if (w < 2 && h < 2) {
            break;
        }
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }

    // Blocks stay compressed only where the GPU takes them and a texture can
    // be made of them; otherwise they are decoded here.
    const bool keep =
        kind != 0 && Configuration::getInstance()->supportsS3TC() && findPixelFormatDescriptor(format);
    _width = int(width);
    _height = int(height);
    return storeBlockLevels(bytes, length, levels, count, keep, format, decodeS3TC, kind);
}

} // namespace lark
