/*
 * Reads GL framebuffer pixels into bottom-first RGBA images and checks them as gtest assertions:
 * one pixel or a whole region against a colour, or the whole picture against a linearly scaled
 * reference. On the first mismatch the picture is saved as a PNG in the test output folder, and
 * the failure message gives that path or says the save failed.
 */
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lark::test {

Rgba PixelImage::at(int x, int y) const {
    // Coordinates outside the picture give all-zero (transparent black) instead of reading past
    // the buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
    // Rows are stored bottom first at four bytes per pixel: (2, 1) in a 10-wide picture starts at
    // byte (1*10+2)*4 = 48.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool PixelImage::savePng(const std::string& path) const {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // libpng reports errors by longjmp back to this point; ok then turns false and the cleanup
    // below still runs.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Storage is bottom first while PNG is top first, so rows are written from the last stored
        // row down to row 0.
        for (int row = height - 1; row >= 0; --row) {
            png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(row) * width * 4]));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return ok;
}

PixelImage readPixels(int x, int y, int width, int height) {
    PixelImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    // Rows are read tightly packed, four bytes per pixel, which matches the buffer size and the
    // indexing in at().
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

bool colorNear(const Rgba& a, const Rgba& b, int tolerance) {
    // Channels are promoted to int before subtracting, so the differences are signed: 10 against
    // 250 differs by 240, not a wrapped value.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string testOutputDir() {
    std::string dir = LARK_TEST_OUTPUT_DIR;
    std::error_code ignored;
    // Errors creating the folder are ignored; a folder that cannot be made shows up later as a
    // failed PNG save in the message.
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

namespace {
::testing::AssertionResult failWithPicture(const PixelImage& image, const std::string& name,
                                           const std::string& what) {
    std::string path = testOutputDir() + "/" + name + ".png";
    bool saved = image.savePng(path);
    return ::testing::AssertionFailure()
           << what << (saved ? "; actual picture: " : "; could not save ") << path;
}
} // namespace

::testing::AssertionResult pixelNear(const PixelImage& image, int x, int y, const Rgba& expected,
                                     int tolerance, const std::string& name) {
    Rgba actual = image.at(x, y);
    if (colorNear(actual, expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream what;
    what << "pixel (" << x << ", " << y << ") is " << actual << ", expected " << expected << " +/- "
         << tolerance;
    return failWithPicture(image, name, what.str());
}

::testing::AssertionResult regionNear(const PixelImage& image, int x, int y, int width, int height,
                                      const Rgba& expected, int tolerance, const std::string& name) {
    // Scans the bottom row first and stops at the first mismatch. Pixels of the rectangle outside
    // the image read as all-zero.
    for (int row = y; row < y + height; ++row) {
        for (int col = x; col < x + width; ++col) {
            Rgba actual = image.at(col, row);
            if (!colorNear(actual, expected, tolerance)) {
                std::ostringstream what;
                what << "pixel (" << col << ", " << row << ") is " << actual << ", expected " << expected
                     << " +/- " << tolerance;
                return failWithPicture(image, name, what.str());
            }
        }
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The reference's colour at (u, v), in its pixels from its bottom left
// corner, linearly between the four nearest pixel centres.
Rgba sampleLinearly(const PixelImage& reference, float u, float v) {
    // Pixel centres sit at half-integers, so shifting by 0.5 puts centre k at integer k: u = 1.75
    // gives x = 1.25, x0 = 1, fx = 0.25.
    const float x = u - 0.5f;
    const float y = v - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    // Neighbours past an edge repeat the edge pixel, so sampling near the border never blends with
    // the all-zero colour that at() gives outside.
    auto texel = [&reference](int col, int row) {
        return reference.at(std::clamp(col, 0, reference.width - 1),
                            std::clamp(row, 0, reference.height - 1));
    };
    const Rgba c00 = texel(x0, y0);
    const Rgba c10 = texel(x0 + 1, y0);
    const Rgba c01 = texel(x0, y0 + 1);
    const Rgba c11 = texel(x0 + 1, y0 + 1);
    // Blends along each row by fx, then between the rows by fy. The result lies between the four
    // corners, so it stays within 0..255 when rounded.
    auto mix = [fx, fy](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const float low = a + (b - a) * fx;
        const float high = c + (d - c) * fx;
        return static_cast<uint8_t>(std::lround(low + (high - low) * fy));
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

} // namespace

::testing::AssertionResult scaledNear(const PixelImage& image, const PixelImage& reference, int x, int y,
                                      int width, int height, int tolerance, const std::string& name) {
    // Empty sizes would divide by zero in the scale factors below.
    if (reference.width <= 0 || reference.height <= 0 || width <= 0 || height <= 0) {
        return ::testing::AssertionFailure() << "nothing to compare";
    }
    const Rgba black{0, 0, 0, 255};
    // The whole image is scanned, not just the rectangle, so every pixel outside it must be opaque
    // black.
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            const bool inside = col >= x && col < x + width && row >= y && row < y + height;
            // A pixel centre maps into reference pixels: with a 4-wide reference in an 8-wide
            // rectangle, column x+3 maps to u = 3.5*4/8 = 1.75, a quarter of the way from
            // reference pixel 1 toward pixel 2.
            const Rgba expected =
                inside ? sampleLinearly(reference,
                                        (static_cast<float>(col - x) + 0.5f) * reference.width / width,
                                        (static_cast<float>(row - y) + 0.5f) * reference.height / height)
                       : black;
            const Rgba actual = image.at(col, row);
            if (!colorNear(actual, expected, tolerance)) {
                std::ostringstream what;
                what << "pixel (" << col << ", " << row << ") is " << actual << ", expected " << expected
                     << " +/- " << tolerance << (inside ? " from the scaled reference" : " (outside it)");
                return failWithPicture(image, name, what.str());
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult scaledNearFromTop(const PixelImage& image, const PixelImage& reference, int left,
                                             int top, int width, int height, int tolerance,
                                             const std::string& name) {
    // Converts the top edge to GL's bottom-up y: in a 100-high image, top 10 with height 20 gives
    // y = 100 - 30 = 70.
    return scaledNear(image, reference, left, image.height - (top + height), width, height, tolerance, name);
}

} // namespace lark::test
