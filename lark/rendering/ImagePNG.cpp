// PNG decoding through libpng, from memory.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/ImageSource.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

struct PngReadResult {
    ImageSource source;
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    int64_t length = 0;
    int width = 0;
    int height = 0;
    int colorType = -1;
    bool reported = false; // the reason of a failure was logged already
};

void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<ImageSource*>(png_get_io_ptr(png));
    if (count > uint64_t(source->remaining())) {
        png_error(png, "pngReaderCallback failed");
    }
    memcpy(out, source->data + source->offset, count);
    source->offset += int64_t(count);
}

// The bytes the image data inflates to: each row of each pass (all of the
// picture when not interlaced) packed at `bitsPerPixel`, plus its filter byte.
int64_t pngStreamBytes(int64_t width, int64_t height, int bitsPerPixel, bool interlaced) {
    auto rows = [&](int64_t columns, int64_t count) {
        return columns > 0 && count > 0 ? count * (1 + (columns * bitsPerPixel + 7) / 8) : 0;
    };
    if (!interlaced) {
        return rows(width, height);
    }
    // Adam7: each pass's first column and row, and its steps.
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    int64_t total = 0;
    for (const auto& pass : kPasses) {
        total += rows((width - pass[0] + pass[2] - 1) / pass[2], (height - pass[1] + pass[3] - 1) / pass[3]);
    }
    return total;
}

// Everything between setjmp and the last libpng call. Allocations go into
// the result, which the caller frees whether this returns or jumps back.
bool readPng(png_structp png, png_infop info, PngReadResult* result) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &result->source, pngRead);
    png_set_user_limits(png, png_uint_32(kMaxImageSide), png_uint_32(kMaxImageSide));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!imageSizeAllowed(width, height, "PNG")) {
        result->reported = true;
        return false;
    }
    // The compressed stream inflates to the file's own rows, each with its
    // filter byte: a header that claims more rows than the rest of the file
    // could inflate to is a lie, refused before anything is allocated for it.
    const int64_t streamBytes = pngStreamBytes(width, height, bitDepth * png_get_channels(png, info),
                                               interlace != PNG_INTERLACE_NONE);
    if (streamBytes / kDeflateMaxRatio > result->source.remaining()) {
        log("lark::Image: PNG data too short for %u x %u pixels", width, height);
        result->reported = true;
        return false;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int64_t rowBytes = int64_t(png_get_rowbytes(png, info));
    const int channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || rowBytes != int64_t(width) * channels) {
        return false;
    }
    const int64_t length = rowBytes * height;

    result->pixels = static_cast<unsigned char*>(malloc(size_t(length)));
    result->rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    if (!result->pixels || !result->rows) {
        log("lark::Image: no memory for a PNG image of %u x %u pixels", width, height);
        result->reported = true;
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        result->rows[y] = result->pixels + y * rowBytes;
    }
    png_read_image(png, result->rows);
    png_read_end(png, nullptr);

    result->length = length;
    result->width = int(width);
    result->height = int(height);
    result->colorType = png_get_color_type(png, info);
    return true;
}

} // namespace

bool Image::decodePNG(const unsigned char* bytes, int64_t length) {
    if (length < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    PngReadResult result;
    result.source = ImageSource{bytes, length, 0};
    const bool ok = readPng(png, info, &result);
    png_destroy_read_struct(&png, &info, nullptr);
    free(result.rows);
    if (!ok) {
        free(result.pixels);
        if (!result.reported) {
            log("lark::Image: PNG data could not be decoded");
        }
        return false;
    }

    _data = result.pixels;
    _dataLength = result.length;
    _width = result.width;
    _height = result.height;
    switch (result.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        _renderFormat = PixelFormat::L8;
        break;
    case PNG_COLOR_TYPE_RGB:
        _renderFormat = PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _renderFormat = PixelFormat::LA88;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _renderFormat = PixelFormat::RGBA8888;
        break;
    default:
        break;
    }
    if (result.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        premultiplyAlpha();
    } else {
        _premultipliedAlpha = false;
    }
    return true;
}

} // namespace lark
