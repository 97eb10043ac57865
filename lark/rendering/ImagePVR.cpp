// PVR containers, versions 2 and 3: raw or PVRTC levels, and ETC1 levels in
// version 3. PVRTC levels are kept for the GPU when it takes them; PVRTC
// without GPU support and ETC1 always are decoded in software.
#include "core/Configuration.h"
#include "core/Log.h"
#include "rendering/BlockColour.h"
#include "rendering/ETC1Decoder.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/PVRTCDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace lark {

namespace {

// Both versions' headers are this long. It is the shortest input either decoder accepts, and
// version 2 pixel data starts right after it; version 3 data starts after this plus its metadata
// length.
constexpr int64_t kPvrHeaderLength = 52;
constexpr uint32_t kPvrV3Version = 0x03525650; // "PVR" then 3, little-endian

// Process-wide setting. Version 2 decoding takes its premultiplied flag from here, set through
// setPVRv2AlphaPremultiplied, and never from the file.
bool pvrv2Premultiplied = false;

// Version 2 flags above the pixel type.
constexpr uint32_t kPvrv2Twiddled = 0x200;
// Either of these flags makes decodePVRv2 refuse the file, as does a surface count above 1.
constexpr uint32_t kPvrv2CubeMap = 0x1000;
constexpr uint32_t kPvrv2Volume = 0x4000;

// Maps the low byte of the version 2 flags word to a pixel format. Any type absent from this map
// is refused. The map is built once, on first call.
const std::map<uint32_t, PixelFormat>& pvrv2Formats() {
    static const std::map<uint32_t, PixelFormat> formats = {
        {0x10, PixelFormat::RGBA4444}, {0x11, PixelFormat::RGBA5551}, {0x12, PixelFormat::RGBA8888},
        {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},   {0x16, PixelFormat::L8},
        {0x17, PixelFormat::LA88},     {0x18, PixelFormat::PVRTC2A},  {0x19, PixelFormat::PVRTC4A},
        {0x1A, PixelFormat::BGRA8888}, {0x1B, PixelFormat::A8},
    };
    return formats;
}

// Version 3 pixel formats: a compressed format's number, or four channel
// letters followed by four bit counts (as a little-endian 64-bit value).
constexpr uint64_t channels(const char (&letters)[5], uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    // Letters fill the low 32 bits, first letter lowest, and bit counts fill the high 32. For
    // "rgb\0" with 5, 6, 5, 0, 'r' sits in bits 0 to 7 and 6 in bits 40 to 47. This is the order
    // decodePVRv3 uses when it joins its two header words.
    return uint64_t(uint8_t(letters[0])) | uint64_t(uint8_t(letters[1])) << 8 |
           uint64_t(uint8_t(letters[2])) << 16 | uint64_t(uint8_t(letters[3])) << 24 | uint64_t(b0) << 32 |
           uint64_t(b1) << 40 | uint64_t(b2) << 48 | uint64_t(b3) << 56;
}

// Compressed formats have keys 0 to 6 with a zero high word. Each channel key has a nonzero first
// letter in its low byte, so the two kinds never collide.
const std::map<uint64_t, PixelFormat>& pvrv3Formats() {
    static const std::map<uint64_t, PixelFormat> formats = {
        {0, PixelFormat::PVRTC2},
        {1, PixelFormat::PVRTC2A},
        {2, PixelFormat::PVRTC4},
        {3, PixelFormat::PVRTC4A},
        {6, PixelFormat::ETC},
        {channels("bgra", 8, 8, 8, 8), PixelFormat::BGRA8888},
        {channels("rgba", 8, 8, 8, 8), PixelFormat::RGBA8888},
        {channels("rgba", 4, 4, 4, 4), PixelFormat::RGBA4444},
        {channels("rgba", 5, 5, 5, 1), PixelFormat::RGBA5551},
        {channels("rgb\0", 5, 6, 5, 0), PixelFormat::RGB565},
        {channels("rgb\0", 8, 8, 8, 0), PixelFormat::RGB888},
        {channels("a\0\0\0", 8, 0, 0, 0), PixelFormat::A8},
        {channels("l\0\0\0", 8, 0, 0, 0), PixelFormat::L8},
        {channels("la\0\0", 8, 8, 0, 0), PixelFormat::LA88},
    };
    return formats;
}

bool isPVRTC(PixelFormat format) {
    return format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A || format == PixelFormat::PVRTC4 ||
           format == PixelFormat::PVRTC4A;
}

bool isTwoBitPVRTC(PixelFormat format) {
    return format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A;
}

// Zero fails the first test. Otherwise n & (n - 1) clears the lowest set bit, leaving zero only
// when one bit is set: 64 & 63 is 0, while 48 & 47 is 32.
bool isPowerOfTwo(uint32_t n) {
    return n && !(n & (n - 1));
}

} // namespace

