#include "rendering/TgaImage.h"

#include "rendering/ImageLimits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

constexpr int64_t kHeaderLength = 18;

int64_t pixelBytes(const TgaImage& image) {
    return image.pixelDepth / 8;
}

int64_t imageBytes(const TgaImage& image) {
    return int64_t(image.width) * image.height * pixelBytes(image);
}

// The depths each type is read with.
bool depthSupported(const TgaImage& image) {
    if (image.type == 3) {
        return image.pixelDepth == 8;
    }
    return image.pixelDepth == 16 || image.pixelDepth == 24 || image.pixelDepth == 32;
}

// Whether the bytes after the header, image ID and colour map could hold the
// pixels. A run-length packet of one pixel's bytes and its count byte stands
// for 128 pixels at most, so a short stream cannot describe a large picture.
bool dataCouldFill(const TgaImage& image, int64_t length) {
    const int64_t bpp = pixelBytes(image);
    const int64_t body = length - image.pixelOffset;
    if (body < 0) {
        return false;
    }
    if (image.type != 10) {
        return body >= imageBytes(image);
    }
    return int64_t(image.width) * image.height <= body / (1 + bpp) * 128;
}

// Run-length packets from the pixel offset; a packet may run on into the next
// row. False when the bytes end before the last pixel.
bool readRunLength(const unsigned char* bytes, int64_t length, TgaImage* image) {
    const int64_t bpp = pixelBytes(*image);
    const int64_t total = imageBytes(*image);
    int64_t in = image->pixelOffset;
    int64_t out = 0;
    while (out < total && in < length) {
        const int header = bytes[in++];
        const int64_t count = std::min<int64_t>((header & 0x7F) + 1, (total - out) / bpp);
        if (header & 0x80) {
            if (in + bpp > length) {
                return false;
            }
            for (int64_t i = 0; i < count; ++i) {
                memcpy(image->imageData + out, bytes + in, size_t(bpp));
                out += bpp;
            }
            in += bpp;
        } else {
            if (count * bpp > length - in) {
                return false;
            }
            memcpy(image->imageData + out, bytes + in, size_t(count * bpp));
            out += count * bpp;
            in += count * bpp;
        }
    }
    return out == total;
}

// Little-endian A1R5G5B5 words become RGBA5551 words (red in the high bits,
// alpha in bit 0) in the machine's order, as the texture takes them. Without
// alpha bits in the descriptor the top bit means nothing: opaque.
void convertSixteenBit(TgaImage* image) {
    const int64_t count = int64_t(image->width) * image->height;
    const unsigned opaque = image->alphaBits == 0 ? 1u : 0u;
    unsigned char* p = image->imageData;
    for (int64_t i = 0; i < count; ++i, p += 2) {
        const unsigned stored = unsigned(p[0]) | unsigned(p[1]) << 8;
        const unsigned alpha = (stored >> 15) | opaque;
        const uint16_t word = static_cast<uint16_t>((stored & 0x7FFF) << 1 | alpha);
        memcpy(p, &word, 2);
    }
}

// Reverses every row's pixels (descriptor bit 4: stored right to left).
void mirrorRows(TgaImage* image) {
    const int64_t bpp = pixelBytes(*image);
    for (int y = 0; y < image->height; ++y) {
        unsigned char* row = image->imageData + int64_t(y) * image->width * bpp;
        for (int64_t left = 0, right = image->width - 1; left < right; ++left, --right) {
            std::swap_ranges(row + left * bpp, row + (left + 1) * bpp, row + right * bpp);
        }
    }
}

} // namespace

TgaImage::~TgaImage() {
    free(imageData);
}

unsigned char* TgaImage::takePixels() {
    unsigned char* pixels = imageData;
    imageData = nullptr;
    return pixels;
}

