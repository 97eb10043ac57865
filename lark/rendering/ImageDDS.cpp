// DDS files of DXT1, DXT3 or DXT5 blocks, or of uncompressed pixels described
// by their channel masks, with their mipmap levels.
#include "core/Configuration.h"
#include "core/Log.h"
#include "rendering/BlockColour.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/S3TCDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace lark {

namespace {

// Pixel-format flags of the header.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRGB = 0x40;
constexpr uint32_t kLuminance = 0x20000;
// Header flag and second capability bits of a volume texture.
constexpr uint32_t kDepthFlag = 0x800000;
// This bit is tested in the second capabilities word, read at byte 112 of the file.
constexpr uint32_t kVolumeCaps = 0x200000;

/// One channel of an uncompressed pixel: where its bits lie and how many
/// values they hold.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maximum = 0; // 0: the channel is absent

    // Shifts down to the lowest set bit. For example, mask 0x07E0 gives shift 5 and maximum 0x3F;
    // a mask of 0 leaves the channel absent.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask) {
            while (!((mask >> shift) & 1)) {
                ++shift;
            }
            maximum = mask >> shift;
        }
    }
    /// Whether the mask is one run of set bits.
    bool contiguous() const { return (maximum & (uint64_t(maximum) + 1)) == 0; }
    // Scales the channel's raw value to 0..255, rounding to nearest. For a 5-bit channel (maximum
    // 31) holding 16: (16 x 255 + 15) / 31 = 132. The 64-bit product keeps a full 32-bit mask from
    // overflowing.
    uint8_t value(uint32_t pixel, uint8_t absent) const {
        if (!maximum) {
            return absent;
        }
        const uint64_t v = (pixel & mask) >> shift;
        return uint8_t((v * 255 + maximum / 2) / maximum);
    }
};

/// Uncompressed pixels of 1 to 4 bytes, little-endian, read through their masks.
struct MaskLayout {
    int bytesPerPixel = 0;
    Channel red{0}, green{0}, blue{0}, alpha{0};
    bool luminance = false;

    // Each pixel is gathered little-endian into a 32-bit word. Luminance copies the red result,
    // which holds the luminance mask, into green and blue. A missing alpha gives 255 and other
    // missing channels give 0.
    void decode(const uint8_t* data, uint8_t* output, int width, int height) const {
        const int64_t count = int64_t(width) * height;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = data + i * bytesPerPixel;
            uint32_t pixel = 0;
            for (int b = 0; b < bytesPerPixel; ++b) {
                pixel |= uint32_t(p[b]) << (8 * b);
            }
            uint8_t* out = output + i * 4;
            out[0] = red.value(pixel, 0);
            out[1] = luminance ? out[0] : green.value(pixel, 0);
            out[2] = luminance ? out[0] : blue.value(pixel, 0);
            out[3] = alpha.value(pixel, 255);
        }
    }
};

/// The layout of an uncompressed pixel format, or false (with a line) for
/// one that cannot be read through its masks.
bool readMaskLayout(const unsigned char* header, MaskLayout& layout) {
    // The pixel format's flags sit at byte 80 and its bit count at 88, followed by the red, green,
    // blue and alpha masks at 92, 96, 100 and 104.
    const uint32_t flags = readLE32(header + 80);
    const uint32_t bits = readLE32(header + 88);
    if (!(flags & (kRGB | kLuminance | kAlphaOnly))) {
        log("lark::Image: DDS pixel format (flags 0x%X) has neither a DXT code nor colour masks", flags);
        return false;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        log("lark::Image: DDS pixels of %u bits are not supported", bits);
        return false;
    }
    // The bits a pixel can hold, such as 0xFFFF for 16 bits. The 32-bit case is taken apart
    // because shifting 1u by 32 is undefined.
    const uint32_t within = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const uint32_t alphaMask = (flags & (kAlphaPixels | kAlphaOnly)) ? readLE32(header + 104) : 0;
    layout.bytesPerPixel = int(bits / 8);
    layout.luminance = (flags & kLuminance) != 0;
    // Red also carries the luminance mask, so MaskLayout::decode can copy it into green and blue.
    layout.red = Channel((flags & (kRGB | kLuminance)) ? readLE32(header + 92) : 0);
    layout.green = Channel((flags & kRGB) ? readLE32(header + 96) : 0);
    layout.blue = Channel((flags & kRGB) ? readLE32(header + 100) : 0);
    layout.alpha = Channel(alphaMask);
    // A format with every mask zero would decode to a constant colour, so it is refused.
    if (!layout.red.maximum && !layout.green.maximum && !layout.blue.maximum && !layout.alpha.maximum) {
        log("lark::Image: DDS pixel format has no channel mask");
        return false;
    }
    for (const Channel* c : {&layout.red, &layout.green, &layout.blue, &layout.alpha}) {
        // Masks must stay inside the pixel and have no gaps. For example, a mask 0x5 shifts to
        // maximum 5, and 5 & 6 = 4 fails, while 0x3F & 0x40 = 0 passes.
        if ((c->mask & ~within) || !c->contiguous()) {
            log("lark::Image: DDS channel mask 0x%08X does not fit %u-bit pixels", c->mask, bits);
            return false;
        }
    }
    return true;
}

} // namespace

