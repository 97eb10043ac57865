/*
 * Turns encoded bytes into pixels. initFromEncodedData unwraps gzip or LKZ, detectFileType picks a
 * decoder by content, and a failing decoder's partial state is cleared, so the image is left
 * empty. clear frees pixels the way they were allocated: one malloc block, or one new[] buffer per
 * level when _unpacked is set. writeToFile converts RGBA8888 or RGB888 pixels into the channel
 * layout and alpha form the output needs, then hands them to ImageWriter.
 */
#include "rendering/Image.h"

#include "core/Data.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "rendering/DataUnwrap.h"
#include "rendering/ETC1Decoder.h"
#include "rendering/ImageLimits.h"
#include "rendering/ImageWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lark {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// True when the text, without its terminator, lies wholly inside the buffer at offset. With length
// 10, offset 8 and "WEBP", 8 + 4 > 10 gives false before any byte is read.
bool bytesAt(const unsigned char* bytes, int64_t length, int64_t offset, const char* text) {
    const int64_t n = int64_t(strlen(text));
    return offset + n <= length && memcmp(bytes + offset, text, size_t(n)) == 0;
}

} // namespace

Image::Image() = default;

Image::~Image() {
    clear();
}

void Image::clear() {
    // Level buffers and _data are released in separate branches: the levels with delete[] when
    // _unpacked is set, otherwise _data with free.
    if (_unpacked) {
        for (int i = 0; i < _numberOfMipmaps; ++i) {
            delete[] _mipmaps[i].data;
        }
    } else {
        free(_data);
    }
    _data = nullptr;
    _dataLength = 0;
    _width = 0;
    _height = 0;
    _unpacked = false;
    _fileType = FileType::UNKNOWN;
    _renderFormat = PixelFormat::UNSET;
    for (auto& level : _mipmaps) {
        level = MipmapLevel{};
    }
    _numberOfMipmaps = 0;
    _premultipliedAlpha = true;
}

bool Image::initFromFile(const std::string& path) {
    return initFromFullPath(FileUtils::getInstance()->fullPathForFilename(path));
}

bool Image::initFromFullPath(const std::string& fullPath) {
    clear();
    // Set after clear, and clear keeps the path, so the path survives a later decode failure.
    _filePath = fullPath;
    const Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isEmpty()) {
        log("lark::Image: no data in file \"%s\"", shownInLog(fullPath).c_str());
        return false;
    }
    return initFromEncodedData(data.getBytes(), data.getSize());
}

bool Image::initFromEncodedData(const unsigned char* bytes, int64_t length) {
    clear();
    if (!bytes || length <= 0) {
        log("lark::Image: no image data");
        return false;
    }

    unsigned char* unwrapped = nullptr;
    // The unwrapped length defaults to the input length. A wrapper that yields zero bytes or fewer
    // fails here, and whatever the unwrapper allocated is freed.
    int64_t unwrappedLength = length;
    if (DataUnwrap::isLkzData(bytes, length)) {
        unwrappedLength = DataUnwrap::unwrapLkz(bytes, length, &unwrapped);
    } else if (DataUnwrap::isGzipData(bytes, length)) {
        unwrappedLength = DataUnwrap::inflateGzip(bytes, length, &unwrapped);
    }
    if (unwrappedLength <= 0) {
        free(unwrapped);
        return false;
    }
    const unsigned char* source = unwrapped ? unwrapped : bytes;

    bool ok = decodeByType(source, unwrappedLength);
    // Freed before returning, so a decoder must copy any bytes it keeps from source.
    free(unwrapped);
    if (!ok) {
        clear();
    }
    return ok;
}

bool Image::decodeByType(const unsigned char* bytes, int64_t length) {
    _fileType = detectFileType(bytes, length);
    switch (_fileType) {
    case FileType::JPEG:
        return decodeJPEG(bytes, length);
    case FileType::PNG:
        return decodePNG(bytes, length);
    case FileType::TIFF:
        return decodeTIFF(bytes, length);
    case FileType::WEBP:
        return decodeWebP(bytes, length);
    case FileType::PVR:
        return decodePVR(bytes, length);
    case FileType::ETC:
        return decodePKM(bytes, length);
    case FileType::S3TC:
        return decodeDDS(bytes, length);
    case FileType::ATITC:
        return decodeKTX(bytes, length);
    // Content that matches no signature, UNKNOWN included, is tried as TGA, a type detectFileType
    // never reports.
    default:
        return decodeTGA(bytes, length);
    }
}

Image::FileType Image::detectFileType(const unsigned char* bytes, int64_t length) {
    if (!bytes || length <= 0) {
        return FileType::UNKNOWN;
    }
    // The checks run in this order and the first match wins, so a buffer that fits two checks
    // takes the earlier type.
    if (length >= 9 && memcmp(bytes, kPngSignature, 8) == 0) {
        return FileType::PNG;
    }
    if (length >= 5 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return FileType::JPEG;
    }
    if (length > 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2A && bytes[3] == 0x00) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0x00 && bytes[3] == 0x2A))) {
        return FileType::TIFF;
    }
    if (length > 12 && bytesAt(bytes, length, 0, "RIFF") && bytesAt(bytes, length, 8, "WEBP")) {
        return FileType::WEBP;
    }
    // A PVR is recognised either by the tag at offset 44, or by the leading tag followed by a
    // fourth byte of 3.
    if (length >= 52 &&
        (bytesAt(bytes, length, 44, "PVR!") || (bytesAt(bytes, length, 0, "PVR") && bytes[3] == 3))) {
        return FileType::PVR;
    }
    if (pkmIsValid(bytes, length)) {
        return FileType::ETC;
    }
    if (bytesAt(bytes, length, 0, "DDS")) {
        return FileType::S3TC;
    }
    if (bytesAt(bytes, length, 1, "KTX")) {
        return FileType::ATITC;
    }
    return FileType::UNKNOWN;
}

