/*
 * Checks Texture2D::convertToFormat against a table of exact byte results, and checks the format
 * descriptor map that Texture2D exposes. Each Conversion row gives a source format and its bytes,
 * a requested target, and the format and bytes the call must return. One parameterised test runs
 * every row through the converter and checks whether the output aliases the input or is a separate
 * buffer the caller frees. A second test compares the descriptor map with thirteen expected rows
 * and confirms that five other formats have no entry.
 */
#include "rendering/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using lark::Texture2D;
using PF = lark::Texture2D::PixelFormat;

// One table row. Its name also becomes the gtest case name, through the naming lambda at the end
// of the suite.
struct Conversion {
    const char* name;
    PF source;
    std::vector<uint8_t> input;
    PF target;
    // Differs from target only in the pass-through rows, where the converter has no route and
    // reports the source format instead.
    PF expectedFormat;
    std::vector<uint8_t> expected; // bytes as they are in memory (16-bit words little-endian)
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.name;
}

// Splits a packed 16-bit pixel into its low byte, then its high byte, so word(0xFC00) gives {0x00,
// 0xFC}.
std::vector<uint8_t> word(uint16_t w) {
    return {uint8_t(w & 0xFF), uint8_t(w >> 8)};
}

// Joins the per-pixel words into one expected byte vector, first pixel first.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class ConvertToFormat : public ::testing::TestWithParam<Conversion> {};

// Worked example for the 16-bit rows. (255, 128, 0) to RGB565 keeps 255>>3 = 31, 128>>2 = 32 and
// 0, packed as 31<<11 | 32<<5 = 0xFC00. To RGBA4444 the top four bits 15, 8, 0, 15 give 0xF80F. To
// RGBA5551 the alpha bit is the top bit of alpha, so 128 sets it and 100 or 127 leave it clear, as
// the LA88 rows show. Grey 200 to RGB565 keeps 25, 50, 25, which packs to 0xCE59.
TEST_P(ConvertToFormat, GivesTheExactPixels) {
    const Conversion& c = GetParam();
    // Starts null so the ASSERT_NE below catches a converter that never hands back a buffer.
    unsigned char* out = nullptr;
    int64_t outLength = -1;
    PF format = Texture2D::convertToFormat(c.input.data(), int64_t(c.input.size()), c.source, c.target, &out,
                                           &outLength);
    // The row checks the returned format, not the requested target.
    EXPECT_EQ(format, c.expectedFormat);
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> got(out, out + outLength);
    EXPECT_EQ(got, c.expected);
    // A returned format equal to the source marks a pass-through: the output must be the caller's
    // own bytes and must not be freed. Every real conversion hands back a separate buffer, which
    // the caller releases with std::free.
    if (format == c.source) {
        EXPECT_EQ(out, c.input.data()) << "pass-through must hand back the input itself";
    } else {
        EXPECT_NE(out, c.input.data());
        std::free(out);
    }
}