bool tgaReadHeader(const unsigned char* bytes, int64_t length, TgaImage* image) {
    auto byteAt = [&](int64_t at) -> int { return at < length ? bytes[at] : 0; };
    image->type = uint8_t(byteAt(2));
    image->width = int16_t(byteAt(12) | (byteAt(13) << 8));
    image->height = int16_t(byteAt(14) | (byteAt(15) << 8));
    image->pixelDepth = uint8_t(byteAt(16));
    image->flipped = (byteAt(17) & 0x20) ? 1 : 0;
    image->alphaBits = uint8_t(byteAt(17) & 0x0F);
    image->rightToLeft = (byteAt(17) & 0x10) != 0;
    // The image ID (its length at byte 0) and a colour map (present when byte
    // 1 is 1: entries at bytes 5-6, bits per entry at byte 7) come first.
    const int64_t mapBytes =
        byteAt(1) == 1 ? int64_t(byteAt(5) | (byteAt(6) << 8)) * ((byteAt(7) + 7) / 8) : 0;
    image->pixelOffset = kHeaderLength + byteAt(0) + mapBytes;
    if (length < kHeaderLength) {
        image->status = TgaImage::UNREADABLE;
        return false;
    }
    return true;
}

bool tgaReadUncompressed(const unsigned char* bytes, int64_t length, TgaImage* image) {
    const int64_t needed = imageBytes(*image);
    if (length - image->pixelOffset < needed) {
        image->status = TgaImage::DATA_TOO_SHORT;
        return false;
    }
    memcpy(image->imageData, bytes + image->pixelOffset, size_t(needed));
    return true;
}

void tgaFlipRows(TgaImage* image) {
    const int64_t rowBytes = int64_t(image->width) * pixelBytes(*image);
    if (!image->imageData || rowBytes <= 0) {
        return;
    }
    unsigned char* scratch = static_cast<unsigned char*>(malloc(size_t(rowBytes)));
    if (!scratch) {
        return;
    }
    for (int i = 0; i < image->height / 2; ++i) {
        unsigned char* top = image->imageData + i * rowBytes;
        unsigned char* bottom = image->imageData + (image->height - 1 - i) * rowBytes;
        memcpy(scratch, top, size_t(rowBytes));
        memcpy(top, bottom, size_t(rowBytes));
        memcpy(bottom, scratch, size_t(rowBytes));
    }
    free(scratch);
}

std::unique_ptr<TgaImage> tgaDecode(const unsigned char* bytes, int64_t length) {
    if (!bytes) {
        return nullptr;
    }
    auto image = std::make_unique<TgaImage>();
    if (!tgaReadHeader(bytes, length, image.get())) {
        return image;
    }
    if (image->type == 1) {
        image->status = TgaImage::COLOUR_MAPPED;
        return image;
    }
    if (image->type != 2 && image->type != 3 && image->type != 10) {
        image->status = TgaImage::UNSUPPORTED_TYPE;
        return image;
    }
    // The whole header is judged before anything is allocated: it may lie.
    if (!depthSupported(*image)) {
        image->status = TgaImage::UNSUPPORTED_DEPTH;
        return image;
    }
    if (!imageSizeAllowed(image->width, image->height, "TGA") || imageBytes(*image) > kMaxInflatedBytes) {
        image->status = TgaImage::UNREADABLE;
        return image;
    }
    if (!dataCouldFill(*image, length)) {
        image->status = TgaImage::DATA_TOO_SHORT;
        return image;
    }
    image->imageData = static_cast<unsigned char*>(calloc(size_t(imageBytes(*image)), 1));
    if (!image->imageData) {
        image->status = TgaImage::UNREADABLE;
        return image;
    }
    if (image->type == 10) {
        if (!readRunLength(bytes, length, image.get())) {
            image->status = TgaImage::DATA_TOO_SHORT;
            return image;
        }
    } else if (!tgaReadUncompressed(bytes, length, image.get())) {
        return image;
    }
    if (image->pixelDepth == 16) {
        convertSixteenBit(image.get());
    } else if (image->pixelDepth >= 24) {
        const int64_t bpp = pixelBytes(*image);
        for (int64_t i = 0; i < imageBytes(*image); i += bpp) {
            std::swap(image->imageData[i], image->imageData[i + 2]);
        }
    }
    image->status = TgaImage::OK;
    if (image->flipped) {
        tgaFlipRows(image.get());
        image->flipped = 0;
    }
    if (image->rightToLeft) {
        mirrorRows(image.get());
    }
    return image;
}

} // namespace lark
