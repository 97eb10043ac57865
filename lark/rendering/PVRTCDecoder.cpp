#include "rendering/PVRTCDecoder.h"

#include "rendering/BlockColour.h"

#include <algorithm>
#include <cstdint>

namespace lark {

namespace {

int widen5(uint32_t x) {
    return int((x << 3) | (x >> 2));
}
int widen4(uint32_t x) {
    return int((x << 4) | x);
}
int widen3(uint32_t x) {
    return int((x << 5) | (x << 2) | (x >> 1));
}

// The two colours of a block: the low half of the colour word (bit 0 is the
// modulation mode, so its blue has one bit less) and the high half.
struct BlockColours {
    int low[4] = {};
    int high[4] = {};
    uint32_t modulation = 0;
    bool punchThrough = false;
};

void unpackLow(uint32_t half, int out[4]) {
    if (half & 0x8000) { // opaque 5-5-4
        out[0] = widen5((half >> 10) & 0x1F);
        out[1] = widen5((half >> 5) & 0x1F);
        out[2] = widen4((half >> 1) & 0xF);
        out[3] = 255;
    } else { // 3-bit alpha, 4-4-3
        out[3] = widen3((half >> 12) & 0x7);
        out[0] = widen4((half >> 8) & 0xF);
        out[1] = widen4((half >> 4) & 0xF);
        out[2] = widen3((half >> 1) & 0x7);
    }
}

void unpackHigh(uint32_t half, int out[4]) {
    if (half & 0x8000) { // opaque 5-5-5
        out[0] = widen5((half >> 10) & 0x1F);
        out[1] = widen5((half >> 5) & 0x1F);
        out[2] = widen5(half & 0x1F);
        out[3] = 255;
    } else { // 3-bit alpha, 4-4-4
        out[3] = widen3((half >> 12) & 0x7);
        out[0] = widen4((half >> 8) & 0xF);
        out[1] = widen4((half >> 4) & 0xF);
        out[2] = widen4(half & 0xF);
    }
}

BlockColours unpackBlock(const uint8_t* block) {
    BlockColours colours;
    colours.modulation = readLE32(block);
    const uint32_t colourWord = readLE32(block + 4);
    unpackLow(colourWord & 0xFFFF, colours.low);
    unpackHigh(colourWord >> 16, colours.high);
    colours.punchThrough = (colourWord & 1) != 0;
    return colours;
}

// The modulation index (0-3) of pixel (x, y) of a block, and whether the
// pixel is punched through.
int modulationWeight(const BlockColours& block, int x, int y, bool twoBitMode, bool* transparent) {
    *transparent = false;
    if (!twoBitMode) {
        const int index = int((block.modulation >> (2 * (y * 4 + x))) & 3);
        if (block.punchThrough) {
            static const int weights[4] = {0, 4, 4, 8};
            *transparent = index == 2;
            return weights[index];
        }
        static const int weights[4] = {0, 3, 5, 8};
        return weights[index];
    }
    if (!block.punchThrough) { // one bit a pixel
        return (block.modulation >> (y * 8 + x)) & 1 ? 8 : 0;
    }
    // Interpolated modulation: two bits for the pixels of one checkerboard
    // colour, the others take the mean of their stored neighbours.
    static const int weights[4] = {0, 3, 5, 8};
    auto stored = [&](int sx, int sy) {
        const int slot = (sy * 8 + sx) / 2;
        return weights[(block.modulation >> (2 * slot)) & 3];
    };
    if ((x + y) % 2 == 0) {
        return stored(x, y);
    }
    int sum = 0, count = 0;
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
        const int nx = x + dx[i], ny = y + dy[i];
        if (nx >= 0 && nx < 8 && ny >= 0 && ny < 4) {
            sum += stored(nx, ny);
            ++count;
        }
    }
    return (sum + count / 2) / count;
}

} // namespace

