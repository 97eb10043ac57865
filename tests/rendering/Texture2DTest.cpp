/*
 * Drives Texture2D against a live GL context. Pixels go in through initWithPixelData,
 * uploadMipmaps, initFromImage's text counterpart initWithText, or updateSubImage. Results are
 * read back either with glGet queries on the bound texture or by drawing the texture with
 * TextureDrawRig and comparing pixels within a tolerance. The tests also cover which uploads are
 * refused before GL is touched, which GL state an upload leaves behind, and how a texture shares
 * its shader program with GLProgramCache through reference counts. Global settings a test changes,
 * such as the default pixel format, are restored right after the call that needs them.
 */
#include "rendering/Texture2D.h"
#include "GLFixture.h"
#include "TextureDrawRig.h"
#include "core/Configuration.h"
#include "core/Director.h"
#include "platform/TextStyle.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLStateCache.h"
#include "support/GLCallLog.h"
#include "support/GLTestContext.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using lark::MipmapLevel;
using lark::Size;
using lark::Texture2D;
using lark::test::GLTestContext;
using lark::test::Rgba;
using lark::test::TextureDrawRig;
using PF = lark::Texture2D::PixelFormat;

/// A fresh GL context and director, with the GPU facts read into the
/// configuration as when the director installs its view.
class TextureGL : public lark::test::GLFixture {
protected:
    // Base SetUp first, so capability checks such as the BGRA extension test below see the new
    // context.
    void SetUp() override {
        GLFixture::SetUp();
        lark::Configuration::getInstance()->readGpuCapabilities();
    }
};

Texture2D* newTexture() {
    return new Texture2D();
}

// Concatenates count copies of one pixel, giving a uniform image; a count of 0 gives an empty
// vector.
std::vector<uint8_t> repeat(const std::vector<uint8_t>& pixel, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), pixel.begin(), pixel.end());
    }
    return out;
}

// Low byte first, matching the little-endian layout the 16-bit formats are given in here.
std::vector<uint8_t> word(uint16_t w) {
    return {uint8_t(w & 0xFF), uint8_t(w >> 8)};
}

struct UploadCase {
    const char* name;
    PF format;
    std::vector<uint8_t> pixel;
    // The colour the drawn texture shows. 16-bit formats expand their truncated channels, so green
    // 32 of 63 in RGB565 0xFC00 shows as 130, and green 8 of 15 in RGBA4444 0xF80F shows as 136.
    Rgba expected;
};