// Two pixels per case: the second one catches converters that mix up the
// pixel step or only convert the first pixel.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToFormat,
    ::testing::Values(
        // RGBA8888 (255, 128, 0, 255) and (16, 32, 64, 100).
        Conversion{"rgba_rgb",
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 100},
                   PF::RGB888,
                   PF::RGB888,
                   {255, 128, 0, 16, 32, 64}},
        Conversion{"rgba_565",
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 100},
                   PF::RGB565,
                   PF::RGB565,
                   concat({word(0xFC00), word(0x1108)})},
        Conversion{"rgba_a8", PF::RGBA8888, {255, 128, 0, 255, 16, 32, 64, 100}, PF::A8, PF::A8, {255, 100}},
        Conversion{"rgba_l8", PF::RGBA8888, {255, 128, 0, 255, 16, 32, 64, 100}, PF::L8, PF::L8, {151, 31}},
        Conversion{"rgba_la88",
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 100},
                   PF::LA88,
                   PF::LA88,
                   {151, 255, 31, 100}},
        Conversion{"rgba_4444",
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 100},
                   PF::RGBA4444,
                   PF::RGBA4444,
                   concat({word(0xF80F), word(0x1246)})},
        Conversion{"rgba_5551",
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 100},
                   PF::RGBA5551,
                   PF::RGBA5551,
                   concat({word(0xFC01), word(0x1110)})},
        // RGB888 (255, 128, 0) and (16, 32, 64).
        Conversion{"rgb_rgba",
                   PF::RGB888,
                   {255, 128, 0, 16, 32, 64},
                   PF::RGBA8888,
                   PF::RGBA8888,
                   {255, 128, 0, 255, 16, 32, 64, 255}},
        Conversion{"rgb_565",
                   PF::RGB888,
                   {255, 128, 0, 16, 32, 64},
                   PF::RGB565,
                   PF::RGB565,
                   concat({word(0xFC00), word(0x1108)})},
        Conversion{"rgb_l8", PF::RGB888, {255, 128, 0, 16, 32, 64}, PF::L8, PF::L8, {151, 31}},
        Conversion{
            "rgb_la88", PF::RGB888, {255, 128, 0, 16, 32, 64}, PF::LA88, PF::LA88, {151, 255, 31, 255}},
        Conversion{"rgb_4444",
                   PF::RGB888,
                   {255, 128, 0, 16, 32, 64},
                   PF::RGBA4444,
                   PF::RGBA4444,
                   concat({word(0xF80F), word(0x124F)})},
        Conversion{"rgb_5551",
                   PF::RGB888,
                   {255, 128, 0, 16, 32, 64},
                   PF::RGBA5551,
                   PF::RGBA5551,
                   concat({word(0xFC01), word(0x1111)})},
        // L8 200 and 7.
        Conversion{
            "l8_rgba", PF::L8, {200, 7}, PF::RGBA8888, PF::RGBA8888, {200, 200, 200, 255, 7, 7, 7, 255}},
        Conversion{"l8_rgb", PF::L8, {200, 7}, PF::RGB888, PF::RGB888, {200, 200, 200, 7, 7, 7}},
        Conversion{"l8_565", PF::L8, {200, 7}, PF::RGB565, PF::RGB565, concat({word(0xCE59), word(0x0020)})},
        Conversion{"l8_la88", PF::L8, {200, 7}, PF::LA88, PF::LA88, {200, 255, 7, 255}},
        Conversion{
            "l8_4444", PF::L8, {200, 7}, PF::RGBA4444, PF::RGBA4444, concat({word(0xCCCF), word(0x000F)})},
        Conversion{
            "l8_5551", PF::L8, {200, 7}, PF::RGBA5551, PF::RGBA5551, concat({word(0xCE73), word(0x0001)})},
        // LA88 (200, 128) and (7, 127).
        Conversion{"la88_rgba",
                   PF::LA88,
                   {200, 128, 7, 127},
                   PF::RGBA8888,
                   PF::RGBA8888,
                   {200, 200, 200, 128, 7, 7, 7, 127}},
        Conversion{
            "la88_rgb", PF::LA88, {200, 128, 7, 127}, PF::RGB888, PF::RGB888, {200, 200, 200, 7, 7, 7}},
        Conversion{"la88_565",
                   PF::LA88,
                   {200, 128, 7, 127},
                   PF::RGB565,
                   PF::RGB565,
                   concat({word(0xCE59), word(0x0020)})},
        Conversion{"la88_a8", PF::LA88, {200, 128, 7, 127}, PF::A8, PF::A8, {128, 127}},
        Conversion{"la88_l8", PF::LA88, {200, 128, 7, 127}, PF::L8, PF::L8, {200, 7}},
        Conversion{"la88_4444",
                   PF::LA88,
                   {200, 128, 7, 127},
                   PF::RGBA4444,
                   PF::RGBA4444,
                   concat({word(0xCCC8), word(0x0007)})},
        Conversion{"la88_5551",
                   PF::LA88,
                   {200, 128, 7, 127},
                   PF::RGBA5551,
                   PF::RGBA5551,
                   concat({word(0xCE73), word(0x0000)})},
        // Targets a converter does not make: the input comes back with its own format.
        Conversion{"rgb_a8_passes", PF::RGB888, {255, 128, 0}, PF::A8, PF::RGB888, {255, 128, 0}},
        Conversion{"l8_a8_passes", PF::L8, {200}, PF::A8, PF::L8, {200}},
        Conversion{"rgba_bgra_passes", PF::RGBA8888, {1, 2, 3, 4}, PF::BGRA8888, PF::RGBA8888, {1, 2, 3, 4}},
        Conversion{"la88_pvrtc_passes", PF::LA88, {1, 2}, PF::PVRTC4A, PF::LA88, {1, 2}},
        Conversion{
            "rgba_automatic_passes", PF::RGBA8888, {1, 2, 3, 4}, PF::AUTOMATIC, PF::RGBA8888, {1, 2, 3, 4}},
        Conversion{"same_format_passes", PF::RGB888, {1, 2, 3}, PF::RGB888, PF::RGB888, {1, 2, 3}},
        // Sources without a converter pass through whatever the target.
        Conversion{"565_source_passes", PF::RGB565, {0x00, 0xFC}, PF::RGBA8888, PF::RGB565, {0x00, 0xFC}},
        Conversion{"a8_source_passes", PF::A8, {9}, PF::RGBA8888, PF::A8, {9}},
        // Only complete source pixels are converted.
        Conversion{"partial_pixel_dropped", PF::RGBA8888, {255, 128, 0, 255, 1, 2}, PF::A8, PF::A8, {255}}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// Each expected row holds raw GL enum values for internal format, format and type, plus the bits
