#pragma once

#include <cstdint>

namespace lark {

/// Puts one colour, through 8-bit coverage, over premultiplied RGBA pixels
/// (source over destination). For a premultiplied colour c (bytes 0..255),
/// a coverage v and a pixel component d, each component becomes
///     min(255, s + (d * (255 - a) + 127) / 255)
/// with s = (c * v + 127) / 255 and a = (alpha * v + 127) / 255, the same
/// numbers to the last bit, without a division per pixel.
class CoverageBlender {
public:
    /// color: premultiplied R, G, B, A, each 0..255.
    explicit CoverageBlender(const uint32_t color[4]);

    /// x * a / 255 rounded to the nearest integer, for x and a in 0..255:
    /// equal to (x * a + 127) / 255.
    static uint32_t multiply(uint32_t x, uint32_t a) {
        const uint32_t t = x * a + 128;
        return (t + (t >> 8)) >> 8;
    }

    /// Composites `count` coverage bytes over `count` RGBA pixels (4 bytes
    /// each); pixels under a coverage of 0 are not touched.
    void blendRow(const uint8_t* coverage, int count, uint8_t* pixels) const;

private:
    uint32_t _ink[256];  ///< the colour at each coverage, as the pixel's four bytes
    uint32_t _keep[256]; ///< 255 minus the colour's alpha at each coverage
};

} // namespace lark