void PrintTo(const UploadCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadEachFormat : public TextureGL, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadEachFormat, DrawsTheExpectedColour) {
    const UploadCase& c = GetParam();
    // BGRA8888 needs a GL extension; without it the case is skipped instead of failing.
    if (c.format == PF::BGRA8888 &&
        !lark::Configuration::getInstance()->hasGlExtension("texture_format_BGRA8888")) {
        GTEST_SKIP() << "no BGRA8888 textures on this GPU";
    }
    // 3 × 3 pixels: rows whose length is no multiple of 4 for every format
    // narrower than 32 bits, so a wrong unpack alignment skews the rows.
    std::vector<uint8_t> data = repeat(c.pixel, 9);
    Texture2D* texture = newTexture();
    ASSERT_TRUE(texture->initWithPixelData(data.data(), int64_t(data.size()), c.format, 3, 3, Size()));
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelFormat(), c.format);
    EXPECT_EQ(texture->getPixelWidth(), 3);
    EXPECT_EQ(texture->getPixelHeight(), 3);
    EXPECT_EQ(texture->getContentSizeInPixels(), Size(3, 3));
    // A 3 × 3 upload fills its texture exactly, so the texture coordinates in use reach 1 on both
    // axes.
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_EQ(texture->getMaxT(), 1.0f);
    EXPECT_FALSE(texture->hasMipmaps());

    TextureDrawRig rig(16, 16);
    ASSERT_EQ(rig.error(), "");
    auto image = rig.draw(texture->getName(), 0, 0, 16, 16);
    // A tolerance of 2 absorbs rounding in each format's expansion and blending.
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 16, 16, c.expected, 2, std::string("upload_") + c.name));
    texture->release();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UploadEachFormat,
    ::testing::Values(UploadCase{"RGBA8888", PF::RGBA8888, {200, 100, 50, 128}, {200, 100, 50, 128}},
                      UploadCase{"BGRA8888", PF::BGRA8888, {50, 100, 200, 128}, {200, 100, 50, 128}},
                      UploadCase{"RGB888", PF::RGB888, {200, 100, 50}, {200, 100, 50, 255}},
                      UploadCase{"RGB565", PF::RGB565, word(0xFC00), {255, 130, 0, 255}},
                      UploadCase{"A8", PF::A8, {128}, {0, 0, 0, 128}},
                      UploadCase{"L8", PF::L8, {200}, {200, 200, 200, 255}},
                      UploadCase{"LA88", PF::LA88, {200, 128}, {200, 200, 200, 128}},
                      UploadCase{"RGBA4444", PF::RGBA4444, word(0xF80F), {255, 136, 0, 255}},
                      UploadCase{"RGBA5551", PF::RGBA5551, word(0xFC01), {255, 132, 0, 255}}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// The expected alignment is the largest of 8, 4, 2 and 1 that divides one row's bytes. RGBA8888 3
// wide has 12-byte rows and gets 4; 2 wide has 8 and gets 8; RGB888 1 wide has 3 and gets 1; A8 6
// wide gets 2. With more than one level the test expects 1.
TEST_F(TextureGL, UnpackAlignmentFollowsTheRowLength) {
    struct Case {
        PF format;
        int width, height, levels;
        GLint expected;
    } cases[] = {
        {PF::RGBA8888, 3, 1, 1, 4}, {PF::RGBA8888, 2, 1, 1, 8}, {PF::RGB888, 1, 1, 1, 1},
        {PF::RGB565, 2, 1, 1, 4},   {PF::A8, 5, 1, 1, 1},       {PF::A8, 6, 1, 1, 2},
        {PF::RGBA8888, 2, 2, 2, 1}, // several levels
    };
    std::vector<uint8_t> bytes(256, 0x7F);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.format) << " " << c.width << "x" << c.height << " levels " << c.levels);
        // A different alignment left behind by earlier code must not survive.
        glPixelStorei(GL_UNPACK_ALIGNMENT, c.expected == 8 ? 1 : 8);
        // Both levels point at the same 64 bytes, enough for every case here; only the first
        // c.levels entries are passed.
        MipmapLevel levels[2] = {{bytes.data(), 64}, {bytes.data(), 64}};
        Texture2D* texture = newTexture();
        EXPECT_TRUE(texture->uploadMipmaps(levels, c.levels, c.format, c.width, c.height));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.expected);
        texture->release();
    }
}

TEST_F(TextureGL, MipmapLevelsHalveDownToOnePixel) {
    // 5 × 3, then 2 × 1, then 1 × 1, each level its own colour. A wrong level
    // size leaves the texture incomplete, which samples as opaque black.
    std::vector<uint8_t> red = repeat({255, 0, 0, 255}, 15);
    std::vector<uint8_t> green = repeat({0, 255, 0, 255}, 2);
    std::vector<uint8_t> blue = repeat({0, 0, 255, 255}, 1);
    // Lengths follow the halving: 5 × 3, 2 × 1 and 1 × 1 at 4 bytes per pixel give 60, 8 and 4
    // bytes.
    MipmapLevel levels[3] = {{red.data(), int32_t(red.size())},
                             {green.data(), int32_t(green.size())},
                             {blue.data(), int32_t(blue.size())}};
    Texture2D* texture = newTexture();
    // Set before the upload. With mipmaps present the test expects GL_NEAREST_MIPMAP_NEAREST,
    // which samples a single level per draw, so each level's colour shows unmixed.
    texture->setNearestFiltering();
    ASSERT_TRUE(texture->uploadMipmaps(levels, 3, PF::RGBA8888, 5, 3));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(texture->getContentSizeInPixels(), Size(5, 3));
    GLint minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_NEAREST);

    TextureDrawRig rig(16, 16);
    // Drawn at 5 × 3 pixels: level 0; at 3 × 2: level 1; at 1 × 1: level 2.
    EXPECT_TRUE(lark::test::pixelNear(rig.draw(texture->getName(), 0, 0, 5, 3), 2, 1, {255, 0, 0, 255}, 0,
                                      "mipmap_level0"));
    EXPECT_TRUE(lark::test::pixelNear(rig.draw(texture->getName(), 0, 0, 3, 2), 1, 1, {0, 255, 0, 255}, 0,
                                      "mipmap_level1"));
    EXPECT_TRUE(lark::test::pixelNear(rig.draw(texture->getName(), 0, 0, 1, 1), 0, 0, {0, 0, 255, 255}, 0,
                                      "mipmap_level2"));
    texture->release();
}