// per pixel and the compressed and alpha flags. The four PVRTC rows have none for format and type
// and only 4 or 2 bits per pixel.
TEST(PixelFormatTable, HoldsTheThirteenUploadableFormats) {
    struct Row {
        PF format;
        uint32_t internalFormat, format_, type;
        int bits;
        bool compressed, alpha;
    };
    // All bits set marks a field that the compressed rows leave without a value.
    const uint32_t none = 0xFFFFFFFFu;
    const Row rows[] = {
        {PF::BGRA8888, 0x80E1, 0x80E1, 0x1401, 32, false, true},
        {PF::RGBA8888, 0x1908, 0x1908, 0x1401, 32, false, true},
        {PF::RGB888, 0x1907, 0x1907, 0x1401, 24, false, false},
        {PF::RGB565, 0x1907, 0x1907, 0x8363, 16, false, false},
        {PF::A8, 0x1906, 0x1906, 0x1401, 8, false, false},
        {PF::L8, 0x1909, 0x1909, 0x1401, 8, false, false},
        {PF::LA88, 0x190A, 0x190A, 0x1401, 16, false, true},
        {PF::RGBA4444, 0x1908, 0x1908, 0x8033, 16, false, true},
        {PF::RGBA5551, 0x1908, 0x1908, 0x8034, 16, false, true},
        {PF::PVRTC4, 0x8C00, none, none, 4, true, false},
        {PF::PVRTC4A, 0x8C02, none, none, 4, true, true},
        {PF::PVRTC2, 0x8C01, none, none, 2, true, false},
        {PF::PVRTC2A, 0x8C03, none, none, 2, true, true},
    };
    const auto& table = Texture2D::getFormatDescriptors();
    // The size check plus one successful lookup per row pins the map to exactly these thirteen
    // keys.
    EXPECT_EQ(table.size(), 13u);
    for (const Row& row : rows) {
        // Tags any failure with the enum's integer value, so the failing row can be found.
        SCOPED_TRACE(int(row.format));
        auto it = table.find(row.format);
        ASSERT_NE(it, table.end());
        EXPECT_EQ(it->second.internalFormat, row.internalFormat);
        EXPECT_EQ(it->second.format, row.format_);
        EXPECT_EQ(it->second.type, row.type);
        EXPECT_EQ(it->second.bitsPerPixel, row.bits);
        EXPECT_EQ(it->second.compressed, row.compressed);
        EXPECT_EQ(it->second.alpha, row.alpha);
    }
    // Enum values that must have no descriptor, including the AUTOMATIC and UNSET markers.
    for (PF outside : {PF::AUTOMATIC, PF::UNSET, PF::ETC, PF::S3TC_DXT1, PF::ATC_INTERPOLATED_ALPHA}) {
        EXPECT_EQ(table.count(outside), 0u) << int(outside);
    }
}

} // namespace
