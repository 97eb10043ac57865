#include "rendering/BlockColour.h"

namespace lark {

void decodeInterpolatedAlpha(const uint8_t* block, uint8_t alpha[16]) {
    const int a0 = block[0];
    const int a1 = block[1];
    int table[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) {
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        for (int i = 1; i <= 4; ++i) {
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
    }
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
        const int nibble = (block[i / 2] >> ((i % 2) * 4)) & 0xF;
        alpha[i] = uint8_t(nibble * 17);
    }
}

} // namespace lark
