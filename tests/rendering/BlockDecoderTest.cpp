// The software decoders of GPU-compressed blocks and the TGA reader, block by
// block and byte by byte.
#include "rendering/ATITCDecoder.h"
#include "rendering/ETC1Decoder.h"
#include "rendering/PVRTCDecoder.h"
#include "rendering/S3TCDecoder.h"
#include "rendering/TgaImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;

Pixel pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = rgba.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> dxtColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),
            uint8_t(c0 >> 8),
            uint8_t(c1),
            uint8_t(c1 >> 8),
            uint8_t(indices),
            uint8_t(indices >> 8),
            uint8_t(indices >> 16),
            uint8_t(indices >> 24)};
}

uint32_t everyIndex(int index) {
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= uint32_t(index) << (2 * i);
    }
    return bits;
}

TEST(S3TCDecoder, ColourModesAndEndpointWidening) {
    struct Case {
        const char* name;
        uint16_t c0, c1;
        int index;
        Pixel expected;
    };
    // c0 = pure red 565 (248, 0, 0), c1 = pure green (0, 255, 0).
    const Case cases[] = {
        {"endpoint 0", 0xF800, 0x07E0, 0, {248, 0, 0, 255}},
        {"endpoint 1 widens green with its top bits", 0xF800, 0x07E0, 1, {0, 255, 0, 255}},
        {"four-colour third is (2 c0 + c1) * 21 >> 6", 0xF800, 0x07E0, 2, {162, 83, 0, 255}},
        {"four-colour fourth is (c0 + 2 c1) * 21 >> 6", 0xF800, 0x07E0, 3, {81, 167, 0, 255}},
        {"three-colour third is the mean", 0x07E0, 0xF800, 2, {124, 127, 0, 255}},
        {"three-colour fourth is transparent black", 0x07E0, 0xF800, 3, {0, 0, 0, 0}},
        {"equal endpoints are three-colour mode", 0x001F, 0x001F, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = dxtColourBlock(c.c0, c.c1, everyIndex(c.index));
        std::vector<uint8_t> out(4 * 4 * 4, 0xAA);
        lark::decodeS3TC(block.data(), out.data(), 4, 4, 1);
        EXPECT_EQ(pixelAt(out, 4, 0, 0), c.expected);
        EXPECT_EQ(pixelAt(out, 4, 3, 3), c.expected);
    }
}

TEST(S3TCDecoder, InterpolatedAndExplicitAlpha) {
    struct Case {
        int index;
        int alpha;
    };
    // alpha0 255, alpha1 0: sevenths.
    for (const Case c : {Case{0, 255}, Case{1, 0}, Case{7, 36}, Case{2, 218}}) {
        SCOPED_TRACE(c.index);
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) {
            bits |= uint64_t(c.index) << (3 * i);
        }
        std::vector<uint8_t> block = {255, 0};
        for (int i = 0; i < 6; ++i) {
            block.push_back(uint8_t(bits >> (8 * i)));
        }
        const auto colour = dxtColourBlock(0xFFFF, 0, 0);
        block.insert(block.end(), colour.begin(), colour.end());
        std::vector<uint8_t> out(64);
        lark::decodeS3TC(block.data(), out.data(), 4, 4, 5);
        EXPECT_EQ(pixelAt(out, 4, 2, 1)[3], c.alpha);
    }
    // alpha0 <= alpha1: fifths, then 0 and 255.
    std::vector<uint8_t> fifths = {0, 100, 0, 0, 0, 0, 0, 0};
    fifths[2] = uint8_t(2 | (6 << 3) | (3 << 6)); // pixels 0, 1, 2: indices 2, 6, 7
    fifths[3] = 1;                                // the top bit of pixel 2's index
    const auto colour = dxtColourBlock(0xFFFF, 0, 0);
    fifths.insert(fifths.end(), colour.begin(), colour.end());
    std::vector<uint8_t> out(64);
    lark::decodeS3TC(fifths.data(), out.data(), 4, 4, 5);
    EXPECT_EQ(pixelAt(out, 4, 0, 0)[3], 20);
    EXPECT_EQ(pixelAt(out, 4, 1, 0)[3], 0);
    EXPECT_EQ(pixelAt(out, 4, 2, 0)[3], 255);

    // DXT3: four bits a pixel, least significant first, times 17.
    std::vector<uint8_t> explicitAlpha = {0x1F, 0, 0, 0, 0, 0, 0, 0};
    explicitAlpha.insert(explicitAlpha.end(), colour.begin(), colour.end());
    lark::decodeS3TC(explicitAlpha.data(), out.data(), 4, 4, 3);
    EXPECT_EQ(pixelAt(out, 4, 0, 0)[3], 15 * 17);
    EXPECT_EQ(pixelAt(out, 4, 1, 0)[3], 17);
    EXPECT_EQ(pixelAt(out, 4, 2, 0)[3], 0);
}

