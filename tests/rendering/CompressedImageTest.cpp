// Compressed-texture containers (PVR, PKM, DDS, KTX) and TGA files through
// lark::Image: levels, formats, software decoding, and upload.
#include "GLFixture.h"
#include "ImageFixtures.h"
#include "TextureDrawRig.h"
#include "core/Configuration.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "support/AddedGLExtensions.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::Texture2D;
using PF = lark::PixelFormat;
using Pixel = std::array<int, 4>;
namespace fx = lark::test::fixtures;

// Loads a fixture's bytes and hands them to initFromEncodedData, which picks the container from
// the data. The bool it returns is what the tests assert on.
bool decodeFile(Image& image, const std::string& name) {
    const auto bytes = fx::readImage(name);
    return image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
}

// Returns the channel values at (x, y) of a mip level. The row width halves at each level but
// never goes below 1; for example an 8-wide image is 8 >> 3 = 1 wide at level 3. Channels past
// `channels` come back as -1, so RGB and L8 images compare against a Pixel with -1 in the unused
// slots.
Pixel pixelOf(const Image& image, int x, int y, int channels = 4, int level = 0) {
    const int width = std::max(image.getWidth() >> level, 1);
    const unsigned char* p = image.getMipmaps()[level].data;
    // An image with no mipmap list keeps its pixels in getData(), so the pointer is taken from
    // there instead.
    if (image.getNumberOfMipmaps() == 0) {
        p = image.getData();
    }
    // Rows are tightly packed. For example, pixel (1, 2) of an 8-wide RGBA level starts at (2 * 8
    // + 1) * 4 = 68 bytes in.
    p += (y * width + x) * channels;
    return {p[0], channels > 1 ? p[1] : -1, channels > 2 ? p[2] : -1, channels > 3 ? p[3] : -1};
}

// Quadrants of the 8 x 8 fixtures: top left, top right, bottom left, bottom right.
Pixel quadrantPixel(const Image& image, int q, int channels = 4) {
    // Takes one pixel inside each 4 x 4 quadrant, away from its edges. For example q = 3 gives (4
    // + 1, 4 + 2) = (5, 6).
    return pixelOf(image, (q % 2) * 4 + 1, (q / 2) * 4 + 2, channels);
}

// The configuration singleton is dropped before and after each test. Capabilities read by the GL
// tests below therefore cannot keep a file compressed here.
class CompressedImage : public ::testing::Test {
protected:
    // Outside a GL context the configuration reports no GPU support at all.
    void SetUp() override { lark::Configuration::destroyInstance(); }
    void TearDown() override { lark::Configuration::destroyInstance(); }
};

// With no GPU support, DXT1 decodes every level to RGBA8888. Each level is side * side * 4 bytes,
// and getDataLength is their sum: (64 + 16 + 4 + 1) * 4 = 340.
TEST_F(CompressedImage, DdsLevelsDecodeToRgba) {
    Image image;
    ASSERT_TRUE(decodeFile(image, "compressed/dxt1_quadrants.dds"));
    EXPECT_EQ(image.getFileType(), Image::FileType::S3TC);
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    ASSERT_EQ(image.getNumberOfMipmaps(), 4);
    const int sizes[4] = {8, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(image.getMipmaps()[i].length, sizes[i] * sizes[i] * 4) << i;
    }
    EXPECT_EQ(image.getDataLength(), (64 + 16 + 4 + 1) * 4);
    EXPECT_EQ(quadrantPixel(image, 0), (Pixel{248, 0, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 1), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 2), (Pixel{0, 0, 248, 255}));
    EXPECT_EQ(quadrantPixel(image, 3), (Pixel{248, 255, 248, 255}));

    Image alpha;
    ASSERT_TRUE(decodeFile(alpha, "compressed/dxt5_alpha.dds"));
    EXPECT_TRUE(alpha.hasPremultipliedAlpha());
    // Alpha of each quadrant in the DXT5 fixture. The decoded image still reports premultiplied
    // alpha.
    const int alphas[4] = {255, 0, 36, 218};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(quadrantPixel(alpha, q)[3], alphas[q]) << q;
    }
}

