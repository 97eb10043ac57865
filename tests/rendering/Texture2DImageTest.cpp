/*
 * Decodes fixture images, uploads each one through Texture2D::initFromImage in a requested format,
 * and draws the result 1:1 to check every pixel. The expected colour comes from the fixture's own
 * pixel functions and models what the GPU should show: premultiplied alpha for the RGBA source,
 * and the precision lost by 16-bit formats. through() gives the value GL expands a truncated
 * channel back to. A separate test covers a null image and the global default pixel format.
 */
#include "GLFixture.h"
#include "ImageFixtures.h"
#include "TextureDrawRig.h"
#include "core/Configuration.h"
#include "core/Director.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "support/GLTestContext.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

namespace {

using lark::Image;
using lark::Texture2D;
using lark::test::GLTestContext;
using lark::test::Rgba;
using lark::test::TextureDrawRig;
using PF = lark::Texture2D::PixelFormat;
namespace fx = lark::test::fixtures;

// Returns the image even when decoding fails, so the caller still releases it; the failure shows
// only through the EXPECT.
Image* decode(const std::string& name) {
    auto bytes = fx::readImage(name);
    Image* image = new Image();
    EXPECT_TRUE(image->initFromEncodedData(bytes.data(), int64_t(bytes.size()))) << name;
    return image;
}

/// Rounds an 8-bit channel through n bits the way GL expands it back.
int through(int c, int bits) {
    // Example: 128 through 4 bits keeps 8 of 15 and expands to (8*255 + 7)/15 = 136. Through 5
    // bits it keeps 16 of 31 and gives 132; through 6 bits it keeps 32 of 63 and gives 130.
    const int max = (1 << bits) - 1;
    const int stored = c >> (8 - bits);
    return (stored * 255 + max / 2) / max;
}

struct ImageCase {
    const char* name;
    const char* file;
    PF requested;
    PF expectedFormat;
    // Whether the texture must report premultiplied alpha; in the table only the two RGBA fixture
    // cases set it.
    bool premultiplied;
    /// The colour the drawn texture shows for image pixel (x, y).
    Rgba (*expected)(int x, int y);
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

Rgba rgbPixel(int x, int y) {
    auto c = fx::rgb(x, y);
    return {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255};
}

Rgba premultipliedPixel(int x, int y) {
    auto c = fx::rgb(x, y);
    int a = fx::alpha(x, y);
    return {uint8_t(fx::premultiply(c[0], a)), uint8_t(fx::premultiply(c[1], a)),
            uint8_t(fx::premultiply(c[2], a)), uint8_t(a)};
}

// Premultiplies first and quantises to four bits after, so the case expects conversion to run on
// already premultiplied pixels.
Rgba premultiplied4444(int x, int y) {
    Rgba p = premultipliedPixel(x, y);
    return {uint8_t(through(p.r, 4)), uint8_t(through(p.g, 4)), uint8_t(through(p.b, 4)),
            uint8_t(through(p.a, 4))};
}

// Green keeps six bits and red and blue five, as in the 565 layout.
Rgba rgb565(int x, int y) {
    Rgba p = rgbPixel(x, y);
    return {uint8_t(through(p.r, 5)), uint8_t(through(p.g, 6)), uint8_t(through(p.b, 5)), 255};
}

Rgba grayAsRgba(int x, int y) {
    uint8_t g = uint8_t(fx::gray(x, y));
    return {g, g, g, 255};
}

class ImageTextureGL : public lark::test::GLFixture {
protected:
    // The base SetUp runs first, so the capabilities are read from the fresh context it provides.
    void SetUp() override {
        GLFixture::SetUp();
        lark::Configuration::getInstance()->readGpuCapabilities();
    }
};

class TextureFromImage : public ImageTextureGL, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(TextureFromImage, UploadsThePixelsInTheAskedFormat) {
    const ImageCase& c = GetParam();
    Image* image = decode(c.file);
    Texture2D* texture = new Texture2D();
    // Nearest filtering maps each drawn pixel to exactly one texel, so the tolerance of 1 below
    // covers only rounding.
    texture->setNearestFiltering();
    ASSERT_TRUE(texture->initFromImage(image, c.requested));
    EXPECT_EQ(texture->getPixelFormat(), c.expectedFormat);
    EXPECT_EQ(texture->hasPremultipliedAlpha(), c.premultiplied);
    EXPECT_EQ(texture->getPixelWidth(), fx::W);
    EXPECT_EQ(texture->getPixelHeight(), fx::H);

    // Drawn 1:1, image row 0 (the top) lands on GL row 0 (the bottom).
    TextureDrawRig rig(fx::W, fx::H);
    auto drawn = rig.draw(texture->getName(), 0, 0, fx::W, fx::H);
    for (int y = 0; y < fx::H; ++y) {
        for (int x = 0; x < fx::W; ++x) {
            EXPECT_TRUE(
                lark::test::pixelNear(drawn, x, y, c.expected(x, y), 1, std::string("image_") + c.name))
                << x << ", " << y;
        }
    }
    texture->release();
    image->release();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextureFromImage,
    ::testing::Values(
        ImageCase{"rgb_unset_stays_rgb888", "png_rgb.png", PF::UNSET, PF::RGB888, false, rgbPixel},
        ImageCase{"rgb_automatic_stays_rgb888", "png_rgb.png", PF::AUTOMATIC, PF::RGB888, false, rgbPixel},
        ImageCase{"rgb_to_rgb565", "png_rgb.png", PF::RGB565, PF::RGB565, false, rgb565},
        ImageCase{"rgba_premultiplied", "png_rgba.png", PF::RGBA8888, PF::RGBA8888, true, premultipliedPixel},
        ImageCase{"rgba_to_rgba4444", "png_rgba.png", PF::RGBA4444, PF::RGBA4444, true, premultiplied4444},
        ImageCase{"gray_to_rgba8888", "png_gray.png", PF::RGBA8888, PF::RGBA8888, false, grayAsRgba},
        ImageCase{"gray_to_a8_stays_l8", "png_gray.png", PF::A8, PF::L8, false, grayAsRgba}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// initFromImage without a format argument takes Texture2D's global default. The default is put
// back straight after that call, so RGBA5551 does not stay set for later tests.
TEST_F(ImageTextureGL, FromNullImageAndInTheDefaultFormat) {
    Texture2D* texture = new Texture2D();
    EXPECT_FALSE(texture->initFromImage(nullptr));
    EXPECT_EQ(texture->getName(), 0u);

    const PF saved = Texture2D::getDefaultPixelFormat();
    Texture2D::setDefaultPixelFormat(PF::RGBA5551);
    Image* image = decode("png_rgba.png");
    const bool made = texture->initFromImage(image);
    Texture2D::setDefaultPixelFormat(saved);
    EXPECT_TRUE(made);
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA5551);
    texture->release();
    image->release();
}

} // namespace