// Each refused case must leave the texture without a GL name and still at its initial AUTOMATIC
// format. For example, 4 × 4 RGBA8888 needs 64 bytes, so a 63-byte level is refused.
TEST_F(TextureGL, RejectedUploadsTouchNoGL) {
    std::vector<uint8_t> bytes(64, 0);
    struct Case {
        const char* name;
        int count;
        PF format;
        int width, height;
        int32_t length;
    } cases[] = {
        {"no levels", 0, PF::RGBA8888, 2, 2, 16},
        {"ETC is not uploadable", 1, PF::ETC, 4, 4, 8},
        {"AUTOMATIC", 1, PF::AUTOMATIC, 2, 2, 16},
        {"UNSET", 1, PF::UNSET, 2, 2, 16},
        {"level shorter than its pixels", 1, PF::RGBA8888, 4, 4, 63},
        {"negative width", 1, PF::RGBA8888, -1, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MipmapLevel level{bytes.data(), c.length};
        Texture2D* texture = newTexture();
        GLuint before = 0;
        glGenTextures(1, &before); // the next name GL would hand out is before + 1
        EXPECT_FALSE(texture->uploadMipmaps(&level, c.count, c.format, c.width, c.height));
        EXPECT_EQ(texture->getName(), 0u);
        EXPECT_EQ(texture->getPixelFormat(), PF::AUTOMATIC);
        EXPECT_FALSE(glIsTexture(before + 1));
        // Deleting the probe name returns it to GL, so the next case probes from the same point.
        glDeleteTextures(1, &before);
        texture->release();
    }
}

// An 8 × 8 PVRTC4 image at 4 bits per pixel takes exactly the 32 bytes given, so only the format
// itself can be the reason for refusal.
TEST_F(TextureGL, CompressedUploadNeedsACompressedFamily) {
    const lark::Configuration* conf = lark::Configuration::getInstance();
    const bool anyFamily =
        conf->supportsPVRTC() || conf->supportsETC1() || conf->supportsS3TC() || conf->supportsATITC();
    std::vector<uint8_t> blocks(32, 0);
    MipmapLevel level{blocks.data(), 32};
    Texture2D* texture = newTexture();
    // No GPU here takes PVRTC: either the family check or GL refuses it.
    EXPECT_FALSE(texture->uploadMipmaps(&level, 1, PF::PVRTC4, 8, 8));
    // Only when no compressed family is reported is the refusal sure to happen before a GL name is
    // generated.
    if (!anyFamily) {
        EXPECT_EQ(texture->getName(), 0u);
    }
    // Either path leaves the pixel size unset.
    EXPECT_EQ(texture->getPixelWidth(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the upload's GL error must be taken, not left behind";
    texture->release();
}

// An error left pending before the call must not be read as the upload's own failure, so this
// upload still succeeds.
TEST_F(TextureGL, StaleGLErrorsDoNotFailAnUpload) {
    glEnable(0xFFFF); // GL_INVALID_ENUM, left unread
    std::vector<uint8_t> pixel{1, 2, 3, 4};
    Texture2D* texture = newTexture();
    EXPECT_TRUE(texture->initWithPixelData(pixel.data(), 4, PF::RGBA8888, 1, 1, Size(100, 100)));
    EXPECT_EQ(texture->getContentSizeInPixels(), Size(1, 1)) << "the content size argument is not used";
    texture->release();
}

// A second upload on the same object deletes the first GL texture and generates a new one, also
// when the format changes. release then drops the last reference, and the GL name goes with it.
TEST_F(TextureGL, ReuploadReplacesTheGLTexture) {
    std::vector<uint8_t> pixels = repeat({10, 20, 30, 40}, 4);
    Texture2D* texture = newTexture();
    ASSERT_TRUE(texture->initWithPixelData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    const GLuint first = texture->getName();
    ASSERT_TRUE(texture->initWithPixelData(pixels.data(), 12, PF::RGB888, 2, 2, Size()));
    EXPECT_NE(texture->getName(), first);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(texture->getPixelFormat(), PF::RGB888);
    const GLuint second = texture->getName();
    texture->release();
    EXPECT_FALSE(glIsTexture(second)) << "the destructor deletes the GL texture";
}

TEST_F(TextureGL, UpdateSubImageReplacesARectangle) {
    // A texture with no GL name refuses a sub-image update.
    Texture2D* empty = newTexture();
    uint8_t one = 0;
    EXPECT_FALSE(empty->updateSubImage(&one, 0, 0, 1, 1));
    empty->release();

    // A8, 4 × 4 of 0; then a 3 × 2 rectangle at (1, 1) of 255: rows of 3
    // bytes, which only upload right with an alignment of 1.
    std::vector<uint8_t> zeros(16, 0);
    Texture2D* texture = newTexture();
    ASSERT_TRUE(texture->initWithPixelData(zeros.data(), 16, PF::A8, 4, 4, Size()));
    texture->setNearestFiltering();
    std::vector<uint8_t> patch{255, 128, 255, 255, 128, 255};
    EXPECT_TRUE(texture->updateSubImage(patch.data(), 1, 1, 3, 2));
    // (3, 3) plus 3 × 2 reaches column 5 and row 4 of a 4 × 4 texture, so the whole rectangle is
    // refused.
    EXPECT_FALSE(texture->updateSubImage(patch.data(), 3, 3, 3, 2)) << "outside the texture";

    TextureDrawRig rig(4, 4);
    auto image = rig.draw(texture->getName(), 0, 0, 4, 4);
    // A8 draws as black with the byte as alpha: 255 shows opaque, 128 half, and the untouched
    // zeros fully clear.
    const Rgba clear{0, 0, 0, 0}, full{0, 0, 0, 255}, half{0, 0, 0, 128};
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 4, 1, clear, 0, "subimage"));
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 1, 4, clear, 0, "subimage"));
    // Patch row 0 {255, 128, 255} covers x 1 to 3 at y 1, and row 1 covers the same columns at y
    // 2, so (2, 1) holds 128 and (3, 2) holds 255.
    EXPECT_TRUE(lark::test::pixelNear(image, 1, 1, full, 0, "subimage"));
    EXPECT_TRUE(lark::test::pixelNear(image, 2, 1, half, 0, "subimage"));
    EXPECT_TRUE(lark::test::pixelNear(image, 3, 2, full, 0, "subimage"));
    EXPECT_TRUE(lark::test::regionNear(image, 0, 3, 4, 1, clear, 0, "subimage"));
    texture->release();
}

