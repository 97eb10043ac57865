/*
 * Tests Image::scaleDown, which shrinks a picture to fit a maximum width and height, each new
 * pixel taking the average of the source block it covers. The helpers build heap images from
 * fixture files or from raw RGBA bytes. Each test scales an image, checks its size, format and
 * every byte, then calls release(). Bounds the picture already fits leave it untouched and return
 * true. Bounds of zero or below, or an image with nothing decoded, return false.
 */
#include "ImageFixtures.h"
#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::PixelFormat;
namespace fx = lark::test::fixtures;

// Gives back a heap image for the caller to release. EXPECT rather than ASSERT keeps a failed
// decode from ending the test before the case table is built.
Image* decoded(const std::string& name) {
    auto* image = new Image();
    const std::vector<unsigned char> bytes = fx::readImage(name);
    EXPECT_TRUE(image->initFromEncodedData(bytes.data(), int64_t(bytes.size()))) << name;
    return image;
}

// The final false leaves the alpha flagged as straight, the flag ImageRaw.CopiesRgbaPixels checks
// for this argument.
Image* raw(int width, int height, const std::vector<unsigned char>& rgba) {
    auto* image = new Image();
    EXPECT_TRUE(image->initFromRawRGBA(rgba.data(), int64_t(rgba.size()), width, height, 8, false));
    return image;
}

// The bytes are widened to int so that a mismatch prints as numbers and compares directly with the
// cases' int lists.
std::vector<int> bytesOf(const Image* image) {
    return std::vector<int>(image->getData(), image->getData() + image->getDataLength());
}

// Each new pixel is the average of the source block it covers; the format
// and the channels stay.
TEST(ImageScaleDown, EachPixelAveragesTheBlockItCovers) {
    struct Case {
        const char* name;
        Image* image;
        int maxWidth, maxHeight;
        int width, height;
        PixelFormat format;
        std::vector<int> bytes;
    };
    std::vector<int> grayRow, rgbColumn;
    for (int x = 0; x < fx::W; ++x) {
        grayRow.push_back(fx::gray(x, 2)); // the middle of rows 0..4
    }
    for (int y = 0; y < fx::H; ++y) {
        const auto middle = fx::rgb(3, y); // the middle of columns 0..6
        rgbColumn.insert(rgbColumn.end(), {middle[0], middle[1], middle[2]});
    }
    // In the 4 x 2 case each output pixel covers a 2 x 2 block: (0 + 40 + 4 + 44) / 4 = 22 and (80
    // + 120 + 84 + 124) / 4 = 102. Three columns into two give blocks of two pixels and one pixel:
    // (0 + 90) / 2 = 45, then 200 alone.
    const Case cases[] = {
        {"L8, the rows into one", decoded("png_gray.png"), 100, 1, fx::W, 1, PixelFormat::L8, grayRow},
        {"RGB888, the columns into one", decoded("png_rgb.png"), 1, 5, 1, fx::H, PixelFormat::RGB888,
         rgbColumn},
        {"RGBA8888, 2 x 2 blocks",
         raw(4, 2, {0, 0, 0, 255, 40, 0, 0, 255, 80, 0, 0, 255, 120, 0, 0, 255,
                    4, 0, 0, 255, 44, 0, 0, 255, 84, 0, 0, 255, 124, 0, 0, 255}),
         2,
         1,
         2,
         1,
         PixelFormat::RGBA8888,
         {22, 0, 0, 255, 102, 0, 0, 255}},
        {"uneven blocks",
         raw(3, 1, {0, 0, 0, 255, 90, 0, 0, 255, 200, 0, 0, 255}),
         2,
         1,
         2,
         1,
         PixelFormat::RGBA8888,
         {45, 0, 0, 255, 200, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.image->scaleDown(c.maxWidth, c.maxHeight));
        EXPECT_EQ(c.image->getWidth(), c.width);
        EXPECT_EQ(c.image->getHeight(), c.height);
        EXPECT_EQ(c.image->getRenderFormat(), c.format);
        EXPECT_EQ(bytesOf(c.image), c.bytes);
        c.image->release();
    }
}

// The largest picture allowed, white, into one pixel: the sums do not overflow.
TEST(ImageScaleDown, TheLargestPictureAveragesWithoutOverflow) {
    // 16384 x 4096 = 67,108,864 pixels at 255 add up to about 1.7e10 in each channel, far past
    // what a 32-bit total can hold.
    constexpr int width = 16384, height = 4096;
    std::vector<unsigned char> white(size_t(width) * height * 4, 255);
    Image* image = raw(width, height, white);
    // initFromRawRGBA keeps its own copy of the pixels, so freeing this 256 MiB source before
    // scaling lowers the peak memory.
    white.clear();
    white.shrink_to_fit();
    ASSERT_TRUE(image->scaleDown(1, 1));
    EXPECT_EQ(bytesOf(image), (std::vector<int>{255, 255, 255, 255}));
    image->release();
}

TEST(ImageScaleDown, WithinTheBoundsOrWithoutBoundsNothingChanges) {
    Image* image = decoded("png_rgba.png");
    const std::vector<int> before = bytesOf(image);
    // A bound of fx::W by 100 already holds the picture, so the call succeeds and changes nothing.
    // The checks below confirm that none of the three calls touched the size or the bytes.
    EXPECT_TRUE(image->scaleDown(fx::W, 100)) << "within the bounds";
    EXPECT_FALSE(image->scaleDown(0, 3)) << "no width";
    EXPECT_FALSE(image->scaleDown(3, -1)) << "no height";
    EXPECT_EQ(image->getWidth(), fx::W);
    EXPECT_EQ(image->getHeight(), fx::H);
    EXPECT_EQ(bytesOf(image), before);
    image->release();

    // A fresh image that was never initialised has no pixels to scale.
    auto* empty = new Image();
    EXPECT_FALSE(empty->scaleDown(1, 1)) << "nothing decoded";
    empty->release();
}

} // namespace