bool Image::decodeDDS(const unsigned char* bytes, int64_t length) {
    constexpr int64_t kHeaderLength = 128;
    // The 128 bytes are the 4-byte magic "DDS " followed by the fixed header.
    if (length < kHeaderLength || memcmp(bytes, "DDS ", 4) != 0) {
        log("lark::Image: DDS file shorter than its header");
        return false;
    }
    const uint32_t headerFlags = readLE32(bytes + 8);
    const uint32_t height = readLE32(bytes + 12);
    const uint32_t width = readLE32(bytes + 16);
    const uint32_t depth = readLE32(bytes + 24);
    const uint32_t declaredLevels = readLE32(bytes + 28);
    const uint32_t formatFlags = readLE32(bytes + 80);
    // A declared count of 0 or 1 means a single level; larger counts are capped at MAX_MIPMAPS
    // rather than refused.
    const int levelCount = declaredLevels < 2 ? 1 : int(std::min<uint32_t>(declaredLevels, MAX_MIPMAPS));
    if (!imageSizeAllowed(width, height, "DDS")) {
        return false;
    }
    if ((readLE32(bytes + 112) & kVolumeCaps) || ((headerFlags & kDepthFlag) && depth > 1)) {
        log("lark::Image: DDS volume textures are not supported");
        return false;
    }

    // kind 0 marks a mask layout. Otherwise kind is the DXT number passed to s3tcLevelLength and
    // decodeS3TC.
    int kind = 0;
    PixelFormat format = PixelFormat::UNSET;
    MaskLayout layout;
    if (memcmp(bytes + 84, "DXT1", 4) == 0) {
        kind = 1;
        format = PixelFormat::S3TC_DXT1;
    } else if (memcmp(bytes + 84, "DXT3", 4) == 0) {
        kind = 3;
        format = PixelFormat::S3TC_DXT3;
    } else if (memcmp(bytes + 84, "DXT5", 4) == 0) {
        kind = 5;
        format = PixelFormat::S3TC_DXT5;
    } else if (formatFlags & kFourCC) {
        log("lark::Image: DDS data of kind \"%s\" is not supported (only DXT1, DXT3, DXT5 and colour masks)",
            shownInLog(std::string(reinterpret_cast<const char*>(bytes + 84), 4)).c_str());
        return false;
    } else if (!readMaskLayout(bytes, layout)) {
        return false;
    }

    BlockLevel levels[MAX_MIPMAPS];
    int count = 0;
    int w = int(width), h = int(height);
    int64_t offset = kHeaderLength;
    // Each level halves both sides, never below 1, until levelCount levels are found or a 1 x 1
    // level ends the chain. For example, 5 x 3 gives 5 x 3, 2 x 1 and 1 x 1.
    while (count < levelCount) {
        const int64_t levelLength =
            kind ? s3tcLevelLength(w, h, kind) : int64_t(w) * h * layout.bytesPerPixel;
        // Because imageSizeAllowed has bounded the sides, offset plus levelLength stays far below
        // int64 overflow.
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
    // Mask layouts are always decoded to RGBA8888, so keepCompressed is false for them.
    if (kind == 0) {
        return storeBlockLevels(
            bytes, length, levels, count, false, format,
            [&layout](const uint8_t* data, uint8_t* output, int levelWidth, int levelHeight) {
                layout.decode(data, output, levelWidth, levelHeight);
            });
    }
    return storeBlockLevels(bytes, length, levels, count, keep, format,
                            [kind](const uint8_t* data, uint8_t* output, int levelWidth, int levelHeight) {
                                decodeS3TC(data, output, levelWidth, levelHeight, kind);
                            });
}

} // namespace lark