// ETC1 without GPU support maps to RGB888 and PVRTC without support to RGBA8888. These match the 3
// and 4 bytes per pixel readPVRLevels decodes into; every other format passes through unchanged.
PixelFormat Image::devicePixelFormat(PixelFormat format) {
    if (format == PixelFormat::ETC && !Configuration::getInstance()->supportsETC1()) {
        return PixelFormat::RGB888;
    }
    if (isPVRTC(format) && !Configuration::getInstance()->supportsPVRTC()) {
        return PixelFormat::RGBA8888;
    }
    return format;
}

void Image::setPVRv2AlphaPremultiplied(bool premultiplied) {
    pvrv2Premultiplied = premultiplied;
}

// Version 2 is tried first. If it fails, whatever it set (size, data, premultiplied flag) is
// cleared before version 3 reads the same bytes.
bool Image::decodePVR(const unsigned char* bytes, int64_t length) {
    if (decodePVRv2(bytes, length)) {
        return true;
    }
    // clear() also resets the file type, so the type is saved and put back.
    const FileType type = _fileType;
    clear();
    _fileType = type;
    return decodePVRv3(bytes, length);
}

bool Image::decodePVRv2(const unsigned char* bytes, int64_t length) {
    // Version 2 is recognised only by this tag at offset 44. Anything shorter than the header or
    // without the tag falls through to version 3.
    if (length < kPvrHeaderLength || memcmp(bytes + 44, "PVR!", 4) != 0) {
        return false;
    }
    Configuration* config = Configuration::getInstance();
    const uint32_t height = readLE32(bytes + 4);
    const uint32_t width = readLE32(bytes + 8);
    const uint32_t flags = readLE32(bytes + 16);
    const uint32_t pixelType = flags & 0xFF;
    const uint32_t declaredLength = readLE32(bytes + 20);
    const uint32_t surfaces = readLE32(bytes + 48);
    // Set before any check below, so a refused version 2 file leaves it set until decodePVR clears
    // the image.
    _premultipliedAlpha = pvrv2Premultiplied;

    // Without non-power-of-two support, 256 x 100 is refused because 100 fails isPowerOfTwo, and a
    // zero side fails too. Version 3 makes no such check.
    if (!config->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        log("lark::Image: PVR image of %u x %u is not a power of two in each side", width, height);
        return false;
    }
    const auto found = pvrv2Formats().find(pixelType);
    if (found == pvrv2Formats().end()) {
        log("lark::Image: PVR pixel type 0x%02X is not supported", pixelType);
        return false;
    }
    if (surfaces > 1 || (flags & (kPvrv2CubeMap | kPvrv2Volume))) {
        log("lark::Image: PVR file of %u surfaces (flags 0x%X): only flat pictures are taken", surfaces,
            flags);
        return false;
    }
    // Twiddled order is accepted only for PVRTC formats; a raw format carrying the flag is
    // refused.
    if ((flags & kPvrv2Twiddled) && !isPVRTC(found->second)) {
        log("lark::Image: PVR pixels stored twiddled are not supported");
        return false;
    }
    const int64_t available = length - kPvrHeaderLength;
    if (available <= 0) {
        log("lark::Image: PVR file has no pixel data");
        return false;
    }
    // The declared length bounds the level walk. If 1000 bytes are declared but 800 follow the
    // header, the file is refused. Bytes past the declared length are copied but never read as
    // levels.
    if (int64_t(declaredLength) > available) {
        log("lark::Image: PVR file holds %lld of its %u bytes of pixel data", (long long)available,
            declaredLength);
        return false;
    }
    // A level count of 0 makes readPVRLevels read levels until the declared length is used up,
    // rather than a fixed number of levels.
    return readPVRPixels(found->second, width, height, bytes + kPvrHeaderLength, available, 0,
                         declaredLength);
}