TEST_F(TextureGL, FilteringSwitchesOnlyOnChange) {
    // Binds the texture and reads both filters straight from GL, apart from the flag the texture
    // object keeps.
    auto filters = [](GLuint name) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        return std::make_pair(minFilter, magFilter);
    };
    Texture2D* nameless = newTexture();
    // On a texture with no GL name the setter changes only the kept flag.
    nameless->setNearestFiltering();
    EXPECT_FALSE(nameless->isLinearFiltering());
    EXPECT_EQ(nameless->getName(), 0u);
    nameless->release();

    std::vector<uint8_t> pixels(16, 0);
    Texture2D* texture = newTexture();
    ASSERT_TRUE(texture->initWithPixelData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    // A fresh upload starts linear in both filters.
    EXPECT_EQ(filters(texture->getName()), std::make_pair(GL_LINEAR, GL_LINEAR));

    // Already linear: no GL call, so a filter set behind its back stays.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    texture->setLinearFiltering();
    EXPECT_EQ(filters(texture->getName()).first, GL_NEAREST);

    // A real switch writes both filters.
    texture->setNearestFiltering();
    EXPECT_EQ(filters(texture->getName()), std::make_pair(GL_NEAREST, GL_NEAREST));
    texture->setLinearFiltering();
    EXPECT_EQ(filters(texture->getName()), std::make_pair(GL_LINEAR, GL_LINEAR));
    texture->release();
}

