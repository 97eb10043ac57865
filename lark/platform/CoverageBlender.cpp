#include "platform/CoverageBlender.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lark {

namespace {

// Two components of a pixel sit in the low bytes of the two 16-bit halves of
// a word (mask 0x00FF00FF): both are multiplied and rounded at once, since
// no intermediate value leaves its half.
uint32_t multiplyPair(uint32_t pair, uint32_t a) {
    const uint32_t t = pair * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Adds two pairs and clamps each component to 255.
uint32_t addPairClamped(uint32_t x, uint32_t y) {
    const uint32_t sum = x + y; // each half at most 510
    const uint32_t over = (sum >> 8) & 0x00010001u;
    return (sum | (over * 0xFFu)) & 0x00FF00FFu;
}

} // namespace

CoverageBlender::CoverageBlender(const uint32_t color[4]) {
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t bytes[4];
        for (int k = 0; k < 4; ++k) {
            bytes[k] = uint8_t(multiply(color[k], v));
        }
        std::memcpy(&_ink[v], bytes, 4);
        _keep[v] = 255 - bytes[3];
    }
}

void CoverageBlender::blendRow(const uint8_t* coverage, int count, uint8_t* pixels) const {
    // A coverage of 0 has no ink and keeps all of the pixel, so the same
    // sum leaves it as it was and needs no test of its own; runs of eight
    // such bytes, common around and inside glyphs, are skipped whole.
    int i = 0;
    while (i < count) {
        if (count - i >= 8) {
            uint64_t eight;
            std::memcpy(&eight, coverage + i, 8);
            if (eight == 0) {
                i += 8;
                continue;
            }
        }
        const int end = std::min(count, i + 8);
        for (; i < end; ++i) {
            const uint32_t v = coverage[i];
            uint8_t* px = pixels + std::ptrdiff_t(i) * 4;
            uint32_t d;
            std::memcpy(&d, px, 4);
            const uint32_t ink = _ink[v];
            if (d == 0) { // nothing under the ink yet: the usual case for a label's fill
                std::memcpy(px, &ink, 4);
                continue;
            }
            const uint32_t keep = _keep[v];
            const uint32_t out =
                addPairClamped(ink & 0x00FF00FFu, multiplyPair(d & 0x00FF00FFu, keep)) |
                (addPairClamped((ink >> 8) & 0x00FF00FFu, multiplyPair((d >> 8) & 0x00FF00FFu, keep)) << 8);
            std::memcpy(px, &out, 4);
        }
    }
}

} // namespace lark