TEST(S3TCDecoder, DecodesBlocksCutByTheEdge) {
    // Two rows of two blocks (green, red): at 6 x 7 the second block of each
    // row is cut to two columns and the second row to three pixel rows.
    std::vector<uint8_t> data;
    for (int row = 0; row < 2; ++row) {
        for (uint16_t c : {uint16_t(0x07E0), uint16_t(0xF800)}) {
            const auto block = dxtColourBlock(c, 0, 0);
            data.insert(data.end(), block.begin(), block.end());
        }
    }
    ASSERT_EQ(int64_t(data.size()), lark::s3tcLevelLength(6, 7, 1));
    // Sized to the picture: a write past its last pixel is a sanitizer report.
    std::vector<uint8_t> out(6 * 7 * 4, 0x55);
    lark::decodeS3TC(data.data(), out.data(), 6, 7, 1);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(pixelAt(out, 6, x, y), x < 4 ? (Pixel{0, 255, 0, 255}) : (Pixel{248, 0, 0, 255}))
                << x << ", " << y;
        }
    }
}

TEST(ATITCDecoder, EndpointLayoutAndBothModes) {
    // Endpoint 0 (5-5-5): first byte from bits 0-4, second from bits 4-9 as
    // six bits, third from bits 10-14. Endpoint 1 (5-6-5) from 0-4, 5-10, 11-15.
    // Bit 4 of endpoint 0 is read twice: as the top of the first field and
    // the bottom of the green one.
    const uint16_t e0 = 0x001F; // (248, 4, 0)
    const uint16_t e1 = 0xF800; // (0, 0, 248)
    const auto clear = dxtColourBlock(e0, e1, 0 | (1 << 2) | (2 << 4) | (3 << 6));
    std::vector<uint8_t> out(64);
    lark::decodeATITC(clear.data(), out.data(), 4, 4, 1);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 4, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{162, 2, 81, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (Pixel{81, 1, 162, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (Pixel{0, 0, 248, 255}));

    // Mode bit set: zero, c0 - c1 / 4, c0, c1.
    const uint16_t e0mode = 0x8000 | 0x001F | (0x10 << 10); // (248, 4, 128)
    const uint16_t e1mode = 0x001F | (0x1F << 11);          // (248, 0, 248)
    const auto set = dxtColourBlock(e0mode, e1mode, 0 | (1 << 2) | (2 << 4) | (3 << 6));
    lark::decodeATITC(set.data(), out.data(), 4, 4, 1);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{186, 4, 66, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (Pixel{248, 4, 128, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (Pixel{248, 0, 248, 255}));
    // The green of endpoint 0 takes six bits from bit 4.
    const auto green = dxtColourBlock(0x03F0, 0, 0);
    lark::decodeATITC(green.data(), out.data(), 4, 4, 1);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{128, 255, 0, 255}));
}

std::vector<uint8_t> etcIndividual(int r1, int r2, int g1, int g2, int b1, int b2, int tables, bool flip,
                                   uint32_t indices) {
    return {uint8_t(r1 << 4 | r2),  uint8_t(g1 << 4 | g2),
            uint8_t(b1 << 4 | b2),  uint8_t(tables << 2 | (flip ? 1 : 0)),
            uint8_t(indices >> 24), uint8_t(indices >> 16),
            uint8_t(indices >> 8),  uint8_t(indices)};
}

TEST(ETC1Decoder, ModesModifiersAndFlip) {
    uint8_t pixels[48];
    // Individual mode, sub-blocks side by side: left (8,8,8) x 17 = 136,
    // right (2,2,2) x 17 = 34; table 0 for both; index 0: +2.
    auto block = etcIndividual(8, 2, 8, 2, 8, 2, 0, false, 0);
    lark::etc1DecodeBlock(block.data(), pixels);
    EXPECT_EQ(pixels[0], 138);
    EXPECT_EQ(pixels[(0 * 4 + 3) * 3], 36);
    EXPECT_EQ(pixels[(3 * 4 + 1) * 3], 138);
    // Flipped: top rows from the first sub-block, bottom rows from the second.
    block = etcIndividual(8, 2, 8, 2, 8, 2, 0, true, 0);
    lark::etc1DecodeBlock(block.data(), pixels);
    EXPECT_EQ(pixels[(0 * 4 + 3) * 3], 138);
    EXPECT_EQ(pixels[(3 * 4 + 0) * 3], 36);

    // Pixel indices run down columns; msb half 16 bits above. Pixel (1, 0)
    // is bit 4: msb set only -> index 2 = -first (table 7: -47).
    block = etcIndividual(8, 8, 8, 8, 8, 8, (7 << 3) | 7, false, 1u << (16 + 4));
    lark::etc1DecodeBlock(block.data(), pixels);
    EXPECT_EQ(pixels[(0 * 4 + 1) * 3], 136 - 47);
    EXPECT_EQ(pixels[(0 * 4 + 0) * 3], 136 + 47);
    // Index 3 (both bits) = -second, clamped at 0.
    block = etcIndividual(1, 1, 1, 1, 1, 1, (7 << 3) | 7, false, (1u << 16) | 1u);
    lark::etc1DecodeBlock(block.data(), pixels);
    EXPECT_EQ(pixels[0], 0);

    // Differential: base 5 bits, delta 3 bits signed; expanded (x << 3) | (x >> 2).
    const uint8_t diff[8] = {
        uint8_t(16 << 3 | 4 /* -4 */), uint8_t(16 << 3), uint8_t(16 << 3), 2, 0, 0, 0, 0};
    lark::etc1DecodeBlock(diff, pixels);
    EXPECT_EQ(pixels[0], ((16 << 3) | (16 >> 2)) + 2);
    EXPECT_EQ(pixels[(0 * 4 + 3) * 3], ((12 << 3) | (12 >> 2)) + 2);
}

TEST(ETC1Decoder, ImageWritesOnlyItsPixelsInBothLayouts) {
    // 5 x 5 reads 2 x 2 blocks and writes exactly 25 pixels.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i) {
        const auto b = etcIndividual(15, 15, 0, 0, 0, 0, 0, false, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    const int stride = 5 * 3 + 2; // rows padded by two guard bytes
    std::vector<uint8_t> out(size_t(stride) * 5 + 8, 0xEE);
    ASSERT_EQ(lark::etc1DecodeImage(blocks.data(), out.data(), 5, 5, 3, stride), 0);
    int written = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        written += out[i] != 0xEE;
    }
    EXPECT_EQ(written, 25 * 3); // every byte of 25 pixels, no guard byte
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[5 * 3], 0xEE);

    std::vector<uint8_t> rgb565(4 * 4 * 2);
    ASSERT_EQ(lark::etc1DecodeImage(blocks.data(), rgb565.data(), 4, 4, 2, 8), 0);
    // (255, 2, 2): ((2 >> 2) << 5) | (2 >> 3) = 0, then (255 & 0xF8) | (2 >> 5) = 0xF8.
    EXPECT_EQ(rgb565[0], 0x00);
    EXPECT_EQ(rgb565[1], 0xF8);
    EXPECT_EQ(lark::etc1DecodeImage(blocks.data(), out.data(), 4, 4, 4, 16), -1);
}

TEST(ETC1Decoder, PkmHeaderRules) {
    auto header = [](int format, int paddedW, int paddedH, int w, int h) {
        std::vector<uint8_t> b = {'P', 'K', 'M', ' ', '1', '0'};
        for (int v : {format, paddedW, paddedH, w, h}) {
            b.push_back(uint8_t(v >> 8));
            b.push_back(uint8_t(v));
        }
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<uint8_t> shortHeader = header(0, 8, 8, 8, 8);
    shortHeader.pop_back();
    const Case cases[] = {
        {"exact", header(0, 8, 8, 8, 8), true},
        {"padded by 3", header(0, 8, 8, 5, 5), true},
        {"padded by 4", header(0, 12, 8, 8, 8), false},
        {"padded below the size", header(0, 4, 8, 5, 8), false},
        {"another format", header(1, 8, 8, 8, 8), false},
        {"short", shortHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lark::pkmIsValid(c.bytes.data(), int64_t(c.bytes.size())), c.valid);
    }
    const auto h = header(0, 8, 8, 5, 7);
    EXPECT_EQ(lark::pkmWidth(h.data()), 5);
    EXPECT_EQ(lark::pkmHeight(h.data()), 7);
}

TEST(PVRTCDecoder, TwiddlesInterpolatesAndModulates) {
    // Row in the lower bit; the larger dimension's remaining bits on top.
    EXPECT_EQ(lark::pvrtcTwiddleIndex(0, 1, 2, 2), 1u);
    EXPECT_EQ(lark::pvrtcTwiddleIndex(1, 0, 2, 2), 2u);
    EXPECT_EQ(lark::pvrtcTwiddleIndex(3, 3, 4, 4), 15u);
    EXPECT_EQ(lark::pvrtcTwiddleIndex(2, 1, 4, 2), 5u);

    const int a[4] = {0, 0, 0, 0}, b[4] = {255, 255, 255, 255};
    int out[4];
    lark::pvrtcInterpolateColours(a, b, a, b, 2, 0, 4, out);
    EXPECT_EQ(out[0], 128);
    lark::pvrtcInterpolateColours(a, a, b, b, 0, 1, 4, out);
    EXPECT_EQ(out[0], 64);

    // Punch-through mode: index 2 makes the pixel transparent.
    const uint32_t colourWord = 0x8001 | (31 << 10) | (0x8000u << 16);
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        const uint32_t modulation = 2; // pixel (0, 0): index 2
        for (uint32_t w : {modulation, colourWord}) {
            for (int k = 0; k < 4; ++k) {
                data.push_back(uint8_t(w >> (8 * k)));
            }
        }
    }
    std::vector<uint8_t> rgba(8 * 8 * 4);
    EXPECT_EQ(lark::decodePVRTC(data.data(), 8, 8, rgba.data(), false), 32);
    EXPECT_EQ(pixelAt(rgba, 8, 0, 0)[3], 0);
    EXPECT_EQ(pixelAt(rgba, 8, 1, 0)[3], 255);
    EXPECT_EQ(lark::decodePVRTC(data.data(), 8, 0, rgba.data(), false), 0);
}

TEST(TgaReader, StatusesRowsAndRunLength) {
    auto tga = [](int type, int w, int h, int depth, bool topLeft, std::vector<uint8_t> pixels) {
        // The pixels' length is read once: read again after the allocation,
        // the optimiser (at -O2 and -O3) no longer ties it to the buffer's
        // size and warns of a copy out of bounds.
        const size_t length = pixels.size();
        std::vector<uint8_t> b(18 + length, 0);
        b[2] = uint8_t(type);
        b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
        b[16] = uint8_t(depth);
        b[17] = topLeft ? 0x20 : 0;
        std::copy_n(pixels.begin(), length, b.begin() + 18);
        return b;
    };
    EXPECT_EQ(lark::tgaDecode(nullptr, 0), nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    const std::vector<uint8_t> six(6 * 3, 1);
    const Case cases[] = {
        {"header of 17 bytes", std::vector<uint8_t>(17, 0), lark::TgaImage::UNREADABLE},
        {"colour-mapped", tga(1, 3, 2, 8, false, six), lark::TgaImage::COLOUR_MAPPED},
        {"type 9", tga(9, 3, 2, 8, false, six), lark::TgaImage::UNSUPPORTED_TYPE},
        {"one byte short", tga(2, 3, 2, 24, false, std::vector<uint8_t>(17, 1)),
         lark::TgaImage::DATA_TOO_SHORT},
        {"whole", tga(2, 3, 2, 24, false, six), lark::TgaImage::OK},
        {"negative width", tga(2, 0xFFFD, 2, 24, false, six), lark::TgaImage::UNREADABLE},
        {"larger than allowed", tga(2, 0x7FFF, 0x7FFF, 32, false, six), lark::TgaImage::UNREADABLE},
        {"run-length cut short", tga(10, 3, 2, 32, false, {0x83, 1, 2, 3, 4, 0x01, 5}),
         lark::TgaImage::DATA_TOO_SHORT},
        // Headers that once made the reader allocate (up to 2 GiB) before refusing.
        {"18 bytes: run-length 8192 x 8192 at 255 bits", tga(10, 8192, 8192, 255, false, {}),
         lark::TgaImage::UNSUPPORTED_DEPTH},
        {"true colour at 8 bits", tga(2, 3, 2, 8, false, six), lark::TgaImage::UNSUPPORTED_DEPTH},
        {"grey at 16 bits", tga(3, 3, 2, 16, false, six), lark::TgaImage::UNSUPPORTED_DEPTH},
        {"true colour at 15 bits", tga(2, 3, 2, 15, false, six), lark::TgaImage::UNSUPPORTED_DEPTH},
        {"8192 x 8192 with six pixels", tga(2, 8192, 8192, 32, false, six), lark::TgaImage::DATA_TOO_SHORT},
        {"run-length 8192 x 8192 from one packet", tga(10, 8192, 8192, 32, false, {0xFF, 1, 2, 3, 4}),
         lark::TgaImage::DATA_TOO_SHORT},
        {"run-length 16 x 8 from one packet of 128", tga(10, 16, 8, 32, false, {0xFF, 1, 2, 3, 4}),
         lark::TgaImage::OK},
        {"run-length 129 pixels from one packet", tga(10, 129, 1, 32, false, {0xFF, 1, 2, 3, 4}),
         lark::TgaImage::DATA_TOO_SHORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = lark::tgaDecode(c.bytes.data(), int64_t(c.bytes.size()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->status, c.status);
    }

    // BGR becomes RGB; the top-left flag reverses the rows and is cleared.
    std::vector<uint8_t> bgr;
    for (int i = 0; i < 6; ++i) {
        bgr.insert(bgr.end(), {uint8_t(10 * i), uint8_t(100 + i), uint8_t(200 + i)});
    }
    auto plain = lark::tgaDecode(tga(2, 3, 2, 24, false, bgr).data(), 18 + 18);
    ASSERT_EQ(plain->status, 0);
    EXPECT_EQ(plain->imageData[0], 200);
    EXPECT_EQ(plain->imageData[2], 0);
    auto flipped = lark::tgaDecode(tga(2, 3, 2, 24, true, bgr).data(), 18 + 18);
    ASSERT_EQ(flipped->status, 0);
    EXPECT_EQ(flipped->flipped, 0);
    EXPECT_EQ(flipped->imageData[0], 203); // row 1 first
    EXPECT_EQ(flipped->imageData[9], 200);

    // A run of 4, a raw packet of 2; a cut run-length stream is too short.
    const std::vector<uint8_t> packets = {0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12};
    auto rle = lark::tgaDecode(tga(10, 3, 2, 32, false, packets).data(), 18 + int64_t(packets.size()));
    ASSERT_EQ(rle->status, 0);
    const uint8_t expected[24] = {3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12};
    EXPECT_EQ(memcmp(rle->imageData, expected, 24), 0);
    const auto cut = tga(10, 3, 2, 32, false, {0x83, 1, 2, 3, 4, 0x01, 5, 6});
    auto partial = lark::tgaDecode(cut.data(), int64_t(cut.size()));
    EXPECT_EQ(partial->status, lark::TgaImage::DATA_TOO_SHORT);
}

} // namespace