bool Image::decodePVRv3(const unsigned char* bytes, int64_t length) {
    if (length < kPvrHeaderLength || readLE32(bytes) != kPvrV3Version) {
        return false;
    }
    const uint32_t flags = readLE32(bytes + 4);
    // Two little-endian words, low word first, so the value compares directly with the keys
    // channels() builds.
    const uint64_t pixelFormat = uint64_t(readLE32(bytes + 8)) | uint64_t(readLE32(bytes + 12)) << 32;
    const uint32_t height = readLE32(bytes + 24);
    const uint32_t width = readLE32(bytes + 28);
    const uint32_t depth = readLE32(bytes + 32);
    const uint32_t surfaces = readLE32(bytes + 36);
    const uint32_t faces = readLE32(bytes + 40);
    const uint32_t levelCount = readLE32(bytes + 44);
    const uint32_t metadataLength = readLE32(bytes + 48);

    const auto found = pvrv3Formats().find(pixelFormat);
    if (found == pvrv3Formats().end()) {
        // DXT1, DXT3 and DXT5 (7, 9, 11) have no place in the format table either.
        log("lark::Image: PVR pixel format 0x%016llX is not supported", (unsigned long long)pixelFormat);
        return false;
    }
    // Values of 0 or 1 all pass; only a single flat picture is read.
    if (depth > 1 || surfaces > 1 || faces > 1) {
        log("lark::Image: PVR file of %u surfaces, %u faces and depth %u: only flat pictures are taken",
            surfaces, faces, depth);
        return false;
    }
    // Flag bit 1 marks premultiplied alpha. Without it the member is left as it was.
    if (flags & 2) {
        _premultipliedAlpha = true;
    }
    // Metadata sits between the header and the pixels; 52 plus 15 bytes of metadata puts the data
    // at 67. The sum is formed in 64 bits, so a large 32-bit length cannot overflow it.
    const int64_t dataOffset = kPvrHeaderLength + int64_t(metadataLength);
    if (dataOffset >= length) {
        log("lark::Image: PVR metadata of %u bytes leaves no pixel data", metadataLength);
        return false;
    }
    // Counts above MAX_MIPMAPS are refused here. A declared count of 0 is read as one level.
    if (levelCount > uint32_t(MAX_MIPMAPS)) {
        log("lark::Image: PVR file with %u levels (at most %d)", levelCount, MAX_MIPMAPS);
        return false;
    }
    const int64_t available = length - dataOffset;
    // Everything after the metadata is both the span copied and the bound on the level walk.
    return readPVRPixels(found->second, width, height, bytes + dataOffset, available,
                         std::max<int>(int(levelCount), 1), available);
}

// Shared tail of both versions. It checks BGRA8888 support, finds the descriptor of the device
// format, and records size and render format. It then copies all available bytes into _data, which
// readPVRLevels splits into levels or decodes from.
bool Image::readPVRPixels(PixelFormat format, uint32_t width, uint32_t height, const unsigned char* pixels,
                          int64_t available, int levelCount, int64_t levelDataLength) {
    if (format == PixelFormat::BGRA8888 && !Configuration::getInstance()->supportsBGRA8888()) {
        log("lark::Image: PVR image in BGRA8888, which this GPU does not take");
        return false;
    }
    const PixelFormat device = devicePixelFormat(format);
    // Only raw formats use the descriptor's bits per pixel, and for those the device format equals
    // the file format.
    const PixelFormatDescriptor* descriptor = findPixelFormatDescriptor(device);
    if (!descriptor || !imageSizeAllowed(width, height, "PVR")) {
        return false;
    }
    _width = int(width);
    _height = int(height);
    _renderFormat = device;
    _data = static_cast<unsigned char*>(malloc(size_t(available)));
    if (!_data) {
        return false;
    }
    // The whole span is copied, but the level walk never reads past levelDataLength.
    memcpy(_data, pixels, size_t(available));
    _dataLength = available;
    return readPVRLevels(format, descriptor->bitsPerPixel, levelCount, levelDataLength);
}

