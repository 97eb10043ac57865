// The levels of DDS and KTX files: kept as blocks for the GPU, or decoded
// into one RGBA8888 buffer.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"

#include <cstdlib>
#include <cstring>

namespace lark {

// Fills _data and the first count entries of _mipmaps from levels whose offsets the caller has
// already checked to lie inside bytes, in ascending order. When the blocks are kept, decode is
// never called. When they are not, decode runs once per level.
bool Image::storeBlockLevels(const unsigned char* bytes, int64_t length, const BlockLevel* levels, int count,
                             bool keepCompressed, PixelFormat compressedFormat, const LevelDecoder& decode) {
    if (count < 1) {
        log("lark::Image: the file holds no level of pixels");
        return false;
    }
    if (keepCompressed) {
        const int64_t first = levels[0].offset;
        // The copy runs from the first level to the end of the file. Anything between levels (such
        // as KTX's 4-byte size fields) comes along, so each level keeps its distance from the
        // first.
        _dataLength = length - first;
        _data = static_cast<unsigned char*>(malloc(size_t(_dataLength)));
        if (!_data) {
            return false;
        }
        memcpy(_data, bytes + first, size_t(_dataLength));
        for (int i = 0; i < count; ++i) {
            // For example, DDS levels at offsets 128 and 160 give mipmap pointers _data and _data
            // + 32.
            _mipmaps[i].data = _data + (levels[i].offset - first);
            _mipmaps[i].length = int32_t(levels[i].length);
        }
        _numberOfMipmaps = count;
        _renderFormat = compressedFormat;
        return true;
    }

    // Four bytes per RGBA8888 pixel, summed over every level. For example, a 4 x 4 image with its
    // 2 x 2 and 1 x 1 levels needs 64 + 16 + 4 = 84 bytes.
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += int64_t(levels[i].width) * levels[i].height * 4;
    }
    if (total > kMaxInflatedBytes) {
        log("lark::Image: %lld bytes of decoded levels are more than allowed", (long long)total);
        return false;
    }
    // Not cleared: the decoders write every pixel of every level.
    _data = static_cast<unsigned char*>(malloc(size_t(total)));
    if (!_data) {
        log("lark::Image: no memory for %lld bytes of decoded levels", (long long)total);
        return false;
    }
    _dataLength = total;
    unsigned char* out = _data;
    for (int i = 0; i < count; ++i) {
        const BlockLevel& level = levels[i];
        // decode must write exactly width x height x 4 bytes at out, since the next level starts
        // right after them.
        decode(bytes + level.offset, out, level.width, level.height);
        _mipmaps[i].data = out;
        _mipmaps[i].length = int32_t(int64_t(level.width) * level.height * 4);
        out += _mipmaps[i].length;
    }
    _numberOfMipmaps = count;
    // Decoded levels are RGBA8888 whatever compressedFormat was passed.
    _renderFormat = PixelFormat::RGBA8888;
    return true;
}

} // namespace lark