// Sides that are not multiples of 4 still give exactly width * height * 4 bytes, and every pixel
// takes its block's colour.
TEST_F(CompressedImage, BlocksCutByThePicturesEdgeAreDecoded) {
    const Pixel white{248, 255, 248, 255}, green{0, 255, 0, 255}, red{248, 0, 0, 255};
    struct Case {
        const char* file;
        int level;
        // The colour of the block at (x / 4, y / 4), two blocks a row at most.
        std::vector<Pixel> blocks;
    };
    const Case cases[] = {
        // Levels 2 x 2 and 1 x 1 of the DXT1 chain are one cut block of white each.
        {"compressed/dxt1_quadrants.dds", 2, {white}},
        {"compressed/dxt1_quadrants.dds", 3, {white}},
        // 6 x 8: the second block of each row is cut to two columns.
        {"compressed/dxt1_6x8.dds", 0, {green, red, green, red}},
        // ATC 6 x 6: blocks cut on the right and at the bottom.
        {"compressed/atc_rgb_6x6.ktx", 0, {{248, 4, 0, 255}, {128, 255, 0, 255}, {0, 0, 248, 255}, white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " level " + std::to_string(c.level));
        Image image;
        ASSERT_TRUE(decodeFile(image, c.file));
        ASSERT_GT(image.getNumberOfMipmaps(), c.level);
        const int width = std::max(image.getWidth() >> c.level, 1);
        const int height = std::max(image.getHeight() >> c.level, 1);
        ASSERT_EQ(image.getMipmaps()[c.level].length, width * height * 4);
        // Block index = (y / 4) * blocksAcross + x / 4. For the 6 x 8 image blocksAcross = (6 + 3)
        // / 4 = 2, so pixel (5, 7) reads block 1 * 2 + 1 = 3.
        const int blocksAcross = (width + 3) / 4;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(pixelOf(image, x, y, 4, c.level), c.blocks[size_t((y / 4) * blocksAcross + x / 4)])
                    << x << ", " << y;
            }
        }
    }
}