uint32_t pvrtcTwiddleIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint32_t smaller = std::min(width, height);
    uint32_t result = 0;
    uint32_t shift = 0;
    uint32_t mask = 1;
    for (; mask < smaller; mask <<= 1) {
        if (y & mask) {
            result |= 1u << shift;
        }
        ++shift;
        if (x & mask) {
            result |= 1u << shift;
        }
        ++shift;
    }
    const uint32_t rest = width > height ? x / mask : y / mask;
    return result | (rest << shift);
}

void pvrtcInterpolateColours(const int topLeft[4], const int topRight[4], const int bottomLeft[4],
                             const int bottomRight[4], int fx, int fy, int blockWidth, int out[4]) {
    const int total = blockWidth * 4;
    for (int ch = 0; ch < 4; ++ch) {
        const int top = topLeft[ch] * (blockWidth - fx) + topRight[ch] * fx;
        const int bottom = bottomLeft[ch] * (blockWidth - fx) + bottomRight[ch] * fx;
        const int value = top * (4 - fy) + bottom * fy;
        out[ch] = (value + total / 2) / total;
    }
}

int decodePVRTC(const uint8_t* data, int width, int height, uint8_t* output, bool twoBitMode) {
    if (height < 1 || width < 1) {
        return 0;
    }
    const int blockWidth = twoBitMode ? 8 : 4;
    const int blocksX = std::max(width / blockWidth, 2);
    const int blocksY = std::max(height / 4, 2);
    auto blockAt = [&](int bx, int by) {
        bx = (bx % blocksX + blocksX) % blocksX;
        by = (by % blocksY + blocksY) % blocksY;
        // Twiddling is defined for power-of-two grids; any other grid keeps
        // its reads inside the data.
        const uint32_t index =
            pvrtcTwiddleIndex(uint32_t(bx), uint32_t(by), uint32_t(blocksX), uint32_t(blocksY)) %
            uint32_t(blocksX * blocksY);
        return unpackBlock(data + int64_t(index) * 8);
    };

    // Each block's colours sit at the centre of the block; a pixel blends the
    // four blocks around it. The four are unpacked again only when the pixel
    // moves into another neighbourhood.
    int cachedX = INT32_MIN, cachedY = INT32_MIN;
    BlockColours corners[4] = {};
    for (int y = 0; y < height; ++y) {
        const int ry = y - 2;
        const int by = ry >= 0 ? ry / 4 : -1;
        const int fy = ry - by * 4;
        for (int x = 0; x < width; ++x) {
            const int rx = x - blockWidth / 2;
            const int bx = rx >= 0 ? rx / blockWidth : -1;
            const int fx = rx - bx * blockWidth;
            if (bx != cachedX || by != cachedY) {
                corners[0] = blockAt(bx, by);
                corners[1] = blockAt(bx + 1, by);
                corners[2] = blockAt(bx, by + 1);
                corners[3] = blockAt(bx + 1, by + 1);
                cachedX = bx;
                cachedY = by;
            }
            int low[4], high[4];
            pvrtcInterpolateColours(corners[0].low, corners[1].low, corners[2].low, corners[3].low, fx, fy,
                                    blockWidth, low);
            pvrtcInterpolateColours(corners[0].high, corners[1].high, corners[2].high, corners[3].high, fx,
                                    fy, blockWidth, high);

            // The modulation comes from the block the pixel lies in.
            const int ownX = x / blockWidth, ownY = y / 4;
            const BlockColours own = blockAt(ownX, ownY);
            bool transparent = false;
            const int weight = modulationWeight(own, x % blockWidth, y % 4, twoBitMode, &transparent);
            uint8_t* p = output + (int64_t(y) * width + x) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                p[ch] = uint8_t((low[ch] * (8 - weight) + high[ch] * weight + 4) / 8);
            }
            if (transparent) {
                p[3] = 0;
            }
        }
    }
    return width * height / 2;
}

int64_t pvrtcLevelLength(int width, int height, bool twoBitMode) {
    const int blockWidth = twoBitMode ? 8 : 4;
    return int64_t(std::max(width / blockWidth, 2)) * std::max(height / 4, 2) * 8;
}

} // namespace lark