TEST_F(TextureGL, DescriptionAndBitsPerPixel) {
    Texture2D* texture = newTexture();
    // A texture that has uploaded nothing prints name 0, zero dimensions and zero coordinates.
    EXPECT_EQ(texture->description(),
              "<Texture2D | Name = 0 | Dimensions = 0 x 0 | Coordinates = (0.00, 0.00)>");
    EXPECT_EQ(texture->getBitsPerPixel(), 0);
    std::vector<uint8_t> pixels(24, 0);
    // RGB565 at 4 × 3 is 12 pixels of 2 bytes, the 24 bytes given. Bits per pixel becomes the
    // descriptor's 16 once uploaded, and the content size equals the pixel size.
    ASSERT_TRUE(texture->initWithPixelData(pixels.data(), 24, PF::RGB565, 4, 3, Size()));
    EXPECT_EQ(texture->description(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                          " | Dimensions = 4 x 3 | Coordinates = (1.00, 1.00)>");
    EXPECT_EQ(texture->getBitsPerPixel(), 16);
    EXPECT_EQ(texture->getContentSize(), Size(4, 3));
    texture->release();
}

} // namespace

namespace {

// A fixed 60 × 30 box with a 20-point Arial font; callers vary only the alignments.
lark::TextStyle textStyle(lark::TextHAlignment h, lark::TextVAlignment v) {
    lark::TextStyle style;
    style.fontName = "Arial";
    style.fontSize = 20;
    style.dimensions = Size(60, 30);
    style.hAlignment = h;
    style.vAlignment = v;
    return style;
}

/// Left and right ink columns of a text texture drawn 1:1 (-1 when blank).
std::pair<int, int> inkColumns(Texture2D* texture) {
    TextureDrawRig rig(texture->getPixelWidth(), texture->getPixelHeight());
    auto image = rig.draw(texture->getName(), 0, 0, texture->getPixelWidth(), texture->getPixelHeight());
    int left = -1, right = -1;
    // Scans columns left to right and stops each column at its first pixel whose alpha is above
    // 128. left keeps the first such column and right the last.
    for (int x = 0; x < image.width; ++x) {
        for (int y = 0; y < image.height; ++y) {
            if (image.at(x, y).a > 128) {
                if (left < 0) {
                    left = x;
                }
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

TEST_F(TextureGL, TextTexturePlacesTheTextByAlignment) {
    using H = lark::TextHAlignment;
    using V = lark::TextVAlignment;
    Texture2D* left = newTexture();
    ASSERT_TRUE(left->initWithText("I", textStyle(H::LEFT, V::TOP)));
    EXPECT_EQ(left->getPixelFormat(), PF::RGBA8888);
    EXPECT_TRUE(left->hasPremultipliedAlpha());
    // The texture is at least the style's 60 × 30 box.
    EXPECT_GE(left->getPixelWidth(), 60);
    EXPECT_GE(left->getPixelHeight(), 30);
    // Any horizontal value other than left and centre places the text right.
    Texture2D* right = newTexture();
    ASSERT_TRUE(right->initWithText("I", textStyle(static_cast<H>(7), V::TOP)));

    auto l = inkColumns(left);
    auto r = inkColumns(right);
    ASSERT_GE(l.first, 0);
    ASSERT_GE(r.first, 0);
    // The left-aligned "I" must end before the middle column, and the right-aligned one must start
    // after it.
    EXPECT_LT(l.second, left->getPixelWidth() / 2);
    EXPECT_GT(r.first, right->getPixelWidth() / 2);
    left->release();
    right->release();
}

// The ink rectangle is exactly where a 1:1 drawing of the texture shows
// anything (texture row 0 lands on the image's row 0); blank text has none,
// and a texture from pixels counts as inked everywhere.
TEST_F(TextureGL, TextTextureKnowsWhereItsInkIs) {
    using H = lark::TextHAlignment;
    using V = lark::TextVAlignment;
    struct Case {
        const char* name;
        const char* text;
        H horizontal;
        V vertical;
        bool inked;
    } cases[] = {
        {"latin at the top left", "Vallorin", H::LEFT, V::TOP, true},
        {"chinese in the middle of its box", "全部", H::CENTER, V::CENTER, true},
        {"blanks only", "   ", H::LEFT, V::TOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D* texture = newTexture();
        ASSERT_TRUE(texture->initWithText(c.text, textStyle(c.horizontal, c.vertical)));
        const int width = texture->getPixelWidth(), height = texture->getPixelHeight();
        TextureDrawRig rig(width, height);
        const auto image = rig.draw(texture->getName(), 0, 0, width, height);
        // The box starts inverted (left = width, right = 0), so any inked pixel shrinks it. right
        // and bottom are exclusive, one past the last inked pixel.
        int left = width, right = 0, top = height, bottom = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba p = image.at(x, y);
                // Any non-zero channel counts as ink, which is stricter than the alpha threshold
                // inkColumns uses.
                if (p.r || p.g || p.b || p.a) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
            }
        }
        const lark::Rect ink = texture->getInkRectInPixels();
        if (c.inked) {
            ASSERT_LT(left, right);
            EXPECT_EQ(ink.origin, lark::Vec2(float(left), float(top)));
            EXPECT_EQ(ink.size, Size(float(right - left), float(bottom - top)));
            // The ink rect must be smaller than the texture, so a rect that just covers the whole
            // texture fails.
            EXPECT_LT(ink.size.width * ink.size.height, float(width * height)) << "nothing trimmed";
        } else {
            // left still equal to width means no pixel changed the box.
            EXPECT_EQ(left, width) << "blank text showed ink";
            EXPECT_EQ(ink.size, Size::ZERO);
        }
        texture->release();
    }

    // Pixels written later may be anywhere.
    Texture2D* updated = newTexture();
    // Blank text has an empty ink rect; after one pixel is written at the corner, the rect covers
    // the whole texture, not just that pixel.
    ASSERT_TRUE(updated->initWithText("   ", textStyle(H::LEFT, V::TOP)));
    const uint8_t white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(updated->updateSubImage(white, 0, 0, 1, 1));
    EXPECT_EQ(updated->getInkRectInPixels().size,
              Size(float(updated->getPixelWidth()), float(updated->getPixelHeight())));
    updated->release();

    Texture2D* plain = newTexture();
    std::vector<uint8_t> clear(4 * 3 * 4, 0);
    // A texture from raw pixels reports its full size as ink even when every byte is zero.
    ASSERT_TRUE(plain->initWithPixelData(clear.data(), int64_t(clear.size()), PF::RGBA8888, 4, 3, Size()));
    EXPECT_EQ(plain->getInkRectInPixels().origin, lark::Vec2::ZERO);
    EXPECT_EQ(plain->getInkRectInPixels().size, Size(4, 3));
    plain->release();
}

// Each refused text must leave the texture without a GL name.
TEST_F(TextureGL, TextTextureRefusals) {
    using H = lark::TextHAlignment;
    using V = lark::TextVAlignment;
    struct Case {
        const char* name;
        const char* text;
        V vertical;
    } cases[] = {
        {"null text", nullptr, V::TOP},
        {"empty text", "", V::TOP},
        {"vertical alignment outside top, centre, bottom", "I", static_cast<V>(3)},
        {"text the renderer cannot take (not UTF-8)", "\xFF\xFE", V::TOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D* texture = newTexture();
        EXPECT_FALSE(texture->initWithText(c.text, textStyle(H::LEFT, c.vertical)));
        EXPECT_EQ(texture->getName(), 0u);
        texture->release();
    }
}

// A font size scaled beyond what an int holds keeps to the largest: the
// platform refuses it by its size, with its line.
TEST_F(TextureGL, ATextSizeBeyondAnIntIsRefusedByItsSize) {
    lark::TextStyle style = textStyle(lark::TextHAlignment::LEFT, lark::TextVAlignment::TOP);
    style.fontSize = INT32_MAX;
    Texture2D* texture = newTexture();
    // Captures stdout to compare the exact refusal line printed by the platform.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texture->initWithText("I", style));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Device: a font of 2147483647 pixels is larger than a texture can be\n");
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
}

TEST_F(TextureGL, TextTextureTakesTheDefaultPixelFormat) {
    // The default is restored right after the call, before the ASSERT could return early, so later
    // tests see the original value.
    const PF saved = Texture2D::getDefaultPixelFormat();
    Texture2D::setDefaultPixelFormat(PF::RGBA4444);
    Texture2D* texture = newTexture();
    const bool made =
        texture->initWithText("Hi", textStyle(lark::TextHAlignment::CENTER, lark::TextVAlignment::CENTER));
    Texture2D::setDefaultPixelFormat(saved);
    ASSERT_TRUE(made);
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA4444);
    // RGBA4444 packs each pixel into 16 bits.
    EXPECT_EQ(texture->getBitsPerPixel(), 16);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_GE(inkColumns(texture).first, 0) << "the converted pixels still show the text";
    texture->release();
}

} // namespace

namespace {

TEST_F(TextureGL, UploadGivesTheTexturesOwnProgramWhichDrawsIt) {
    // 2 × 2 RGB888, one colour per pixel, rows top first: red green / blue white.
    std::vector<uint8_t> pixels{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Texture2D* texture = newTexture();
    // A texture has no program before its first upload.
    EXPECT_EQ(texture->getProgram(), nullptr);
    texture->setNearestFiltering();
    // The upload compiles nothing: the program is fetched when asked for.
    lark::test::GLCallLog log;
    ASSERT_TRUE(texture->initWithPixelData(pixels.data(), 12, PF::RGB888, 2, 2, Size()));
    EXPECT_EQ(log.count("glLinkProgram"), 0);
    lark::GLProgram* program = texture->getProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(log.count("glLinkProgram"), 1);
    EXPECT_EQ(program, lark::GLProgramCache::getInstance()->getProgram("ShaderPositionTexture"));
    EXPECT_EQ(program->getReferenceCount(), 2u) << "the cache's reference and the texture's";

    TextureDrawRig rig(4, 4);
    rig.beginFrame();
    program->use();
    program->setBuiltinUniforms(lark::Mat4::IDENTITY); // the director's projection is the identity here
    lark::GLStateCache::bindTexture2D(texture->getName());
    // Two triangles covering the whole viewport, with texture coordinate (0, 0) at the bottom-left
    // corner.
    const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    lark::GLStateCache::enableVertexAttribArrays(1u << 0 | 1u << 2); // a_position, a_texCoord
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With no array buffer bound, the attribute pointers refer to the client arrays above.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    lark::GLStateCache::enableVertexAttribArrays(0);
    auto image = rig.endFrame();

    // The 2 × 2 texture fills the 4 × 4 target, so each texel covers a 2 × 2 block, and nearest
    // filtering keeps every block one exact colour. Image row 0 shows red and green, texture row
    // 0.
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 2, 2, {255, 0, 0, 255}, 0, "own_program"));
    EXPECT_TRUE(lark::test::regionNear(image, 2, 0, 2, 2, {0, 255, 0, 255}, 0, "own_program"));
    EXPECT_TRUE(lark::test::regionNear(image, 0, 2, 2, 2, {0, 0, 255, 255}, 0, "own_program"));
    EXPECT_TRUE(lark::test::regionNear(image, 2, 2, 2, 2, {255, 255, 255, 255}, 0, "own_program"));
    texture->release();
    // Releasing the texture drops its reference, leaving only the cache's.
    EXPECT_EQ(program->getReferenceCount(), 1u);
}

// A program set after the upload stands until the next upload, which gives
// the texture the built-in one again.
TEST_F(TextureGL, AProgramSetAfterTheUploadStandsUntilTheNextUpload) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    lark::GLProgramCache* programs = lark::GLProgramCache::getInstance();
    lark::GLProgram* custom = programs->getProgram("ShaderPositionColor");
    Texture2D* texture = newTexture();
    ASSERT_TRUE(texture->initWithPixelData(pixel, 4, PF::RGBA8888, 1, 1, Size()));
    // setProgram takes a reference to the custom program, raising its count from the cache's 1 to
    // 2.
    texture->setProgram(custom);
    EXPECT_EQ(texture->getProgram(), custom);
    EXPECT_EQ(custom->getReferenceCount(), 2u);
    ASSERT_TRUE(texture->initWithPixelData(pixel, 4, PF::RGBA8888, 1, 1, Size()));
    // The re-upload drops that reference and installs the built-in program again.
    EXPECT_EQ(custom->getReferenceCount(), 1u);
    EXPECT_EQ(texture->getProgram(), programs->getProgram("ShaderPositionTexture"));
    texture->release();
}

} // namespace