bool Image::initFromRawRGBA(const unsigned char* bytes, int64_t length, int width, int height,
                            int bitsPerComponent, bool premultiplied) {
    clear();
    if (!bytes || !imageSizeAllowed(width, height, "raw RGBA")) {
        return false;
    }
    // Computed in 64 bits so large sides cannot overflow int. For example, 100 x 50 pixels need
    // 20000 bytes; any bytes beyond that are ignored.
    const int64_t needed = int64_t(width) * height * 4;
    if (length < needed) {
        log("lark::Image: %lld bytes of raw RGBA data for %d x %d pixels", (long long)length, width, height);
        return false;
    }
    _data = static_cast<unsigned char*>(malloc(size_t(needed)));
    if (!_data) {
        log("lark::Image: no memory for %d x %d raw pixels", width, height);
        return false;
    }
    memcpy(_data, bytes, size_t(needed));
    _dataLength = needed;
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    // The flag is only recorded; the pixels are copied exactly as given.
    _premultipliedAlpha = premultiplied;
    return true;
}

bool Image::hasAlpha() const {
    const PixelFormatDescriptor* d = findPixelFormatDescriptor(_renderFormat);
    return d && d->alpha;
}

bool Image::isCompressed() const {
    const PixelFormatDescriptor* d = findPixelFormatDescriptor(_renderFormat);
    return d && d->compressed;
}

void Image::premultiplyAlpha() {
    // Works on whole 4-byte pixels and skips a trailing partial one. Multiplying by a + 1 and
    // shifting by 8 keeps a = 255 exact (c * 256 >> 8 = c) and turns a = 0 into 0. For example, c
    // = 200 with a = 127 gives 200 * 128 >> 8 = 100.
    for (int64_t i = 0; i + 4 <= _dataLength; i += 4) {
        unsigned char* p = _data + i;
        const unsigned a = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * a) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * a) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * a) >> 8);
    }
    _premultipliedAlpha = true;
}

bool Image::writeToFile(const std::string& path, bool toRGB) {
    if (_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888) {
        log("lark::Image: only RGBA8888 and RGB888 images can be saved (\"%s\")", shownInLog(path).c_str());
        return false;
    }
    const int inChannels = _renderFormat == PixelFormat::RGBA8888 ? 4 : 3;
    const int64_t pixelCount = int64_t(_width) * _height;
    // The buffer must hold every pixel at the input channel count; 10 x 10 RGBA needs at least 400
    // bytes.
    if (!_data || pixelCount <= 0 || _dataLength < pixelCount * inChannels) {
        log("lark::Image: no pixels to save to \"%s\"", shownInLog(path).c_str());
        return false;
    }

    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(tolower(c)); });
    // Any ".png" in the path counts, so "shot.png.jpg" is written as a PNG.
    const bool png = lower.find(".png") != std::string::npos;
    // Four channels only for a PNG of RGBA data without toRGB; a JPEG always gets three.
    const int outChannels = (!png || toRGB || inChannels == 3) ? 3 : 4;

    // The rows to encode: the data itself, the RGB part of every RGBA pixel,
    // or (a PNG keeping alpha) straight colours recovered from premultiplied ones.
    const unsigned char* rows = _data;
    std::vector<unsigned char> converted;
    // A copy is needed when channels are dropped, or when premultiplied RGBA goes to a PNG that
    // keeps alpha. RGB to RGB, and straight RGBA to PNG, use _data directly.
    if (outChannels != inChannels || (outChannels == 4 && _premultipliedAlpha)) {
        converted.resize(size_t(pixelCount) * size_t(outChannels));
        for (int64_t i = 0; i < pixelCount; ++i) {
            const unsigned char* in = _data + i * inChannels;
            unsigned char* out = converted.data() + i * outChannels;
            if (outChannels == 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                continue;
            }
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c) {
                // Divides by alpha with rounding, then clamps. c = 100 and a = 128 give (25500 +
                // 64) / 128 = 199; c = 200 and a = 100 would give 510, which is clamped to 255; a
                // = 0 gives 0.
                out[c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (in[c] * 255u + a / 2) / a));
            }
            out[3] = in[3];
        }
        rows = converted.data();
    }

    std::vector<unsigned char> encoded;
    // JPEG output is always written at quality 100 with three channels.
    const bool encodedOk = png ? ImageWriter::encodePNG(rows, _width, _height, outChannels, encoded)
                               : ImageWriter::encodeJPEG(rows, _width, _height, 100, encoded);
    if (!encodedOk) {
        log("lark::Image: could not encode \"%s\"", shownInLog(path).c_str());
        return false;
    }
    return ImageWriter::writeFileWhole(path, encoded);
}

} // namespace lark
