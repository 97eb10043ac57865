#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lark::test {

Rgba PixelImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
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
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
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
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

bool colorNear(const Rgba& a, const Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string testOutputDir() {
    std::string dir = LARK_TEST_OUTPUT_DIR;
    std::error_code ignored;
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

} // namespace lark::test
