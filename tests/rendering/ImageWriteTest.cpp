/*
 * Checks that Image writes files the way its callers expect: PNGs keep straight alpha and
 * top-first rows, the path picks PNG or JPEG, toRGB drops alpha, JPEG keeps fine detail,
 * unsupported images and bad paths are refused without leaving files, and log lines stay one
 * bounded line. Each test writes into its own TempDir and then lists it, so a stray or partial
 * file shows up as an extra name. Files are read back through libpng's simplified reader, through
 * Image itself, or both.
 */
#include "ImageFixtures.h"

#include "core/Log.h"
#include "rendering/Image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using lark::Image;
using lark::PixelFormat;
namespace fx = lark::test::fixtures;
namespace fs = std::filesystem;

// Gives each test a fresh directory under /tmp and deletes it with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/lark-image-XXXXXX";
        _path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing if removal fails.
        fs::remove_all(_path, ignored);
    }
    std::string file(const std::string& name) const { return _path + "/" + name; }
    // Lists only the directory's direct entries, by file name, so tests can compare them with the
    // exact names they expect.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(_path)) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    }

private:
    std::string _path;
};

// Reads a PNG with libpng's own simplified reader, as straight RGBA.
bool readPngStraight(const std::string& path, int& width, int& height, bool& fileHasAlpha,
                     std::vector<unsigned char>& rgba) {
    // The simplified API needs a zeroed png_image with its version set before it will begin
    // reading.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // Records whether the file itself stores alpha before the format is overwritten to ask libpng
    // for an RGBA conversion.
    fileHasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    width = int(image.width);
    height = int(image.height);
    // PNG_IMAGE_SIZE uses the format just set, so it allows 4 bytes a pixel: 4 x 3 pixels gives 48
    // bytes.
    rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng work out the packed stride itself.
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// A straight (unpremultiplied) colour; here the rows leave a at 0, and each pixel's alpha comes
// from its column.
struct Straight {
    int r, g, b, a;
};

TEST(ImageWrite, PngStoresStraightAlphaWithRowsTopFirst) {
    // 4 x 3 pixels; each row has its own colour, each column its own alpha.
    const Straight rows[3] = {{250, 20, 10, 0}, {30, 240, 60, 0}, {12, 34, 230, 0}};
    // The last column is fully transparent, so its stored colour must read back as black.
    const int alphas[4] = {255, 200, 128, 0};
    std::vector<unsigned char> premultiplied;
    for (const Straight& row : rows) {
        for (int a : alphas) {
            for (int c : {row.r, row.g, row.b}) {
                // Pixels go in top row first, left to right; each colour channel is premultiplied
                // by the column's alpha, and alpha is stored as it is.
                premultiplied.push_back(static_cast<unsigned char>(fx::premultiply(c, a)));
            }
            premultiplied.push_back(static_cast<unsigned char>(a));
        }
    }
    Image image;
    ASSERT_TRUE(image.initFromRawRGBA(premultiplied.data(), int64_t(premultiplied.size()), 4, 3, 8, true));
    TempDir dir;
    // false keeps the alpha channel in the written PNG.
    ASSERT_TRUE(image.writeToFile(dir.file("out.png"), false));
    // Only the target name may remain, so no temporary file is left behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.png"});

    int width = 0, height = 0;
    bool fileHasAlpha = false;
    std::vector<unsigned char> stored;
    ASSERT_TRUE(readPngStraight(dir.file("out.png"), width, height, fileHasAlpha, stored));
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 3);
    EXPECT_TRUE(fileHasAlpha);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
            // Byte offset of pixel (x, y) in the 4-wide RGBA rows: pixel (1, 2) starts at (2 * 4 +
            // 1) * 4 = 36.
            const unsigned char* p = &stored[size_t(y * 4 + x) * 4];
            const int a = alphas[x];
            ASSERT_EQ(p[3], a);
            // Premultiplying lost precision; straight colours come back within 255 / alpha.
            const int tolerance = a == 0 ? 0 : (255 + a - 1) / a;
            // With alpha 0 no colour survives premultiplying, so the expected channels are 0.
            const int want[3] = {a ? rows[y].r : 0, a ? rows[y].g : 0, a ? rows[y].b : 0};
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(p[c], want[c], tolerance) << "channel " << c;
            }
        }
    }

    // Reading the file back through Image gives premultiplied bytes again, each within one level
    // of the input.
    Image back;
    ASSERT_TRUE(back.initFromFile(dir.file("out.png")));
    ASSERT_EQ(back.getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(back.getDataLength(), int64_t(premultiplied.size()));
    for (size_t i = 0; i < premultiplied.size(); ++i) {
        EXPECT_NEAR(back.getData()[i], premultiplied[i], 1) << "byte " << i;
    }
}

