#pragma once

#include <cstdint>
#include <memory>

namespace lark {

/// A TGA file read into memory. The pixel data belongs to the record until
/// it is handed over (`takePixels`).
struct TgaImage {
    enum Status : int {
        OK = 0,
        DATA_TOO_SHORT = 2,
        COLOUR_MAPPED = 3,
        UNREADABLE = 4,
        UNSUPPORTED_TYPE = 5,
        UNSUPPORTED_DEPTH = 6,
    };

    TgaImage() = default;
    ~TgaImage();
    TgaImage(const TgaImage&) = delete;
    TgaImage& operator=(const TgaImage&) = delete;

    /// The pixels (malloc'd), now the caller's.
    unsigned char* takePixels();

    int status = UNREADABLE;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    int16_t width = 0;
    int16_t height = 0;
    unsigned char* imageData = nullptr;
    int flipped = 0;
    /// Where the pixels begin: after the header, the image ID and any colour map.
    int64_t pixelOffset = 18;
    /// Alpha bits per pixel (descriptor bits 0-3); a 16-bit pixel's top bit is
    /// its alpha only when this is not 0.
    uint8_t alphaBits = 0;
    /// Descriptor bit 4: columns stored right to left.
    bool rightToLeft = false;
};

/// Reads the 18-byte header, as far as `length` allows; false (status
/// UNREADABLE) when it is shorter.
bool tgaReadHeader(const unsigned char* bytes, int64_t length, TgaImage* image);
/// Copies width x height x depth / 8 bytes from the pixel offset; false
/// (status DATA_TOO_SHORT) when fewer follow.
bool tgaReadUncompressed(const unsigned char* bytes, int64_t length, TgaImage* image);
/// Exchanges rows i and height - 1 - i for every i below height / 2.
void tgaFlipRows(TgaImage* image);

/// Reads a TGA file: types 2 (true colour, 16, 24 or 32 bits per pixel), 3
/// (grey, 8 bits) and 10 (run-length true colour). The header is judged
/// whole before anything is allocated: type, depth, the size against the
/// decoded-image caps and whether the data that follows could fill it. The
/// pixels come out as RGB888, RGBA8888, L8 or RGBA5551 (16-bit words, red in
/// the high bits, opaque unless the file gives its pixels an alpha bit), rows
/// bottom first whatever the file's origin, columns left to right. Run-length
/// data that ends before the last pixel is DATA_TOO_SHORT.
/// Null only for null bytes; otherwise the status says how it went.
std::unique_ptr<TgaImage> tgaDecode(const unsigned char* bytes, int64_t length);

} // namespace lark
