// TGA files through lark::Image, built here from the format's description:
// the fields before the pixels, 16-bit pixels, run-length data cut short and
// the column order.
#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::PixelFormat;

struct Tga {
    int type = 2;
    int width = 2;
    int height = 2;
    int depth = 24;
    int descriptor = 0;
    std::string imageId;
    int mapEntries = 0; // a colour map of this many entries, of mapBits each
    int mapBits = 24;
    std::vector<unsigned char> pixels; // as stored
};

std::vector<unsigned char> bytesOf(const Tga& t) {
    std::vector<unsigned char> b(18, 0);
    b[0] = uint8_t(t.imageId.size());
    b[1] = t.mapEntries > 0 ? 1 : 0;
    b[2] = uint8_t(t.type);
    b[5] = uint8_t(t.mapEntries), b[6] = uint8_t(t.mapEntries >> 8);
    b[7] = uint8_t(t.mapEntries > 0 ? t.mapBits : 0);
    b[12] = uint8_t(t.width), b[13] = uint8_t(t.width >> 8);
    b[14] = uint8_t(t.height), b[15] = uint8_t(t.height >> 8);
    b[16] = uint8_t(t.depth);
    b[17] = uint8_t(t.descriptor);
    b.insert(b.end(), t.imageId.begin(), t.imageId.end());
    // The colour map's bytes look like pixels: read as pixels, they show.
    for (int i = 0; i < t.mapEntries * ((t.mapBits + 7) / 8); ++i) {
        b.push_back(uint8_t(0xE0 + i));
    }
    b.insert(b.end(), t.pixels.begin(), t.pixels.end());
    return b;
}

bool decode(Image& image, const std::vector<unsigned char>& bytes) {
    return image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
}

std::vector<int> dataOf(const Image& image) {
    return std::vector<int>(image.getData(), image.getData() + image.getDataLength());
}

// Stored BGR, rows bottom first: the picture has rows (1 2) over (3 4).
const std::vector<unsigned char> kBgr = {30, 20, 10, 60, 50, 40, 3, 2, 1, 6, 5, 4};
// The engine keeps them bottom first, as RGB.
const std::vector<int> kRgb = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6};

TEST(TgaImage, PixelsFollowTheImageIdAndColourMap) {
    struct Case {
        const char* name;
        Tga tga;
        std::vector<int> want;
    };
    Tga idOnly;
    idOnly.imageId = "an image ID";
    idOnly.pixels = kBgr;
    Tga mapOnly;
    mapOnly.mapEntries = 3;
    mapOnly.pixels = kBgr;
    Tga both;
    both.imageId = "id";
    both.mapEntries = 5;
    both.mapBits = 15; // two bytes an entry
    both.pixels = kBgr;
    Tga runs = both;
    runs.type = 10;
    runs.pixels = {0x83, 7, 8, 9}; // one packet: four pixels (9, 8, 7)
    Tga grey;
    grey.type = 3;
    grey.depth = 8;
    grey.imageId = "grey";
    grey.mapEntries = 2;
    grey.pixels = {1, 2, 3, 4};
    const Case cases[] = {
        {"image ID", idOnly, kRgb},
        {"colour map", mapOnly, kRgb},
        {"image ID and 16-bit colour map", both, kRgb},
        {"run-length after an image ID and a colour map", runs, {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7}},
        {"grey after an image ID and a colour map", grey, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(decode(image, bytesOf(c.tga)));
        EXPECT_EQ(image.getFileType(), Image::FileType::TGA);
        EXPECT_EQ(dataOf(image), c.want);
    }
}

// A1R5G5B5 words reach the texture as RGBA5551 words of the same colours.
// Without alpha bits in the descriptor the top bit is no alpha: opaque.
TEST(TgaImage, SixteenBitPixelsKeepTheirColours) {
    struct Case {
        const char* name;
        int descriptor;
        uint16_t stored;
        uint16_t want;
    };
    const Case cases[] = {
        {"opaque red, no alpha bits", 0x00, 0x7C00, 0xF801},
        {"red with the top bit set, no alpha bits", 0x00, 0xFC00, 0xF801},
        {"green, no alpha bits", 0x00, 0x03E0, 0x07C1},
        {"blue, no alpha bits", 0x00, 0x001F, 0x003F},
        {"opaque red, one alpha bit", 0x01, 0xFC00, 0xF801},
        {"transparent red, one alpha bit", 0x01, 0x7C00, 0xF800},
        {"white, one alpha bit", 0x01, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tga tga;
        tga.width = 1;
        tga.height = 1;
        tga.depth = 16;
        tga.descriptor = c.descriptor;
        tga.pixels = {uint8_t(c.stored), uint8_t(c.stored >> 8)};
        for (int type : {2, 10}) {
            SCOPED_TRACE(type);
            tga.type = type;
            if (type == 10) {
                tga.pixels.insert(tga.pixels.begin(), 0x00); // a raw packet of one pixel
            }
            Image image;
            ASSERT_TRUE(decode(image, bytesOf(tga)));
            EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA5551);
            ASSERT_EQ(image.getDataLength(), 2);
            uint16_t word = 0;
            std::memcpy(&word, image.getData(), 2);
            EXPECT_EQ(word, c.want);
        }
    }
}

// Run-length data that ends before the last pixel leaves part of the picture
// unknown: refused with a line, at every length short of the whole.
TEST(TgaImage, RunLengthDataCutShortIsRefused) {
    Tga tga;
    tga.type = 10;
    tga.width = 3;
    tga.height = 2;
    tga.depth = 32;
    tga.imageId = "cut";
    // A run of three pixels, then a raw packet of three.
    tga.pixels = {0x82, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<unsigned char> whole = bytesOf(tga);
    Image image;
    ASSERT_TRUE(decode(image, whole));
    EXPECT_EQ(dataOf(image), (std::vector<int>{3, 2, 1, 4, 3,  2,  1, 4,  3,  2,  1,  4,
                                               7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
    for (size_t length = 18; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(decode(image, std::vector<unsigned char>(whole.begin(), whole.begin() + long(length))));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("lark::Image: the data is too short"),
                  std::string::npos);
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// Rows stay bottom first whatever the origin; columns come out left to right
// whichever side the file starts its rows at.
TEST(TgaImage, RowsBottomFirstColumnsLeftToRight) {
    struct Case {
        const char* name;
        int descriptor;
        std::vector<unsigned char> stored;
    };
    // The picture: rows (1 2) over (3 4), each pixel's BGR (n, n, n).
    const Case cases[] = {
        {"bottom left", 0x00, {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}},
        {"top left", 0x20, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {"bottom right", 0x10, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},
        {"top right", 0x30, {2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tga tga;
        tga.descriptor = c.descriptor;
        tga.pixels = c.stored;
        Image image;
        ASSERT_TRUE(decode(image, bytesOf(tga)));
        EXPECT_EQ(dataOf(image), (std::vector<int>{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
    }
}

TEST(TgaImage, ColourMappedFilesAreRefusedByName) {
    for (int type : {1, 9}) {
        SCOPED_TRACE(type);
        Tga tga;
        tga.type = type;
        tga.depth = 8;
        tga.mapEntries = 4;
        tga.pixels = {0, 1, 2, 3, 0, 1, 2, 3};
        testing::internal::CaptureStdout();
        Image image;
        EXPECT_FALSE(decode(image, bytesOf(tga)));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("colour-mapped TGA"), std::string::npos);
    }
}

} // namespace
