// PKM files: one level of ETC1 blocks, always decoded in software to RGB888.
#include "core/Configuration.h"
#include "core/Log.h"
#include "rendering/ETC1Decoder.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"

#include <cstdlib>

namespace lark {

// Checks the header, then requires the 16 header bytes to be followed by every ETC1 block before
// decoding them into a width x height x 3 RGB888 buffer.
bool Image::decodePKM(const unsigned char* bytes, int64_t length) {
    if (!pkmIsValid(bytes, length)) {
        log("lark::Image: PKM header is not valid");
        return false;
    }
    const int width = pkmWidth(bytes);
    const int height = pkmHeight(bytes);
    if (!imageSizeAllowed(width, height, "PKM")) {
        return false;
    }
    if (Configuration::getInstance()->supportsETC1()) {
        log("lark::Image: ETC1 blocks cannot be kept for the GPU");
        return false;
    }
    // Sides round up to whole 4 x 4 blocks of 8 bytes. For example, 10 x 6 pixels need 3 x 2 x 8 =
    // 48 bytes.
    const int64_t blocksLength = int64_t((width + 3) / 4) * ((height + 3) / 4) * 8;
    if (length - 16 < blocksLength) {
        log("lark::Image: PKM data holds %lld of its %lld bytes of blocks", (long long)(length - 16),
            (long long)blocksLength);
        return false;
    }
    _dataLength = int64_t(width) * 3 * height;
    _data = static_cast<unsigned char*>(malloc(size_t(_dataLength)));
    // The output pitch is width x 3 bytes. On any failure the buffer is freed and the fields are
    // reset, so the Image holds no partial pixels.
    if (!_data || etc1DecodeImage(bytes + 16, _data, width, height, 3, width * 3) != 0) {
        free(_data);
        _data = nullptr;
        _dataLength = 0;
        return false;
    }
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGB888;
    return true;
}

} // namespace lark
