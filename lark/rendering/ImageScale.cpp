/*
 * Shrinks an uncompressed, single-level image in place by box averaging until it fits a maximum
 * width and height. Each side is clamped on its own, so 400 x 100 under a 200 x 200 limit becomes
 * 200 x 100. Source columns are mapped to target columns once. Each target row then sums its
 * source rows per channel and divides by the block's pixel count, and the new buffer replaces
 * _data.
 */
#include "rendering/Image.h"

#include "core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lark {

namespace {

// Bytes per pixel for formats stored one byte per channel. Packed and compressed formats give 0,
// which scaleDown refuses.
int channelsOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGBA8888:
    case PixelFormat::BGRA8888:
        return 4;
    case PixelFormat::RGB888:
        return 3;
    case PixelFormat::LA88:
        return 2;
    case PixelFormat::L8:
    case PixelFormat::A8:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// Decoded levels and multi-level data are refused. An image already within bounds returns true
// unchanged.
bool Image::scaleDown(int maxWidth, int maxHeight) {
    if (maxWidth < 1 || maxHeight < 1 || !_data || _unpacked || _numberOfMipmaps > 1) {
        return false;
    }
    const int channels = channelsOf(_renderFormat);
    if (channels == 0) {
        return false;
    }
    const int64_t width = _width;
    const int64_t height = _height;
    // Data shorter than its size implies is refused, which keeps the reads below in bounds.
    if (_dataLength < width * height * channels) {
        return false;
    }
    const int64_t newWidth = width < maxWidth ? width : maxWidth;
    const int64_t newHeight = height < maxHeight ? height : maxHeight;
    if (newWidth == width && newHeight == height) {
        return true;
    }

    const size_t newLength = size_t(newWidth * newHeight * channels);
    auto* scaled = static_cast<unsigned char*>(malloc(newLength));
    if (!scaled) {
        log("lark::Image: no memory to scale %dx%d down to %dx%d", _width, _height, int(newWidth),
            int(newHeight));
        return false;
    }

    // Source column x falls in target column x * newWidth / width; the
    // rows likewise. Each target pixel averages the whole block it covers.
    std::vector<int32_t> columnOf(static_cast<size_t>(width));
    std::vector<uint32_t> columnCount(size_t(newWidth), 0);
    for (int64_t x = 0; x < width; ++x) {
        // Shrinking width 5 to 2 maps columns 0, 1 and 2 to 0 and columns 3 and 4 to 1, giving
        // counts of 3 and 2.
        columnOf[size_t(x)] = int32_t(x * newWidth / width);
        ++columnCount[size_t(columnOf[size_t(x)])];
    }
    // A block is at most 16384 x 16384 pixels of 255: the sums fit in 64 bits.
    std::vector<uint64_t> sums(size_t(newWidth * channels));
    int64_t sourceRow = 0;
    for (int64_t row = 0; row < newHeight; ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        // Rows split the same way: height 5 to 2 gives endRow 2 and then 5, so blocks of 2 and
        // then 3 rows.
        const int64_t endRow = (row + 1) * height / newHeight;
        const int64_t rows = endRow - sourceRow;
        for (; sourceRow < endRow; ++sourceRow) {
            const unsigned char* in = _data + sourceRow * width * channels;
            for (int64_t x = 0; x < width; ++x) {
                uint64_t* sum = &sums[size_t(columnOf[size_t(x)] * channels)];
                for (int c = 0; c < channels; ++c) {
                    sum[c] += in[c];
                }
                in += channels;
            }
        }
        unsigned char* out = scaled + row * newWidth * channels;
        for (int64_t x = 0; x < newWidth; ++x) {
            const uint64_t count = uint64_t(rows) * columnCount[size_t(x)];
            for (int c = 0; c < channels; ++c) {
                // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 +
                // 2) / 4 = 3.
                out[x * channels + c] =
                    static_cast<unsigned char>((sums[size_t(x * channels + c)] + count / 2) / count);
            }
        }
    }

    free(_data);
    _data = scaled;
    _dataLength = int64_t(newLength);
    _width = int(newWidth);
    _height = int(newHeight);
    // A recorded single level must follow the new buffer, because the old one was just freed.
    if (_numberOfMipmaps == 1) {
        _mipmaps[0].data = _data;
        _mipmaps[0].length = int32_t(newLength);
    }
    return true;
}

} // namespace lark