// Uncompressed DDS data is expanded to RGBA8888 through its channel masks. The formats without
// alpha get 255, luminance is copied into all three colour channels, and the alpha-only file
// leaves RGB at 0.
TEST_F(CompressedImage, UncompressedDdsIsReadThroughItsMasks) {
    struct Case {
        const char* file;
        // Pixels (0, 0), (2, 1) and (0, 1) of the 3 x 2 top level.
        Pixel pixels[3];
    };
    const Case cases[] = {
        {"compressed/masked_argb8888.dds", {{46, 61, 76, 31}, {82, 195, 148, 49}, {78, 189, 140, 47}}},
        {"compressed/masked_bgr888.dds", {{76, 61, 46, 255}, {148, 195, 82, 255}, {140, 189, 78, 255}}},
        {"compressed/masked_a1r5g5b5.dds", {{123, 82, 99, 0}, {132, 230, 165, 255}, {123, 99, 99, 255}}},
        {"compressed/masked_r5g6b5.dds", {{58, 170, 99, 255}, {197, 113, 165, 255}, {189, 178, 99, 255}}},
        {"compressed/masked_l8a8.dds", {{76, 76, 76, 61}, {148, 148, 148, 195}, {140, 140, 140, 189}}},
        {"compressed/masked_a8.dds", {{0, 0, 0, 76}, {0, 0, 0, 148}, {0, 0, 0, 140}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        ASSERT_TRUE(decodeFile(image, c.file));
        EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
        EXPECT_EQ(image.getWidth(), 3);
        EXPECT_EQ(image.getHeight(), 2);
        EXPECT_EQ(pixelOf(image, 0, 0), c.pixels[0]);
        EXPECT_EQ(pixelOf(image, 2, 1), c.pixels[1]);
        EXPECT_EQ(pixelOf(image, 0, 1), c.pixels[2]);
    }
    // The levels below the first follow, each its own size.
    Image levels;
    ASSERT_TRUE(decodeFile(levels, "compressed/masked_argb8888.dds"));
    // After the 3 x 2 level comes a 1 x 1 level of 4 bytes.
    ASSERT_EQ(levels.getNumberOfMipmaps(), 2);
    EXPECT_EQ(levels.getMipmaps()[1].length, 4);
    EXPECT_EQ(pixelOf(levels, 0, 0, 4, 1), (Pixel{101, 61, 76, 31}));
}

TEST_F(CompressedImage, KtxAtcLevels) {
    Image image;
    ASSERT_TRUE(decodeFile(image, "compressed/atc_rgb_quadrants.ktx"));
    // ATC goes the same way as S3TC: it is decoded to RGBA8888 in software.
    EXPECT_EQ(image.getFileType(), Image::FileType::ATITC);
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    ASSERT_EQ(image.getNumberOfMipmaps(), 1);
    EXPECT_EQ(quadrantPixel(image, 0), (Pixel{248, 4, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 1), (Pixel{128, 255, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 2), (Pixel{0, 0, 248, 255}));

    // A level count of 0 stands for the one level the file holds.
    Image countZero;
    ASSERT_TRUE(decodeFile(countZero, "compressed/atc_count_zero.ktx"));
    ASSERT_EQ(countZero.getNumberOfMipmaps(), 1);
    // Only one 8 x 8 level's worth of bytes: 8 * 8 * 4 = 256.
    EXPECT_EQ(countZero.getDataLength(), 8 * 8 * 4);
    EXPECT_EQ(quadrantPixel(countZero, 1), (Pixel{128, 255, 0, 255}));
}

// ETC1 decodes to three-channel RGB888, so the pixel reads pass 3 channels and the data is 8 * 8 *
// 3 = 192 bytes.
TEST_F(CompressedImage, PkmDecodesToRgb) {
    Image image;
    ASSERT_TRUE(decodeFile(image, "compressed/etc1_quadrants.pkm"));
    EXPECT_EQ(image.getFileType(), Image::FileType::ETC);
    EXPECT_EQ(image.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(image.getDataLength(), 8 * 8 * 3);
    EXPECT_EQ(quadrantPixel(image, 0, 3), (Pixel{255, 2, 2, -1}));
    EXPECT_EQ(quadrantPixel(image, 3, 3), (Pixel{138, 138, 138, -1}));

    // The image size, not the padded one.
    Image odd;
    // A 5 x 5 picture spans 2 x 2 blocks, but only its own 5 * 5 * 3 = 75 bytes are kept.
    ASSERT_TRUE(decodeFile(odd, "compressed/etc1_5x5.pkm"));
    EXPECT_EQ(odd.getWidth(), 5);
    EXPECT_EQ(odd.getHeight(), 5);
    EXPECT_EQ(odd.getDataLength(), 5 * 5 * 3);
    EXPECT_EQ(pixelOf(odd, 4, 4, 3), (Pixel{138, 138, 138, -1}));
}

// The uncompressed v2 levels are kept as they are. Their first bytes are 10, 20, 30 and 40, so
// each level is shown to hold its own data. v2 files report no premultiplied alpha unless the
// static setting is on.
TEST_F(CompressedImage, PvrVersion2RawAndPvrtcLevels) {
    Image raw;
    ASSERT_TRUE(decodeFile(raw, "compressed/rgba8888_levels.pvr"));
    EXPECT_EQ(raw.getFileType(), Image::FileType::PVR);
    EXPECT_EQ(raw.getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(raw.hasPremultipliedAlpha());
    ASSERT_EQ(raw.getNumberOfMipmaps(), 4);
    const int lengths[4] = {256, 64, 16, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw.getMipmaps()[i].length, lengths[i]) << i;
        EXPECT_EQ(raw.getMipmaps()[i].data[0], 10 * (i + 1)) << i;
    }

    // No PVRTC on this GPU: every level decoded to RGBA8888, unpacked.
    Image pvrtc;
    ASSERT_TRUE(decodeFile(pvrtc, "compressed/pvrtc4_blocks.pvr"));
    EXPECT_EQ(pvrtc.getRenderFormat(), PF::RGBA8888);
    ASSERT_GE(pvrtc.getNumberOfMipmaps(), 1);
    EXPECT_EQ(pvrtc.getMipmaps()[0].length, 8 * 8 * 4);
    // getData is the first level's buffer, not a separate copy.
    EXPECT_EQ(pvrtc.getData(), pvrtc.getMipmaps()[0].data);
    // At a block's centre the block's own low colour shows, unblended.
    EXPECT_EQ(pixelOf(pvrtc, 2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 2, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 6, 2), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 6, 6), (Pixel{255, 255, 255, 255}));
    // Between two blocks the colours blend.
    const Pixel between = pixelOf(pvrtc, 4, 2);
    // Only a lower bound: between the red and blue blocks, both red and blue show above 60.
    EXPECT_GT(between[0], 60);
    EXPECT_GT(between[2], 60);

    Image high;
    ASSERT_TRUE(decodeFile(high, "compressed/pvrtc4_high.pvr"));
    EXPECT_EQ(pixelOf(high, 3, 5), (Pixel{255, 255, 0, 255}));
}

TEST_F(CompressedImage, PvrVersion2PremultipliedSetting) {
    // The setting is static and process-wide. It is switched back off before ASSERT_TRUE, which
    // would return early and leave it on for later tests.
    Image::setPVRv2AlphaPremultiplied(true);
    Image image;
    const bool ok = decodeFile(image, "compressed/rgba8888_levels.pvr");
    Image::setPVRv2AlphaPremultiplied(false);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
}

// PVR v3 ETC1 levels of 8, 4 and 2 decode to RGB, each in its own colour. Each is checked at its
// bottom-right pixel.
TEST_F(CompressedImage, PvrVersion3EtcLevelsAndRaw) {
    Image etc;
    ASSERT_TRUE(decodeFile(etc, "compressed/etc1_levels_v3.pvr"));
    EXPECT_EQ(etc.getRenderFormat(), PF::RGB888);
    ASSERT_EQ(etc.getNumberOfMipmaps(), 3);
    const int sizes[3] = {8, 4, 2};
    const Pixel colours[3] = {{255, 2, 2, -1}, {2, 255, 2, -1}, {2, 2, 255, -1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(etc.getMipmaps()[i].length, sizes[i] * sizes[i] * 3);
        EXPECT_EQ(pixelOf(etc, sizes[i] - 1, sizes[i] - 1, 3, i), colours[i]);
    }
    // Flags 0 keep the premultiplied flag of a new image.
    EXPECT_TRUE(etc.hasPremultipliedAlpha());

    Image raw;
    ASSERT_TRUE(decodeFile(raw, "compressed/rgba8888_v3.pvr"));
    EXPECT_EQ(raw.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(pixelOf(raw, 1, 1), (Pixel{1, 2, 3, 4}));
}

TEST_F(CompressedImage, PvrLevelsTakeTheLengthsTheFormatGivesThem) {
    const Pixel etc[4] = {{255, 2, 2, -1}, {2, 255, 2, -1}, {2, 2, 255, -1}, {138, 138, 138, -1}};
    // ETC1 levels of whole blocks, rounded up: 8 x 8 down to 1 x 1 in 4, 1, 1 and 1 blocks.
    Image chain;
    ASSERT_TRUE(decodeFile(chain, "compressed/etc1_full_chain_v3.pvr"));
    ASSERT_EQ(chain.getNumberOfMipmaps(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // side = 8 >> i runs 8, 4, 2, 1.
        const int side = 8 >> i;
        EXPECT_EQ(chain.getMipmaps()[i].length, side * side * 3);
        EXPECT_EQ(pixelOf(chain, side - 1, side - 1, 3, i), etc[i]);
    }

    // ETC1 10 x 7: three blocks a row, two rows, the last ones cut.
    Image cut;
    ASSERT_TRUE(decodeFile(cut, "compressed/etc1_10x7_v3.pvr"));
    EXPECT_EQ(cut.getWidth(), 10);
    EXPECT_EQ(cut.getDataLength(), 10 * 7 * 3);
    // In 10 x 7 the pixels (9, 0), (9, 6) and (0, 6) fall in blocks (2, 0), (2, 1) and (0, 1), so
    // each reads its own block's colour.
    EXPECT_EQ(pixelOf(cut, 9, 0, 3), etc[2]);
    EXPECT_EQ(pixelOf(cut, 9, 6, 3), etc[3]);
    EXPECT_EQ(pixelOf(cut, 0, 6, 3), etc[1]);

    // Uncompressed levels of their own pixels down to 1 x 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    Image raw;
    ASSERT_TRUE(decodeFile(raw, "compressed/rgba8888_8x2_levels_v3.pvr"));
    ASSERT_EQ(raw.getNumberOfMipmaps(), 4);
    // The height stops at 1 rather than 0: 8 * 2 * 4 = 64, then 4 * 1 * 4 = 16, 2 * 1 * 4 = 8 and
    // 1 * 1 * 4 = 4. The last byte of each level holds 10 * (i + 1), so each level ends where the
    // next one begins.
    const int lengths[4] = {64, 16, 8, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw.getMipmaps()[i].length, lengths[i]) << i;
        EXPECT_EQ(raw.getMipmaps()[i].data[lengths[i] - 1], 10 * (i + 1)) << i;
    }
}

// Every file is 3 x 2 and kept uncompressed with no premultiplied alpha. The first pixel in memory
// differs between the default-origin file and the top-left-origin file of the same depth.
TEST_F(CompressedImage, TgaFiles) {
    struct Case {
        const char* file;
        PF format;
        int channels;
        Pixel first; // the first pixel in memory
    };
    const Case cases[] = {
        {"compressed/true_colour_24.tga", PF::RGB888, 3, {200, 100, 0, -1}},
        {"compressed/true_colour_24_top_left.tga", PF::RGB888, 3, {203, 103, 30, -1}},
        {"compressed/grey_8.tga", PF::L8, 1, {50, -1, -1, -1}},
        {"compressed/run_length_32.tga", PF::RGBA8888, 4, {3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        ASSERT_TRUE(decodeFile(image, c.file));
        EXPECT_EQ(image.getFileType(), Image::FileType::TGA);
        EXPECT_EQ(image.getRenderFormat(), c.format);
        EXPECT_FALSE(image.hasPremultipliedAlpha());
        EXPECT_EQ(image.getWidth(), 3);
        EXPECT_EQ(image.getHeight(), 2);
        EXPECT_EQ(image.getDataLength(), 3 * 2 * c.channels);
        EXPECT_EQ(pixelOf(image, 0, 0, c.channels), c.first);
    }
}

// Every file here must make the decode return false and leave the Image empty: no data, length 0
// and no mipmaps.
TEST_F(CompressedImage, LyingFilesFailCleanly) {
    const char* files[] = {
        "hostile/tga_one_byte_short.tga",
        "hostile/tga_huge.tga",
        "hostile/dds_level_past_end.dds",
        "hostile/dds_huge.dds",
        "hostile/ktx_level_past_end.ktx",
        "hostile/ktx_key_value_past_end.ktx",
        "hostile/pkm_blocks_missing.pkm",
        "hostile/pvr_declared_length_short.pvr",
        "hostile/pvrtc_too_short.pvr",
        "hostile/pvr_v3_metadata_past_end.pvr",
        "hostile/pvr_v3_too_many_levels.pvr",
        "hostile/tga_run_length_depth_255.tga",
        "hostile/tga_run_length_one_packet.tga",
        // Kinds of data the engine does not take, refused rather than shown wrong.
        "hostile/dds_dx10_header.dds",
        "hostile/dds_no_pixel_format.dds",
        "hostile/dds_mask_wider_than_pixel.dds",
        "hostile/dds_volume.dds",
        "hostile/ktx_cube_map.ktx",
        "hostile/pvr_v3_cube_map.pvr",
        "hostile/pvr_v2_twiddled_rgba.pvr",
        "hostile/pvr_v2_cut_after_a_level.pvr",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Image image;
        EXPECT_FALSE(decodeFile(image, file));
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getDataLength(), 0);
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    }
    // A cut run-length stream lost pixels: refused.
    Image cut;
    // Only the result is checked for the cut run-length file.
    EXPECT_FALSE(decodeFile(cut, "hostile/tga_run_length_cut.tga"));
}

class CompressedImageGL : public lark::test::GLFixture {};

TEST_F(CompressedImageGL, DecodedLevelsUploadAndDraw) {
    // Capabilities are read inside the fixture's context before decoding, because the decoder
    // consults them.
    lark::Configuration::getInstance()->readGpuCapabilities();
    Image* image = new Image();
    ASSERT_TRUE(decodeFile(*image, "compressed/dxt1_quadrants.dds"));
    Texture2D* texture = new Texture2D();
    // Nearest filtering is set before the upload, so each 4 x 4 quadrant keeps its edges sharp
    // when read back.
    texture->setNearestFiltering();
    ASSERT_TRUE(texture->initFromImage(image));
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA8888);

    lark::test::TextureDrawRig rig(8, 8);
    ASSERT_EQ(rig.error(), "");
    const auto drawn = rig.draw(texture->getName(), 0, 0, 8, 8);
    // Image row 0 (the top) lands on GL row 0.
    const lark::test::Rgba expected[4] = {
        {248, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 248, 255}, {248, 255, 248, 255}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_TRUE(
            lark::test::regionNear(drawn, (q % 2) * 4, (q / 2) * 4, 4, 4, expected[q], 1, "dds_quadrants"))
            << q;
    }
    // Both objects are reference counted and were made with new, so they are given up with
    // release.
    texture->release();
    image->release();
}

TEST_F(CompressedImageGL, PvrtcStaysCompressedOnlyWhereTheGpuTakesIt) {
    {
        // While this object lives, the context also reports the PVRTC extension, so after
        // re-reading capabilities the file stays compressed. One 8 x 8 level is 2 * 2 blocks of 8
        // bytes, 32 bytes in all.
        lark::test::AddedGLExtensions pvrtc("GL_IMG_texture_compression_pvrtc");
        lark::Configuration::getInstance()->readGpuCapabilities();
        ASSERT_TRUE(lark::Configuration::getInstance()->supportsPVRTC());
        Image image;
        ASSERT_TRUE(decodeFile(image, "compressed/pvrtc4_blocks.pvr"));
        EXPECT_EQ(image.getRenderFormat(), PF::PVRTC4A);
        EXPECT_TRUE(image.isCompressed());
        ASSERT_EQ(image.getNumberOfMipmaps(), 1);
        EXPECT_EQ(image.getMipmaps()[0].length, 2 * 2 * 8);
    }
    // Capabilities are read again after the scope, so the decoder sees the context without the
    // added extension and falls back to RGBA8888.
    lark::Configuration::getInstance()->readGpuCapabilities();
    ASSERT_FALSE(lark::Configuration::getInstance()->supportsPVRTC());
    Image image;
    ASSERT_TRUE(decodeFile(image, "compressed/pvrtc4_blocks.pvr"));
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(image.isCompressed());

    // S3TC has no place in the texture format table: decoded even where the
    // GPU reports it.
    lark::test::AddedGLExtensions s3tc("GL_EXT_texture_compression_s3tc");
    lark::Configuration::getInstance()->readGpuCapabilities();
    Image dds;
    ASSERT_TRUE(decodeFile(dds, "compressed/dxt1_quadrants.dds"));
    EXPECT_EQ(dds.getRenderFormat(), PF::RGBA8888);
}

} // namespace
