// TIFF decoding through libtiff, from memory.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/ImageSource.h"
#include "rendering/libraries/TIFFLibrary.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

constexpr int64_t kMaxReadPiece = int64_t(1) << 31;

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<ImageSource*>(handle);
    auto* out = static_cast<unsigned char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const int64_t piece = size - done > kMaxReadPiece ? kMaxReadPiece : int64_t(size - done);
        if (piece > source->remaining()) {
            return 0;
        }
        memcpy(out + done, source->data + source->offset, size_t(piece));
        source->offset += piece;
        done += tmsize_t(piece);
    }
    return done;
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<ImageSource*>(handle);
    const uint64_t length = uint64_t(source->length);
    uint64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = uint64_t(source->offset) + offset; // wraps for a step back
        break;
    case SEEK_END:
        if (offset > length - 1) {
            return toff_t(-1);
        }
        target = length - 1 - offset;
        break;
    default:
        return toff_t(-1);
    }
    if (target >= length) {
        return toff_t(-1);
    }
    source->offset = int64_t(target);
    return target;
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return toff_t(static_cast<ImageSource*>(handle)->length);
}

// The bytes are in memory already: libtiff reads them in place. Its own read
// path, taken without a map, refuses valid pictures (uncompressed tiles of
// separate planes: "Invalid tile byte count"). Nothing is written through
// the map: the picture is opened to be read.
int tiffMap(thandle_t handle, void** base, toff_t* size) {
    auto* source = static_cast<ImageSource*>(handle);
    *base = const_cast<unsigned char*>(source->data);
    *size = toff_t(source->length);
    return 1;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are not shown as they come; returning 1 keeps its global
// handlers quiet too. Its errors are counted, the first one kept: libtiff
// goes on after some of them (a colour map cut short is dropped and the
// pixels read as grey), and a picture read past one is refused.
struct TiffErrors {
    int count = 0;
    char first[256] = {};
};

int tiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* errors = static_cast<TiffErrors*>(user);
    if (errors->count++ == 0) {
        vsnprintf(errors->first, sizeof errors->first, format, args);
    }
    return 1;
}

// A warning of data that could not be read (a tag's values past the end of
// the file, which libtiff then ignores) counts as an error; others are dropped.
int tiffWarning(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
    if (strncmp(format, "IO error", 8) == 0) {
        return tiffError(tif, user, module, format, args);
    }
    return 1;
}

// libtiff premultiplies the unassociated (straight) alpha of colour pixels
// as it reads them, but hands 8-bit grey pixels with such alpha over as they
// are stored.
bool hasStraightGreyAlpha(TIFF* tif) {
    uint16_t photometric = PHOTOMETRIC_RGB, bitsPerSample = 1, samplesPerPixel = 1, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    return (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
           bitsPerSample == 8 && samplesPerPixel == 2 && extraCount > 0 && extra &&
           extra[0] == EXTRASAMPLE_UNASSALPHA;
}

} // namespace

bool Image::decodeTIFF(const unsigned char* bytes, int64_t length) {
    if (!TIFFLibrary::shared().open()) {
        return false;
    }
    ImageSource source{bytes, length, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        return false;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxInflatedBytes));
    TiffErrors errors;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &errors);
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                  tiffSize, tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        log("lark::Image: TIFF data could not be opened");
        return false;
    }
    if (errors.count > 0) {
        log("lark::Image: TIFF data is damaged: %s", shownInLog(errors.first).c_str());
        TIFFClose(tif);
        return false;
    }

    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (!imageSizeAllowed(width, height, "TIFF")) {
        TIFFClose(tif);
        return false;
    }

    const int64_t dataLength = int64_t(width) * height * 4;
    auto* pixels = static_cast<unsigned char*>(malloc(size_t(dataLength)));
    if (!pixels) {
        log("lark::Image: no memory for a TIFF image of %u x %u pixels", width, height);
        TIFFClose(tif);
        return false;
    }
    // Stop at the first unreadable strip or tile: a damaged file is a failure,
    // not a partly filled picture.
    const int read = TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(pixels),
                                               ORIENTATION_TOPLEFT, 1);
    const bool straightGrey = hasStraightGreyAlpha(tif);
    TIFFClose(tif);
    if (!read || errors.count > 0) {
        log("lark::Image: TIFF pixels could not be read%s%s", errors.count > 0 ? ": " : "",
            shownInLog(errors.first).c_str());
        free(pixels);
        return false;
    }
    // libtiff packs each pixel as the word A << 24 | B << 16 | G << 8 | R
    // (alpha premultiplied); lay the bytes out as R, G, B, A.
    for (int64_t i = 0; i < dataLength; i += 4) {
        uint32_t word;
        memcpy(&word, pixels + i, 4);
        pixels[i] = static_cast<unsigned char>(TIFFGetR(word));
        pixels[i + 1] = static_cast<unsigned char>(TIFFGetG(word));
        pixels[i + 2] = static_cast<unsigned char>(TIFFGetB(word));
        pixels[i + 3] = static_cast<unsigned char>(TIFFGetA(word));
    }

    _data = pixels;
    _dataLength = dataLength;
    _width = int(width);
    _height = int(height);
    _renderFormat = PixelFormat::RGBA8888;
    _premultipliedAlpha = true;
    if (straightGrey) {
        premultiplyAlpha();
    }
    return true;
}

} // namespace lark
