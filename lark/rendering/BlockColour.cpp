/*
 * Decodes the alpha halves of compressed 4 x 4 blocks and walks a level block by block.
 * decodeBlockAlpha picks the alpha format by kind and returns where the colour half starts.
 * decodeBlocks calls a per-format block decoder, writing whole blocks straight into the output and
 * routing edge blocks through a scratch block.
 */
#include "rendering/BlockColour.h"

#include <algorithm>
#include <cstring>

namespace lark {

void decodeInterpolatedAlpha(const uint8_t* block, uint8_t alpha[16]) {
    const int a0 = block[0];
    const int a1 = block[1];
    int table[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    // When a0 > a1 there are six interpolated steps. For example, a0 = 210 and a1 = 0 give
    // table[2] = 6 * 210 / 7 = 180.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) {
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        // Otherwise there are four steps, and indices 6 and 7 keep 0 and 255. For example, a0 = 0
        // and a1 = 100 give table[2] = 20.
        for (int i = 1; i <= 4; ++i) {
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
    }
    // The six index bytes form 48 bits, little-endian, three bits per pixel.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        alpha[i] = uint8_t(table[(bits >> (3 * i)) & 7]);
    }
}

void decodeExplicitAlpha(const uint8_t* block, uint8_t alpha[16]) {
    for (int i = 0; i < 16; ++i) {
        // The low nibble comes first; multiplying by 17 maps 15 to 255.
        const int nibble = (block[i / 2] >> ((i % 2) * 4)) & 0xF;
        alpha[i] = uint8_t(nibble * 17);
    }
}

const uint8_t* decodeBlockAlpha(const uint8_t* block, int kind, uint8_t alpha[16]) {
    if (kind == 3) {
        decodeExplicitAlpha(block, alpha);
        return block + 8;
    }
    if (kind == 5) {
        decodeInterpolatedAlpha(block, alpha);
        return block + 8;
    }
    // Any kind other than 3 or 5 is treated as opaque, with no alpha bytes before the colour.
    memset(alpha, 255, 16);
    return block;
}

void decodeBlocks(const uint8_t* data, uint8_t* output, int width, int height, int kind,
                  BlockDecoderFunction decodeBlock) {
    // Kind 1 blocks hold only 8 bytes of colour; the alpha kinds add 8 bytes of alpha.
    const int blockBytes = kind == 1 ? 8 : 16;
    const int64_t stride = int64_t(width) * 4;
    // For example, width 10 gives two whole blocks across and three in all; the third contributes
    // 10 - 8 = 2 columns.
    const int wholeAcross = width / 4, wholeDown = height / 4;
    const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
    const int64_t rowBytes = int64_t(blocksAcross) * blockBytes;
    // A block cut by the edge: decoded whole aside, then the part inside the
    // picture copied.
    auto decodeCut = [&](int bx, int by) {
        uint8_t whole[4 * 4 * 4];
        // The scratch block's rows are 4 pixels of 4 bytes, so its stride is 16.
        decodeBlock(data + by * rowBytes + bx * blockBytes, whole, 16, kind);
        const int columns = std::min(4, width - bx * 4);
        const int rows = std::min(4, height - by * 4);
        uint8_t* out = output + by * 4 * stride + bx * 16;
        for (int y = 0; y < rows; ++y) {
            memcpy(out + y * stride, whole + y * 16, size_t(columns) * 4);
        }
    };
    for (int by = 0; by < wholeDown; ++by) {
        const uint8_t* row = data + by * rowBytes;
        for (int bx = 0; bx < wholeAcross; ++bx) {
            decodeBlock(row + bx * blockBytes, output + by * 4 * stride + bx * 16, stride, kind);
        }
        if (wholeAcross < blocksAcross) {
            decodeCut(wholeAcross, by);
        }
    }
    // This bottom row of cut blocks includes the corner block, which is cut both ways.
    if (wholeDown < blocksDown) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            decodeCut(bx, wholeDown);
        }
    }
}

} // namespace lark
