/*
 * Decodes ETC1 texture blocks to RGB888 or RGB565 and reads the 16-byte PKM header.
 * etc1DecodeImage walks the blocks row by row. etc1DecodeBlock expands each 8-byte block into a
 * 48-byte RGB scratch tile, and only the pixels inside the image are copied out. Within a block,
 * two base colours are computed and each half is handed to etc1DecodeSubblock.
 */
#include "rendering/ETC1Decoder.h"

#include "rendering/BlockColour.h"

#include <algorithm>
#include <cstring>

namespace lark {

namespace {

// Indexed by codeword table (0-7) and by the pixel index's low bit; the index's high bit negates
// the value.
const int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Widens 5 bits to 8 by repeating the top bits: 31 becomes 255 and 16 becomes 132.
int expand5(int x) {
    return (x << 3) | (x >> 2);
}

int readBE16(const uint8_t* p) {
    return (int(p[0]) << 8) | p[1];
}

} // namespace

void etc1DecodeSubblock(uint8_t* pixels, const int base[3], int table, uint32_t indices, bool flip,
                        bool second) {
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // With flip the block splits into top and bottom halves; otherwise it splits into left
            // and right.
            const bool inSecond = flip ? y >= 2 : x >= 2;
            if (inSecond != second) {
                continue;
            }
            // Pixel indices run down the columns: bit x * 4 + y of each half.
            const int bit = x * 4 + y;
            // The high index bit comes from the upper 16 bits and the low bit from the lower 16.
            // Example: bit 5 set in both halves gives index 3, the second magnitude negated.
            const int index = int(((indices >> (bit + 16)) & 1) << 1 | ((indices >> bit) & 1));
            const int magnitude = kModifiers[table][index & 1];
            const int delta = index & 2 ? -magnitude : magnitude;
            uint8_t* p = pixels + (y * 4 + x) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                // Each channel is clamped, so base 250 with delta +17 gives 255.
                p[ch] = uint8_t(std::clamp(base[ch] + delta, 0, 255));
            }
        }
    }
}

void etc1DecodeBlock(const uint8_t* block, uint8_t* pixels) {
    const uint32_t high = readBE32(block);
    const uint32_t low = readBE32(block + 4);
    const int table1 = (high >> 5) & 7;
    const int table2 = (high >> 2) & 7;
    // In differential mode the first base is 5 bits and the second adds a 3-bit signed offset.
    // Otherwise the two bases are independent 4-bit values.
    const bool differential = (high & 2) != 0;
    const bool flip = (high & 1) != 0;

    int base1[3], base2[3];
    for (int ch = 0; ch < 3; ++ch) {
        // ch 0, 1 and 2 take the top, second and third bytes of high as R, G and B.
        const int byte = int(high >> (24 - 8 * ch)) & 0xFF;
        if (differential) {
            const int b = byte >> 3;
            int d = byte & 7;
            // Sign-extends the 3-bit offset: 7 becomes -1 and 4 becomes -4.
            if (d >= 4) {
                d -= 8;
            }
            base1[ch] = expand5(b);
            // The sum wraps within 5 bits instead of clamping.
            base2[ch] = expand5((b + d) & 0x1F);
        } else {
            // Multiplying by 17 widens 4 bits to 8: 15 becomes 255.
            base1[ch] = (byte >> 4) * 17;
            base2[ch] = (byte & 0xF) * 17;
        }
    }
    etc1DecodeSubblock(pixels, base1, table1, low, flip, false);
    etc1DecodeSubblock(pixels, base2, table2, low, flip, true);
}

int etc1DecodeImage(const uint8_t* blocks, uint8_t* output, int width, int height, int pixelSize,
                    int stride) {
    if (pixelSize != 2 && pixelSize != 3) {
        return -1;
    }
    uint8_t pixels[48];
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            etc1DecodeBlock(blocks, pixels);
            blocks += 8;
            // Edge blocks are clipped. With width 6, the second block column keeps only 2 columns.
            const int columns = std::min(4, width - bx * 4);
            const int rows = std::min(4, height - by * 4);
            for (int y = 0; y < rows; ++y) {
                // 64-bit offsets keep large row x stride products from overflowing int.
                uint8_t* out = output + int64_t(by * 4 + y) * stride + int64_t(bx * 4) * pixelSize;
                for (int x = 0; x < columns; ++x) {
                    const uint8_t* p = pixels + (y * 4 + x) * 3;
                    if (pixelSize == 3) {
                        memcpy(out + x * 3, p, 3);
                    } else {
                        // RGB565 stored low byte first: green's low three bits and blue go in the
                        // first byte, red and green's top three bits in the second.
                        out[x * 2] = uint8_t(((p[1] >> 2) << 5) | (p[2] >> 3));
                        out[x * 2 + 1] = uint8_t((p[0] & 0xF8) | (p[1] >> 5));
                    }
                }
            }
        }
    }
    return 0;
}

bool pkmIsValid(const uint8_t* header, int64_t length) {
    if (!header || length < 16 || memcmp(header, "PKM 10", 6) != 0) {
        return false;
    }
    const int format = readBE16(header + 6);
    const int paddedWidth = readBE16(header + 8), paddedHeight = readBE16(header + 10);
    const int width = pkmWidth(header), height = pkmHeight(header);
    // Padded sizes may round up by at most 3, so width 5 allows padded widths 5 to 8.
    return format == 0 && paddedWidth >= width && paddedWidth < width + 4 && paddedHeight >= height &&
           paddedHeight < height + 4;
}

int pkmWidth(const uint8_t* header) {
    return readBE16(header + 12);
}

int pkmHeight(const uint8_t* header) {
    return readBE16(header + 14);
}

} // namespace lark