// A 32 x 32 picture of the four flat quadrants, opaque.
std::vector<unsigned char> quadrantRgba() {
    // Row by row, each pixel takes its quadrant's flat colour and an alpha of 255.
    std::vector<unsigned char> out;
    for (int y = 0; y < fx::LH; ++y) {
        for (int x = 0; x < fx::LW; ++x) {
            const auto& c = fx::kQuadrantRgb[fx::quadrant(x, y)];
            out.insert(out.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                   static_cast<unsigned char>(c[2]), 255});
        }
    }
    return out;
}

TEST(ImageWrite, PathChoosesTheFormatAndToRgbDropsAlpha) {
    // toRGB is passed to writeToFile, rgbSource makes the source an RGB888 image, png is the file
    // type expected on disk, and decoded is the format expected after reading it back.
    struct Case {
        const char* name;
        bool toRGB;
        bool rgbSource;
        bool png;
        PixelFormat decoded;
    };
    // The cases show that the extension is matched without regard to case and that
    // "picture.png.bak" is still written as PNG. Names ending in .jpg, or with no extension, give
    // a JPEG. An RGB888 source yields a 24-bit PNG even without toRGB.
    const Case cases[] = {
        {"picture.png", false, false, true, PixelFormat::RGBA8888},
        {"picture.png", true, false, true, PixelFormat::RGB888},
        {"PICTURE.PNG", false, false, true, PixelFormat::RGBA8888},
        {"picture.png.bak", false, false, true, PixelFormat::RGBA8888},
        {"picture.png", false, true, true, PixelFormat::RGB888},
        {"uplode.jpg", false, false, false, PixelFormat::RGB888},
        {"uplode.jpg", true, true, false, PixelFormat::RGB888},
        {"no-extension", false, false, false, PixelFormat::RGB888},
    };
    const auto rgba = quadrantRgba();
    std::vector<unsigned char> rgb;
    // The reference picture without alpha: the first three of every four bytes.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " toRGB " << c.toRGB << " rgbSource " << c.rgbSource);
        Image image;
        if (c.rgbSource) {
            // An RGB888 image: a 24-bit PNG of the same picture, decoded.
            Image source;
            // The only way shown to get an RGB888 Image is to write a PNG with toRGB set and
            // decode it.
            ASSERT_TRUE(source.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), fx::LW, fx::LH, 8, true));
            TempDir staging;
            ASSERT_TRUE(source.writeToFile(staging.file("rgb.png"), true));
            ASSERT_TRUE(image.initFromFile(staging.file("rgb.png")));
            ASSERT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
        } else {
            ASSERT_TRUE(image.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), fx::LW, fx::LH, 8, true));
        }
        TempDir dir;
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(image.writeToFile(path, c.toRGB));
        // The file keeps the exact name it was given, including upper case and the extra suffix.
        EXPECT_EQ(dir.names(), std::vector<std::string>{c.name});

        const auto bytes = fx::readFile(path);
        // File-type detection is given at least the 8 bytes of a PNG signature.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(Image::detectFileType(bytes.data(), int64_t(bytes.size())),
                  c.png ? Image::FileType::PNG : Image::FileType::JPEG);
        Image back;
        ASSERT_TRUE(back.initFromEncodedData(bytes.data(), int64_t(bytes.size())));
        EXPECT_EQ(back.getRenderFormat(), c.decoded);
        ASSERT_EQ(back.getWidth(), fx::LW);
        ASSERT_EQ(back.getHeight(), fx::LH);
        // Decoded data is packed at 3 or 4 bytes a pixel, depending on the decoded format.
        const int channels = c.decoded == PixelFormat::RGBA8888 ? 4 : 3;
        // PNG is exact; the JPEG is written at the highest quality with full
        // colour resolution, so flat areas come back within a few levels.
        const int tolerance = c.png ? 0 : 3;
        int bad = 0;
        for (int y = 0; y < fx::LH; ++y) {
            for (int x = 0; x < fx::LW; ++x) {
                // For JPEG, pixels within one of the midlines, where the quadrants meet and
                // colours bleed, are skipped.
                const bool nearEdge = std::abs(x - fx::LW / 2) < 2 || std::abs(y - fx::LH / 2) < 2;
                if (!c.png && nearEdge) {
                    continue;
                }
                const unsigned char* p = back.getData() + (y * fx::LW + x) * channels;
                const unsigned char* want = &rgb[size_t(y * fx::LW + x) * 3];
                for (int ch = 0; ch < 3; ++ch) {
                    // Every mismatch counts in bad, but only the first three are reported, which
                    // keeps the output short.
                    if (std::abs(p[ch] - want[ch]) > tolerance && ++bad <= 3) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": "
                                      << int(p[ch]) << " want " << int(want[ch]);
                    }
                }
                if (channels == 4) {
                    // The written picture was opaque, so alpha must read back as 255.
                    EXPECT_EQ(p[3], 255);
                }
            }
        }
    }
}

