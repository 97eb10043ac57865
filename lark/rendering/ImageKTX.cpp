// KTX files of ATC blocks with their mipmap levels.
#include "core/Configuration.h"
#include "core/Log.h"
#include "rendering/ATITCDecoder.h"
#include "rendering/BlockColour.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"

#include <algorithm>

namespace lark {

// Reads the header fields as little-endian words at fixed offsets and maps the GL internal format
// to an ATC kind. It then lays out each level after its size field and hands the levels to
// storeBlockLevels.
bool Image::decodeKTX(const unsigned char* bytes, int64_t length) {
    constexpr int64_t kHeaderLength = 64;
    if (length < kHeaderLength) {
        log("lark::Image: KTX file shorter than its header");
        return false;
    }
    const uint32_t internalFormat = readLE32(bytes + 28);
    const uint32_t width = readLE32(bytes + 36);
    const uint32_t height = readLE32(bytes + 40);
    const uint32_t depth = readLE32(bytes + 44);
    const uint32_t arrayElements = readLE32(bytes + 48);
    const uint32_t faces = readLE32(bytes + 52);
    // A count of 0 asks the reader to make the levels below the first: the file holds one.
    const uint32_t declaredLevels = std::max<uint32_t>(readLE32(bytes + 56), 1);
    const uint32_t keyValueLength = readLE32(bytes + 60);

    int kind = 0, blockBytes = 0;
    PixelFormat format = PixelFormat::UNSET;
    switch (internalFormat) {
    // The kind (5, 3 or 1) selects the decodeATITC variant. The two alpha formats use 16-byte
    // blocks and plain RGB uses 8-byte blocks.
    case 0x87EE:
        kind = 5, blockBytes = 16, format = PixelFormat::ATC_INTERPOLATED_ALPHA;
        break;
    case 0x8C93:
        kind = 3, blockBytes = 16, format = PixelFormat::ATC_EXPLICIT_ALPHA;
        break;
    case 0x8C92:
        kind = 1, blockBytes = 8, format = PixelFormat::ATC_RGB;
        break;
    default:
        log("lark::Image: KTX internal format 0x%04X is not ATC", internalFormat);
        return false;
    }
    // Unlike the DDS path, too many levels are refused outright rather than capped.
    if (declaredLevels > uint32_t(MAX_MIPMAPS)) {
        log("lark::Image: KTX file with %u levels (at most %d)", declaredLevels, MAX_MIPMAPS);
        return false;
    }
    if (!imageSizeAllowed(width, height, "KTX")) {
        return false;
    }
    if (depth > 1 || arrayElements > 0 || faces > 1) {
        log("lark::Image: KTX file of %u faces, %u array elements and depth %u: only flat pictures are taken",
            faces, arrayElements, depth);
        return false;
    }

    BlockLevel levels[MAX_MIPMAPS];
    int count = 0;
    int w = int(width), h = int(height);
    // Each level is preceded by its 4-byte image size.
    int64_t offset = kHeaderLength + int64_t(keyValueLength) + 4;
    while (count < int(declaredLevels)) {
        // Sides round up to whole 4 x 4 blocks. For example, a 10 x 6 ATC_RGB level is 3 x 2
        // blocks of 8 bytes, or 48 bytes.
        const int64_t levelLength = int64_t(blockBytes) * ((w + 3) / 4) * ((h + 3) / 4);
        if (offset + levelLength > length) {
            log("lark::Image: KTX level %d lies past the end of the file", count);
            return false;
        }
        levels[count++] = {offset, levelLength, w, h};
        // Skips this level's data and the next level's 4-byte size.
        offset += levelLength + 4;
        if (w < 2 && h < 2) {
            break;
        }
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }

    // Blocks are kept only when the device supports ATITC and a descriptor exists for the format;
    // otherwise storeBlockLevels decodes them.
    const bool keep = Configuration::getInstance()->supportsATITC() && findPixelFormatDescriptor(format);
    _width = int(width);
    _height = int(height);
    return storeBlockLevels(bytes, length, levels, count, keep, format,
                            [kind](const uint8_t* data, uint8_t* output, int levelWidth, int levelHeight) {
                                decodeATITC(data, output, levelWidth, levelHeight, kind);
                            });
}

} // namespace lark
