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

bool decodeFile(Image& image, const std::string& name) {
    const auto bytes = fx::readImage(name);
    return image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
}

Pixel pixelOf(const Image& image, int x, int y, int channels = 4, int level = 0) {
    const int width = std::max(image.getWidth() >> level, 1);
    const unsigned char* p = image.getMipmaps()[level].data;
    if (image.getNumberOfMipmaps() == 0) {
        p = image.getData();
    }
    p += (y * width + x) * channels;
    return {p[0], channels > 1 ? p[1] : -1, channels > 2 ? p[2] : -1, channels > 3 ? p[3] : -1};
}

// Quadrants of the 8 x 8 fixtures: top left, top right, bottom left, bottom right.
Pixel quadrantPixel(const Image& image, int q, int channels = 4) {
    return pixelOf(image, (q % 2) * 4 + 1, (q / 2) * 4 + 2, channels);
}

class CompressedImage : public ::testing::Test {
protected:
    // Outside a GL context the configuration reports no GPU support at all.
    void SetUp() override { lark::Configuration::destroyInstance(); }
    void TearDown() override { lark::Configuration::destroyInstance(); }
};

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
    // Level 1 is one whole block of white; levels below 4 pixels are not whole
    // blocks and stay transparent black.
    EXPECT_EQ(pixelOf(image, 3, 3, 4, 1), (Pixel{248, 255, 248, 255}));
    EXPECT_EQ(pixelOf(image, 1, 1, 4, 2), (Pixel{0, 0, 0, 0}));

    Image alpha;
    ASSERT_TRUE(decodeFile(alpha, "compressed/dxt5_alpha.dds"));
    EXPECT_TRUE(alpha.hasPremultipliedAlpha());
    const int alphas[4] = {255, 0, 36, 218};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(quadrantPixel(alpha, q)[3], alphas[q]) << q;
    }

    // 6 pixels wide: the partial block of each row is stepped over.
    Image narrow;
    ASSERT_TRUE(decodeFile(narrow, "compressed/dxt1_6x8.dds"));
    EXPECT_EQ(pixelOf(narrow, 0, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(narrow, 5, 6), (Pixel{0, 0, 0, 0}));
}

TEST_F(CompressedImage, KtxAtcLevels) {
    Image image;
    ASSERT_TRUE(decodeFile(image, "compressed/atc_rgb_quadrants.ktx"));
    EXPECT_EQ(image.getFileType(), Image::FileType::ATITC);
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    ASSERT_EQ(image.getNumberOfMipmaps(), 1);
    EXPECT_EQ(quadrantPixel(image, 0), (Pixel{248, 4, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 1), (Pixel{128, 255, 0, 255}));
    EXPECT_EQ(quadrantPixel(image, 2), (Pixel{0, 0, 248, 255}));

    // No levels: still decoded, with nothing in it.
    Image empty;
    ASSERT_TRUE(decodeFile(empty, "compressed/atc_no_levels.ktx"));
    EXPECT_EQ(empty.getNumberOfMipmaps(), 0);
    EXPECT_EQ(empty.getData(), nullptr);
}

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
    ASSERT_TRUE(decodeFile(odd, "compressed/etc1_5x5.pkm"));
    EXPECT_EQ(odd.getWidth(), 5);
    EXPECT_EQ(odd.getHeight(), 5);
    EXPECT_EQ(odd.getDataLength(), 5 * 5 * 3);
    EXPECT_EQ(pixelOf(odd, 4, 4, 3), (Pixel{138, 138, 138, -1}));
}

TEST_F(CompressedImage, PvrVersion2RawAndPvrtcLevels) {
    Image raw;
    ASSERT_TRUE(decodeFile(raw, "compressed/rgba8888_levels.pvr"));
    EXPECT_EQ(raw.getFileType(), Image::FileType::PVR);
    EXPECT_EQ(raw.getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(raw.hasPremultipliedAlpha());
    ASSERT_EQ(raw.getNumberOfMipmaps(), 4);
    const int lengths[4] = {256, 64, 16, 16};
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
    EXPECT_EQ(pvrtc.getData(), pvrtc.getMipmaps()[0].data);
    // At a block's centre the block's own low colour shows, unblended.
    EXPECT_EQ(pixelOf(pvrtc, 2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 2, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 6, 2), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelOf(pvrtc, 6, 6), (Pixel{255, 255, 255, 255}));
    // Between two blocks the colours blend.
    const Pixel between = pixelOf(pvrtc, 4, 2);
    EXPECT_GT(between[0], 60);
    EXPECT_GT(between[2], 60);

    Image high;
    ASSERT_TRUE(decodeFile(high, "compressed/pvrtc4_high.pvr"));
    EXPECT_EQ(pixelOf(high, 3, 5), (Pixel{255, 255, 0, 255}));
}

TEST_F(CompressedImage, PvrVersion2PremultipliedSetting) {
    Image::setPVRv2AlphaPremultiplied(true);
    Image image;
    const bool ok = decodeFile(image, "compressed/rgba8888_levels.pvr");
    Image::setPVRv2AlphaPremultiplied(false);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
}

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

TEST_F(CompressedImage, LyingFilesFailCleanly) {
    const char* files[] = {
        "hostile/tga_one_byte_short.tga",        "hostile/tga_huge.tga",
        "hostile/dds_level_past_end.dds",        "hostile/dds_huge.dds",
        "hostile/ktx_level_past_end.ktx",        "hostile/ktx_key_value_past_end.ktx",
        "hostile/pkm_blocks_missing.pkm",        "hostile/pvr_declared_length_short.pvr",
        "hostile/pvrtc_too_short.pvr",           "hostile/pvr_v3_metadata_past_end.pvr",
        "hostile/pvr_v3_too_many_levels.pvr",    "hostile/tga_run_length_depth_255.tga",
        "hostile/tga_run_length_one_packet.tga",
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
    EXPECT_FALSE(decodeFile(cut, "hostile/tga_run_length_cut.tga"));
}

class CompressedImageGL : public lark::test::GLFixture {};

TEST_F(CompressedImageGL, DecodedLevelsUploadAndDraw) {
    lark::Configuration::getInstance()->readGpuCapabilities();
    Image* image = new Image();
    ASSERT_TRUE(decodeFile(*image, "compressed/dxt1_quadrants.dds"));
    Texture2D* texture = new Texture2D();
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
    texture->release();
    image->release();
}

TEST_F(CompressedImageGL, PvrtcStaysCompressedOnlyWhereTheGpuTakesIt) {
    {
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
