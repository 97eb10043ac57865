#pragma once

// The pixel values of the files that scripts/make-image-fixtures.py writes
// into tests/data/images/, and helpers to read them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lark::test::fixtures {

// Lossless fixtures are 7 x 5 pixels.
constexpr int W = 7, H = 5;

inline std::array<int, 3> rgb(int x, int y) {
    return {30 * x + 15, 45 * y + 20, 250 - 25 * x - 20 * y};
}
inline int alpha(int x, int y) {
    return std::min(255, 40 * x + 55 * y);
}
inline int gray(int x, int y) {
    return 10 + 30 * x + 8 * y;
}

// Palette fixtures: entry (x + y) % 4.
constexpr std::array<std::array<int, 3>, 4> kPalette = {
    {{200, 100, 50}, {10, 20, 30}, {255, 255, 255}, {0, 128, 255}}};
constexpr std::array<int, 4> kPaletteAlpha = {128, 255, 0, 64};

// Lossy fixtures are 32 x 32 pixels in four flat 16 x 16 quadrants:
// top left, top right, bottom left, bottom right.
constexpr int LW = 32, LH = 32;
constexpr std::array<std::array<int, 3>, 4> kQuadrantRgb = {
    {{220, 40, 40}, {40, 200, 60}, {50, 60, 210}, {230, 230, 230}}};
constexpr std::array<int, 4> kQuadrantAlpha = {255, 128, 64, 255};
constexpr std::array<int, 4> kQuadrantGray = {30, 100, 170, 240};
inline int quadrant(int x, int y) {
    return (x >= LW / 2 ? 1 : 0) + (y >= LH / 2 ? 2 : 0);
}

// The key of the enciphered LKZ fixture.
constexpr std::array<uint32_t, 4> kLkzKey = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

inline int premultiply(int c, int a) {
    return (c * (a + 1)) >> 8;
}

inline std::string imagePath(const std::string& name) {
    return std::string(LARK_TEST_DATA_DIR) + "/images/" + name;
}

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<unsigned char> readImage(const std::string& name) {
    return readFile(imagePath(name));
}

} // namespace lark::test::fixtures