TEST(ImageWrite, JpegIsWrittenAtTheHighestQuality) {
    // Busy detail that lower qualities smooth away.
    std::vector<unsigned char> rgb;
    // A fixed-seed linear congruential sequence gives the same noise on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Seven bits of the state give 0 to 127, so channels stay between 64 and 191, away from
        // clipping at 0 and 255.
        rgb.push_back(static_cast<unsigned char>(64 + ((seed >> 16) & 127)));
    }
    std::vector<unsigned char> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    Image image;
    ASSERT_TRUE(image.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), 64, 64, 8, true));
    TempDir dir;
    ASSERT_TRUE(image.writeToFile(dir.file("detail.jpg"), false));
    Image back;
    ASSERT_TRUE(back.initFromFile(dir.file("detail.jpg")));
    // The JPEG decodes to RGB: 64 * 64 * 3 = 12288 bytes.
    ASSERT_EQ(back.getDataLength(), int64_t(rgb.size()));
    double total = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        total += std::abs(int(back.getData()[i]) - int(rgb[i]));
    }
    // Quality 100 stays near half a level on average; 95 is already above 3.
    EXPECT_LT(total / double(rgb.size()), 1.5);
}

TEST(ImageWrite, RefusesWhatItCannotWrite) {
    TempDir dir;
    Image gray;
    ASSERT_TRUE(gray.initFromFile(fx::imagePath("png_gray.png")));
    Image grayAlpha;
    ASSERT_TRUE(grayAlpha.initFromFile(fx::imagePath("png_gray_alpha.png")));
    Image empty;
    const auto rgba = quadrantRgba();
    Image fine;
    ASSERT_TRUE(fine.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), fx::LW, fx::LH, 8, true));

    // A grey image is refused as PNG, and a grey-with-alpha image as JPEG even with toRGB set.
    EXPECT_FALSE(gray.writeToFile(dir.file("gray.png"), false));
    EXPECT_FALSE(grayAlpha.writeToFile(dir.file("gray.jpg"), true));
    // An Image that was never initialised is refused, as is a path whose folder does not exist.
    EXPECT_FALSE(empty.writeToFile(dir.file("empty.png"), false));
    EXPECT_FALSE(fine.writeToFile(dir.file("missing-folder/out.png"), false));
    EXPECT_TRUE(dir.names().empty()) << "nothing, not even a partial file, is left behind";

    // A folder in the way: the file is encoded and written, but cannot take its name.
    fs::create_directories(dir.file("taken.jpg/inside"));
    EXPECT_FALSE(fine.writeToFile(dir.file("taken.jpg"), true));
    // Only the blocking folder remains, so the encoded data written before the rename failed has
    // been removed.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.jpg"});
}

// A picture's path may come from outside (the picture cache names files after
// a server's addresses): the line that names it stays one line of bounded
// length, whatever the path holds.
TEST(ImageWrite, APathInALogLineStaysOnOneBoundedLine) {
    TempDir dir;
    // One name holds a line feed and one is 600 characters long: both must be escaped or shortened
    // in the log.
    const std::string feed = dir.file("line\nfeed.png");
    const std::string longPath = dir.file(std::string(600, 'a') + ".png");
    Image gray;
    ASSERT_TRUE(gray.initFromFile(fx::imagePath("png_gray.png")));
    const auto rgba = quadrantRgba();
    Image fine;
    ASSERT_TRUE(fine.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), fx::LW, fx::LH, 8, true));
    struct Case {
        const char* name;
        std::function<bool()> call;
        std::string line;
    };
    // Expected lines are built with shownInLog itself, so the test checks where the path appears
    // and how many lines result, not the escaping rules.
    const std::vector<Case> cases = {
        {"a missing picture whose name holds a line feed", [&] { return Image().initFromFullPath(feed); },
         "lark::Image: no data in file \"" + lark::shownInLog(feed) + "\""},
        {"a missing picture of a long name", [&] { return Image().initFromFullPath(longPath); },
         "lark::Image: no data in file \"" + lark::shownInLog(longPath) + "\""},
        {"a grey picture saved under a name with a line feed", [&] { return gray.writeToFile(feed, false); },
         "lark::Image: only RGBA8888 and RGB888 images can be saved (\"" + lark::shownInLog(feed) + "\")"},
        {"an empty picture saved under a long name", [&] { return Image().writeToFile(longPath, false); },
         "lark::Image: only RGBA8888 and RGB888 images can be saved (\"" + lark::shownInLog(longPath) +
             "\")"},
        {"a picture saved into a missing folder whose name holds a line feed",
         [&] { return fine.writeToFile(feed + "/out.png", false); },
         "cannot write " + lark::shownInLog(feed + "/out.png") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Image logs to standard output, so capturing it gives exactly the text the call produced.
        testing::internal::CaptureStdout();
        const bool done = c.call();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(done);
        EXPECT_EQ(logged, c.line + "\n");
        // Exactly one newline: the one ending the message, none coming from the path.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
        // The escaped path is bounded by kShownInLogLimit; 120 more characters leave room for the
        // fixed message text.
        EXPECT_LT(logged.size(), lark::kShownInLogLimit + 120);
    }
    // No case creates a file, not even under the escaped names.
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