// Walks the copied data one level at a time, halving the size between levels. Undecoded levels
// point into _data. Decoded levels get buffers of their own, and at the end the copy is freed and
// _data becomes level 0. With levelCount 0, levels are read until dataLength is used up; otherwise
// exactly levelCount levels are read.
bool Image::readPVRLevels(PixelFormat format, int bitsPerPixel, int levelCount, int64_t dataLength) {
    const bool pvrtc = isPVRTC(format);
    const bool twoBit = isTwoBitPVRTC(format);
    const bool etc = format == PixelFormat::ETC;
    // ETC1 is decoded whatever the GPU supports; PVRTC is decoded only when the GPU lacks it.
    const bool decode = (pvrtc && !Configuration::getInstance()->supportsPVRTC()) || etc;
    // Holds the copy so it can still be freed after _data is repointed at decoded pixels.
    unsigned char* compressed = _data;

    // Once decoding has begun, a failure frees the compressed copy and clears _data. The number
    // logged is the mipmap count at the moment of failure.
    auto fail = [&](const char* why) {
        log("lark::Image: PVR level %d %s", _numberOfMipmaps, why);
        if (_unpacked) {
            free(compressed);
            _data = nullptr;
        }
        return false;
    };

    int width = _width, height = _height;
    int64_t offset = 0;
    int64_t decodedBytes = 0;
    // Example: 8 x 8 RGBA8888 with dataLength 340 reads levels of 256, 64, 16 and 4 bytes and
    // stops with offset equal to 340. With 342 bytes, the 2 left are too few for another 4-byte
    // level, so the walk fails instead of stopping.
    while (levelCount ? _numberOfMipmaps < levelCount : offset < dataLength) {
        // Only the length-bounded walk of version 2 can get here, since version 3 counts above
        // MAX_MIPMAPS are refused earlier.
        if (_numberOfMipmaps == MAX_MIPMAPS) {
            return fail("is one too many");
        }
        // The level's length as the format computes it: PVRTC takes at least
        // 2 x 2 blocks, ETC1 whole 4 x 4 blocks (rounded up), other formats
        // their pixels, down to 1 x 1.
        const int64_t levelLength = pvrtc ? pvrtcLevelLength(width, height, twoBit)
                                    : etc ? int64_t((width + 3) / 4) * ((height + 3) / 4) * 8
                                          : int64_t(width) * height * bitsPerPixel / 8;
        // Written as a subtraction so that offset plus length cannot overflow. An ETC1 level of 10
        // x 6 needs 3 x 2 blocks of 8 bytes, which is 48 bytes.
        if (levelLength > dataLength - offset) {
            return fail("lies past the end of the data");
        }

        MipmapLevel& level = _mipmaps[_numberOfMipmaps];
        if (decode) {
            const int channelsOut = etc ? 3 : 4;
            // ETC1 decodes to 3 bytes per pixel and PVRTC to 4.
            const int64_t outLength = int64_t(width) * height * channelsOut;
            decodedBytes += outLength;
            // The cap applies to the running total over all levels, not to each level alone.
            if (decodedBytes > kMaxInflatedBytes) {
                return fail("would decode past the allowed size");
            }
            unsigned char* out = new (std::nothrow) unsigned char[size_t(outLength)];
            if (!out) {
                return fail("has no memory to decode into");
            }
            // Set before decoding so that fail frees the compressed copy.
            _unpacked = true;
            level.data = out;
            level.length = int32_t(outLength);
            // The level is counted before its decode, so its buffer is already recorded if ETC1
            // decoding then fails.
            ++_numberOfMipmaps;
            if (etc) {
                // Rows are width * 3 bytes apart, with no padding.
                if (etc1DecodeImage(compressed + offset, out, width, height, 3, width * 3) != 0) {
                    return fail("is not ETC1 data");
                }
            } else {
                decodePVRTC(compressed + offset, width, height, out, twoBit);
            }
        } else {
            // The level only points into _data and is valid only as long as _data is.
            level.data = compressed + offset;
            level.length = int32_t(levelLength);
            ++_numberOfMipmaps;
        }
        offset += levelLength;
        // Halving rounds down and stops at 1, so 10 x 6 becomes 5 x 3, then 2 x 1, then 1 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    // Reached when version 2 declares zero bytes of level data, because the length-bounded walk
    // then never runs.
    if (_numberOfMipmaps == 0) {
        log("lark::Image: PVR file declares no pixel data");
        return false;
    }
    // From here on, _data and _dataLength describe level 0's decoded buffer, not the compressed
    // copy.
    if (_unpacked) {
        free(compressed);
        _data = _mipmaps[0].data;
        _dataLength = _mipmaps[0].length;
    }
    return true;
}

} // namespace lark
