/*
 * Decodes DXT1, DXT3 and DXT5 blocks into RGBA8888 pixels: decodeS3TC passes decodeS3TCBlock to
 * decodeBlocks, and each block gets its alpha from decodeBlockAlpha, which also returns where the
 * colour half begins, and its colours from two RGB565 end points and sixteen 2-bit indices.
 */
#include "rendering/S3TCDecoder.h"

#include "rendering/BlockColour.h"

namespace lark {

namespace {

// Red and blue shift left by 3, so the top value 31 becomes 248.
void unpack565(uint32_t c, int rgb[3]) {
    rgb[0] = int((c >> 11) & 0x1F) << 3;
    rgb[1] = widen6((c >> 5) & 0x3F);
    rgb[2] = int(c & 0x1F) << 3;
}

} // namespace

void decodeS3TCBlock(const uint8_t* block, uint8_t* output, int64_t stride, int kind) {
    uint8_t alpha[16];
    const uint8_t* colourBlock = decodeBlockAlpha(block, kind, alpha);

    const uint32_t c0 = readLE16(colourBlock);
    const uint32_t c1 = readLE16(colourBlock + 2);
    int colours[4][4];
    unpack565(c0, colours[0]);
    unpack565(c1, colours[1]);
    colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
    // DXT3 and DXT5 always use four colours; DXT1 uses three plus transparent black when c0 <= c1.
    const bool fourColours = kind != 1 || c0 > c1;
    for (int ch = 0; ch < 3; ++ch) {
        if (fourColours) {
            // Times 21 then shift by 6 is about a third: red end points 248 and 0 give (496 * 21)
            // >> 6 = 162.
            colours[2][ch] = (2 * colours[0][ch] + colours[1][ch]) * 21 >> 6;
            colours[3][ch] = (colours[0][ch] + 2 * colours[1][ch]) * 21 >> 6;
        } else {
            colours[2][ch] = (colours[0][ch] + colours[1][ch]) >> 1;
            colours[3][ch] = 0;
        }
    }
    if (!fourColours) {
        colours[3][3] = 0;
    }

    const uint32_t indices = readLE32(colourBlock + 4);
    // Pixel i reads index bits 2i and 2i+1 and lands at row i / 4, column i % 4.
    for (int i = 0; i < 16; ++i) {
        const int* c = colours[(indices >> (2 * i)) & 3];
        uint8_t* p = output + (i / 4) * stride + (i % 4) * 4;
        p[0] = uint8_t(c[0]);
        p[1] = uint8_t(c[1]);
        p[2] = uint8_t(c[2]);
        p[3] = kind == 1 ? uint8_t(c[3]) : alpha[i];
    }
}

void decodeS3TC(const uint8_t* data, uint8_t* output, int width, int height, int kind) {
    decodeBlocks(data, output, width, height, kind, decodeS3TCBlock);
}

int64_t s3tcLevelLength(int width, int height, int kind) {
    // A 10 x 6 level is 3 x 2 blocks: 48 bytes for DXT1, 96 for DXT3 or DXT5.
    return int64_t((width + 3) / 4) * ((height + 3) / 4) * (kind == 1 ? 8 : 16);
}

} // namespace lark
