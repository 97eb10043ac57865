/*
 * Decodes ATC-compressed texture blocks into four bytes per pixel. Each block's alpha comes from
 * the shared helper decodeBlockAlpha, and its colour from two 16-bit endpoints and sixteen 2-bit
 * indices. decodeATITC hands every block to decodeBlocks, which places it in the picture and
 * handles blocks cut by the edge.
 */
#include "rendering/ATITCDecoder.h"

#include "rendering/BlockColour.h"

#include <algorithm>

namespace lark {

void decodeATITCBlock(const uint8_t* block, uint8_t* output, int64_t stride, int kind) {
    uint8_t alpha[16];
    const uint8_t* colourBlock = decodeBlockAlpha(block, kind, alpha);

    const uint32_t e0 = readLE16(colourBlock);
    const uint32_t e1 = readLE16(colourBlock + 2);
    // Endpoint 0 is 5-5-5 with the mode in bit 15, endpoint 1 is 5-6-5; the
    // low field goes to the first byte, the high one to the third.
    const int c0[3] = {int(e0 & 0x1F) << 3, widen6((e0 >> 4) & 0x3F), int((e0 >> 10) & 0x1F) << 3};
    const int c1[3] = {int(e1 & 0x1F) << 3, widen6((e1 >> 5) & 0x3F), int((e1 >> 11) & 0x1F) << 3};
    // Bit 15 of endpoint 0 picks the palette: with it set, colour 0 is black and colour 1 is
    // darker than endpoint 0.
    const bool modeSet = (e0 & 0x8000) != 0;

    int colours[4][3];
    bool zeroColour[4] = {false, false, false, false};
    for (int ch = 0; ch < 3; ++ch) {
        if (modeSet) {
            colours[0][ch] = 0;
            // Clamped at zero; for example, c0 = 200 and c1 = 80 give 200 - 20 = 180.
            colours[1][ch] = std::max(0, c0[ch] - c1[ch] / 4);
            colours[2][ch] = c0[ch];
            colours[3][ch] = c1[ch];
        } else {
            colours[0][ch] = c0[ch];
            // Multiplying by 21 and shifting by 6 comes close to dividing by 3; for example, c0 =
            // 248 and c1 = 0 give 496 * 21 >> 6 = 162.
            colours[1][ch] = (2 * c0[ch] + c1[ch]) * 21 >> 6;
            colours[2][ch] = (c0[ch] + 2 * c1[ch]) * 21 >> 6;
            colours[3][ch] = c1[ch];
        }
    }
    // Only the black entry of the mode-set palette is marked, and only kind 1 turns it transparent
    // below.
    zeroColour[0] = modeSet;

    const uint32_t indices = readLE32(colourBlock + 4);
    for (int i = 0; i < 16; ++i) {
        // Two bits per pixel, least significant first; pixel i lies at row i / 4 and column i % 4.
        const int index = (indices >> (2 * i)) & 3;
        uint8_t* p = output + (i / 4) * stride + (i % 4) * 4;
        p[0] = uint8_t(colours[index][0]);
        p[1] = uint8_t(colours[index][1]);
        p[2] = uint8_t(colours[index][2]);
        p[3] = (kind == 1 && zeroColour[index]) ? 0 : alpha[i];
    }
}

void decodeATITC(const uint8_t* data, uint8_t* output, int width, int height, int kind) {
    decodeBlocks(data, output, width, height, kind, decodeATITCBlock);
}

} // namespace lark
