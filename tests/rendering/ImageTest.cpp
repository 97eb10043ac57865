/*
 * Decodes encoded pictures of every supported container through Image and compares them with pixel
 * functions built on the fixtures in fx. The table kDecodeCases drives the whole-picture checks,
 * and its files also feed the sweeps over truncated and randomly damaged bytes. Every failing path
 * (hostile files, cut or damaged bytes, bad raw input, a missing file) must leave the image
 * exactly as expectEmpty describes, even when it held a picture before. Content sniffing, raw RGBA
 * copying and loading from a path are tested separately, and the tests after the namespace compare
 * against the reference corpus. The key set through DataUnwrap::setLkzKey is kept between calls,
 * so each test that decodes the enciphered fixture sets it first.
 */
#include "ImageFixtures.h"

#include "rendering/DataUnwrap.h"
#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include <zlib.h>

namespace {

using lark::Image;
using lark::PixelFormat;
using FileType = lark::Image::FileType;
namespace fx = lark::test::fixtures;

using Expected = std::function<std::vector<int>(int x, int y)>;

// Bytes per pixel of the four uncompressed formats. Any other format gives 0, which the damage
// test rejects with ASSERT_GT.
int channelsOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGBA8888:
        return 4;
    case PixelFormat::RGB888:
        return 3;
    case PixelFormat::LA88:
        return 2;
    case PixelFormat::L8:
        return 1;
    default:
        return 0;
    }
}

// A decoded image must be whole, or (after a failure) empty.
void expectEmpty(const Image& image) {
    // Every getter is checked, so a failure that freed the data but left a size, format or type
    // behind is still caught.
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getDataLength(), 0);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::UNSET);
    EXPECT_EQ(image.getFileType(), FileType::UNKNOWN);
    EXPECT_EQ(image.getNumberOfMipmaps(), 0);
}

// Decodes the whole vector, passing its size as the int64_t length the decoder takes.
bool decode(Image& image, const std::vector<unsigned char>& bytes) {
    return image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
}

// Each Expected gives one pixel's channels in the order of its case's format. expectPixels asserts
// that the count equals channelsOf(format).
const Expected kRgb = [](int x, int y) {
    auto c = fx::rgb(x, y);
    return std::vector<int>{c[0], c[1], c[2]};
};
// The same colours with alpha 255, for decoders that always give RGBA8888 even from an opaque
// source.
const Expected kRgbOpaque = [](int x, int y) {
    auto c = fx::rgb(x, y);
    return std::vector<int>{c[0], c[1], c[2], 255};
};
// Straight alpha: colour left as stored. The WebP cases use it, and they report
// hasPremultipliedAlpha false.
const Expected kRgbaStraight = [](int x, int y) {
    auto c = fx::rgb(x, y);
    return std::vector<int>{c[0], c[1], c[2], fx::alpha(x, y)};
};
// Each colour channel is scaled by its alpha through fx::premultiply, matching the cases flagged
// as premultiplied.
const Expected kRgbaPremultiplied = [](int x, int y) {
    auto c = fx::rgb(x, y);
    int a = fx::alpha(x, y);
    return std::vector<int>{fx::premultiply(c[0], a), fx::premultiply(c[1], a), fx::premultiply(c[2], a), a};
};
const Expected kGray = [](int x, int y) { return std::vector<int>{fx::gray(x, y)}; };
const Expected kGrayOpaque = [](int x, int y) {
    int g = fx::gray(x, y);
    return std::vector<int>{g, g, g, 255};
};
const Expected kGrayAlpha = [](int x, int y) { return std::vector<int>{fx::gray(x, y), fx::alpha(x, y)}; };
// 4-bit grey samples (x + 7y) % 16 widen to 8 bits by repeating the nibble.
const Expected kGray4Bit = [](int x, int y) { return std::vector<int>{((x + y * fx::W) % 16) * 17}; };
// The palette index repeats every four steps along x + y: pixel (3, 2) takes entry (3 + 2) % 4 =
// 1.
const Expected kPaletteRgb = [](int x, int y) {
    auto c = fx::kPalette[(x + y) % 4];
    return std::vector<int>{c[0], c[1], c[2]};
};
// Entries take their alpha from kPaletteAlpha and come out premultiplied, because the PNG carries
// transparency for its palette.
const Expected kPalettePremultiplied = [](int x, int y) {
    auto c = fx::kPalette[(x + y) % 4];
    int a = fx::kPaletteAlpha[(x + y) % 4];
    return std::vector<int>{fx::premultiply(c[0], a), fx::premultiply(c[1], a), fx::premultiply(c[2], a), a};
};
// The colour of (3, 2) is the transparent colour key.
const Expected kRgbKeyed = [](int x, int y) {
    // Only this one pixel matches the key. Premultiplied with alpha 0, all four of its channels
    // become 0.
    if (x == 3 && y == 2) {
        return std::vector<int>{0, 0, 0, 0};
    }
    auto c = fx::rgb(x, y);
    return std::vector<int>{c[0], c[1], c[2], 255};
};
// The 32 x 32 lossy fixtures hold four flat quadrants, so compression error gathers near the
// quadrant edges, which expectPixels skips.
const Expected kQuadrantRgb = [](int x, int y) {
    auto c = fx::kQuadrantRgb[fx::quadrant(x, y)];
    return std::vector<int>{c[0], c[1], c[2]};
};
const Expected kQuadrantRgbOpaque = [](int x, int y) {
    auto c = fx::kQuadrantRgb[fx::quadrant(x, y)];
    return std::vector<int>{c[0], c[1], c[2], 255};
};
const Expected kQuadrantRgbaStraight = [](int x, int y) {
    int q = fx::quadrant(x, y);
    auto c = fx::kQuadrantRgb[q];
    return std::vector<int>{c[0], c[1], c[2], fx::kQuadrantAlpha[q]};
};
const Expected kQuadrantGray = [](int x, int y) {
    return std::vector<int>{fx::kQuadrantGray[fx::quadrant(x, y)]};
};

// tolerance is the largest difference allowed in any channel. A value above 1 also marks the case
// as lossy for expectPixels.
struct DecodeCase {
    const char* file;
    int width, height;
    PixelFormat format;
    FileType type;
    bool hasAlpha;
    bool premultiplied;
    Expected expected;
    int tolerance;
};

const std::vector<DecodeCase> kDecodeCases = {
    {"png_rgb.png", 7, 5, PixelFormat::RGB888, FileType::PNG, false, false, kRgb, 0},
    {"png_rgba.png", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbaPremultiplied, 0},
    {"png_gray.png", 7, 5, PixelFormat::L8, FileType::PNG, false, false, kGray, 0},
    {"png_gray_alpha.png", 7, 5, PixelFormat::LA88, FileType::PNG, true, false, kGrayAlpha, 0},
    {"png_gray_4bit.png", 7, 5, PixelFormat::L8, FileType::PNG, false, false, kGray4Bit, 0},
    {"png_palette_trns.png", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kPalettePremultiplied,
     0},
    {"png_palette_2bit.png", 7, 5, PixelFormat::RGB888, FileType::PNG, false, false, kPaletteRgb, 0},
    {"png_rgb16.png", 7, 5, PixelFormat::RGB888, FileType::PNG, false, false, kRgb, 0},
    {"png_rgba16.png", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbaPremultiplied, 0},
    {"png_rgb_trns.png", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbKeyed, 0},
    {"png_interlaced.png", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbaPremultiplied, 0},
    {"png_rgba.png.gz", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbaPremultiplied, 0},
    {"png_rgba.lkz", 7, 5, PixelFormat::RGBA8888, FileType::PNG, true, true, kRgbaPremultiplied, 0},
    {"jpeg_rgb.jpg", 32, 32, PixelFormat::RGB888, FileType::JPEG, false, false, kQuadrantRgb, 8},
    {"jpeg_gray.jpg", 32, 32, PixelFormat::L8, FileType::JPEG, false, false, kQuadrantGray, 4},
    {"jpeg_progressive.jpg", 32, 32, PixelFormat::RGB888, FileType::JPEG, false, false, kQuadrantRgb, 8},
    {"tiff_rgb.tif", 7, 5, PixelFormat::RGBA8888, FileType::TIFF, true, true, kRgbOpaque, 0},
    {"tiff_gray_strips.tif", 7, 5, PixelFormat::RGBA8888, FileType::TIFF, true, true, kGrayOpaque, 0},
    // libtiff premultiplies with its own rounding.
    {"tiff_rgba_lzw.tif", 7, 5, PixelFormat::RGBA8888, FileType::TIFF, true, true, kRgbaPremultiplied, 1},
    {"webp_lossless.webp", 7, 5, PixelFormat::RGBA8888, FileType::WEBP, true, false, kRgbOpaque, 0},
    {"webp_lossless_alpha.webp", 7, 5, PixelFormat::RGBA8888, FileType::WEBP, true, false, kRgbaStraight, 0},
    {"webp_lossy.webp", 32, 32, PixelFormat::RGBA8888, FileType::WEBP, true, false, kQuadrantRgbOpaque, 8},
    {"webp_lossy_alpha.webp", 32, 32, PixelFormat::RGBA8888, FileType::WEBP, true, false,
     kQuadrantRgbaStraight, 8},
};

// Every pixel of the decoded image, rows top first, against the fixture's
// values. Lossy fixtures skip the two pixels on each side of a quadrant edge.
void expectPixels(const Image& image, const DecodeCase& c) {
    const int channels = channelsOf(c.format);
    // A tolerance of exactly 1, as for the LZW TIFF, still checks every pixel.
    const bool lossy = c.tolerance > 1;
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // For a 32-pixel side, width / 2 is 16, so columns 14 to 18 are skipped, along with
            // the same rows and the whole first row and column.
            if (lossy &&
                (std::abs(x - c.width / 2) <= 2 || std::abs(y - c.height / 2) <= 2 || x == 0 || y == 0)) {
                continue;
            }
            // Rows are packed with no padding. In a 7-wide RGB image, pixel (3, 2) starts at (2 *
            // 7 + 3) * 3 = 51.
            const unsigned char* p = image.getData() + (int64_t(y) * c.width + x) * channels;
            const std::vector<int> want = c.expected(x, y);
            ASSERT_EQ(int(want.size()), channels);
            for (int ch = 0; ch < channels; ++ch) {
                // The count is raised only when a channel is out of tolerance, so every miss is
                // counted but only the first five are reported.
                if (std::abs(int(p[ch]) - want[ch]) > c.tolerance && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": got "
                                  << int(p[ch]) << ", want " << want[ch];
                }
            }
        }
    }
    // This also catches the misses beyond the fifth, which got no message of their own.
    EXPECT_EQ(mismatches, 0);
}

// A fresh Image for each fixture, so nothing carries over between cases.
TEST(ImageDecode, FixturesDecodeToTheirPixels) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const auto bytes = fx::readImage(c.file);
        ASSERT_FALSE(bytes.empty());
        Image image;
        ASSERT_TRUE(decode(image, bytes));
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getRenderFormat(), c.format);
        EXPECT_EQ(image.getFileType(), c.type);
        EXPECT_EQ(image.hasAlpha(), c.hasAlpha);
        EXPECT_FALSE(image.isCompressed());
        EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
        ASSERT_NE(image.getData(), nullptr);
        // Length equal to width x height x channels proves the rows are packed and the buffer is
        // whole before the pixel walk reads it.
        ASSERT_EQ(image.getDataLength(), int64_t(c.width) * c.height * channelsOf(c.format));
        expectPixels(image, c);
    }
}

TEST(ImageDecode, PaletteEntryWithTransparencyIsPremultiplied) {
    Image image;
    ASSERT_TRUE(decode(image, fx::readImage("png_palette_trns.png")));
    ASSERT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    // Pixel (0, 0) is palette entry 0: (200, 100, 50) with alpha 128.
    const unsigned char* p = image.getData();
    // 200 * 128 / 255 ≈ 100.4, 100 * 128 / 255 ≈ 50.2, and 50 * 128 / 255 ≈ 25.1 give 100, 50 and
    // 25.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{100, 50, 25, 128}));
}

TEST(ImageDecode, WrappedDataDecodesExactlyLikeThePlainFile) {
    Image plain;
    ASSERT_TRUE(decode(plain, fx::readImage("png_rgba.png")));
    // The plain PNG's decoded bytes are the reference that each wrapped form must match exactly.
    const std::vector<unsigned char> want(plain.getData(), plain.getData() + plain.getDataLength());

    auto enciphered = fx::readImage("png_rgba_enciphered.lkz");
    Image image;
    // Flipping one bit of the last key word must make deciphering fail and leave the image empty,
    // with no garbled picture.
    lark::DataUnwrap::setLkzKey(fx::kLkzKey[0], fx::kLkzKey[1], fx::kLkzKey[2], fx::kLkzKey[3] ^ 1);
    EXPECT_FALSE(decode(image, enciphered)) << "a wrong key must not decipher";
    expectEmpty(image);
    // The correct key is restored before the loop, because the enciphered file is decoded again
    // there.
    lark::DataUnwrap::setLkzKey(fx::kLkzKey[0], fx::kLkzKey[1], fx::kLkzKey[2], fx::kLkzKey[3]);

    // One Image is reused for all three decodes, so each success must replace the previous
    // picture.
    for (const char* name : {"png_rgba.png.gz", "png_rgba.lkz", "png_rgba_enciphered.lkz"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decode(image, fx::readImage(name)));
        EXPECT_EQ(image.getFileType(), FileType::PNG);
        EXPECT_EQ(std::vector<unsigned char>(image.getData(), image.getData() + image.getDataLength()), want);
    }
}

TEST(ImageDecode, HostileFilesFailAndLeaveTheImageEmpty) {
    const char* files[] = {
        "png_side_too_long.png",    "png_too_many_pixels.png", "png_lying_size.png",
        "png_short_image_data.png", "png_bad_checksum.png",    "jpeg_too_wide.jpg",
        "jpeg_bogus_sampling.jpg",  "jpeg_600_scans.jpg",      "tiff_side_too_long.tif",
        "tiff_strip_past_end.tif",  "webp_bad_signature.webp", "lkz_version3.lkz",
        "lkz_lying_length.lkz",     "lkz_huge_length.lkz",     "lkz_type1.lkz",
        "gzip_bad_checksum.gz",     "jpeg_cut_scan.jpg",       "jpeg_progressive_cut.jpg",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto bytes = fx::readImage(std::string("hostile/") + name);
        ASSERT_FALSE(bytes.empty());
        Image image;
        // A good picture is loaded first, so the failed decode that follows must drop it, and a
        // never-filled image cannot pass expectEmpty.
        ASSERT_TRUE(decode(image, fx::readImage("png_rgb.png"))); // a failure also drops what was there
        EXPECT_FALSE(decode(image, bytes));
        expectEmpty(image);
    }
}

TEST(ImageDecode, UndecodableInputFailsCleanly) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // A 52-byte buffer, all zero apart from the tag at offset 44. The detection test shows this is
    // enough to be sniffed as PVR.
    std::vector<unsigned char> pvr(52, 0);
    pvr[44] = 'P', pvr[45] = 'V', pvr[46] = 'R', pvr[47] = '!';
    const std::vector<Case> cases = {
        {"JPEG start of 8 bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}},
        {"4 bytes tried as TGA", {0x00, 0x01, 0x02, 0x03}},
        {"PVR of pixel type 0", pvr},
        {"PKM with half its block", {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 4, 0, 4, 0, 4, 0, 4, 0, 0, 0, 0}},
        {"DDS shorter than its header", {'D', 'D', 'S', ' ', 124, 0, 0, 0}},
        {"KTX shorter than its header", {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB}},
        {"gzip that is not", {0x1F, 0x8B, 0x08, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_FALSE(decode(image, c.bytes));
        expectEmpty(image);
    }
    Image image;
    // A null pointer, and lengths of zero and below, must be refused and leave the image empty.
    EXPECT_FALSE(image.initFromEncodedData(nullptr, 10));
    const unsigned char one = 0xFF;
    EXPECT_FALSE(image.initFromEncodedData(&one, 0));
    EXPECT_FALSE(image.initFromEncodedData(&one, -1));
    expectEmpty(image);
}

// Every decode fixture, plus the enciphered file, which is not in kDecodeCases and needs the key
// set.
std::vector<std::string> allFixtures() {
    std::vector<std::string> names;
    for (const DecodeCase& c : kDecodeCases) {
        names.push_back(c.file);
    }
    names.push_back("png_rgba_enciphered.lkz");
    return names;
}

TEST(ImageDecode, EveryTruncationOfEveryFixtureFails) {
    // The enciphered fixture is in the list, so the correct key must be set, whatever earlier
    // tests left.
    lark::DataUnwrap::setLkzKey(fx::kLkzKey[0], fx::kLkzKey[1], fx::kLkzKey[2], fx::kLkzKey[3]);
    for (const std::string& name : allFixtures()) {
        SCOPED_TRACE(name);
        const auto bytes = fx::readImage(name);
        // Every proper prefix from 1 byte up to one byte short of the file. The first prefix that
        // decodes ends that file's sweep, so one fault does not flood the output.
        for (size_t length = 1; length < bytes.size(); ++length) {
            // A copy of exactly that length, so that reading past it is caught.
            std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + long(length));
            Image image;
            if (decode(image, prefix)) {
                ADD_FAILURE() << "decoded from the first " << length << " of " << bytes.size() << " bytes";
                break;
            }
            expectEmpty(image);
        }
    }
}

// libjpeg reads an end marker met too early as the end of the data and fills the rest of
// the image with grey: every cut, closed by an end marker, must still fail.
TEST(ImageDecode, JpegCutShortAndClosedByAnEndMarkerFails) {
    for (const char* name : {"jpeg_rgb.jpg", "jpeg_gray.jpg", "jpeg_progressive.jpg"}) {
        SCOPED_TRACE(name);
        const auto bytes = fx::readImage(name);
        ASSERT_GT(bytes.size(), 2u);
        ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
        ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
        // Each cut from 2 bytes on gets FF D9 appended. Since each file already ends with FF D9,
        // only the cut at size - 2 rebuilds the original file and must decode.
        for (size_t length = 2; length <= bytes.size() - 2; ++length) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + long(length));
            cut.push_back(0xFF);
            cut.push_back(0xD9);
            Image image;
            const bool whole = length == bytes.size() - 2;
            if (decode(image, cut) != whole) {
                ADD_FAILURE() << (whole ? "the whole file failed" : "decoded when cut after ") << length
                              << " of " << bytes.size() << " bytes";
                break;
            }
            if (!whole) {
                expectEmpty(image);
            }
        }
    }
}

TEST(ImageDecode, DamagedBytesNeverGiveAHalfBuiltImage) {
    lark::DataUnwrap::setLkzKey(fx::kLkzKey[0], fx::kLkzKey[1], fx::kLkzKey[2], fx::kLkzKey[3]);
    // The fixed seed makes the same damage happen on every run, so a failure can be reproduced.
    std::mt19937 random(20240613);
    for (const std::string& name : allFixtures()) {
        SCOPED_TRACE(name);
        const auto bytes = fx::readImage(name);
        for (int round = 0; round < 150; ++round) {
            auto damaged = bytes;
            // One to four bytes are overwritten with random values. A value may equal the byte it
            // replaces, leaving the file unchanged.
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
            }
            Image image;
            // A refused file must be empty, like every other failure.
            if (!decode(image, damaged)) {
                expectEmpty(image);
                continue;
            }
            // Damage the decoder tolerates still gives a whole image.
            const int channels = channelsOf(image.getRenderFormat());
            ASSERT_GT(channels, 0);
            ASSERT_NE(image.getData(), nullptr);
            EXPECT_EQ(image.getDataLength(), int64_t(image.getWidth()) * image.getHeight() * channels);
        }
    }
}

TEST(ImageDetect, FileTypeByContent) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        FileType type;
    };
    // Most pairs of cases sit one byte either side of a length limit. The PNG signature alone is
    // not enough, while the signature and one more byte are.
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Pads the given bytes with zeros up to the total length.
    auto withTail = [](std::vector<unsigned char> v, size_t total) {
        v.resize(total, 0);
        return v;
    };
    // A zero buffer of the total length with the text copied in at the offset.
    auto at = [](size_t total, size_t offset, const std::string& text) {
        std::vector<unsigned char> v(total, 0);
        std::copy(text.begin(), text.end(), v.begin() + long(offset));
        return v;
    };
    auto cutLast = [](std::vector<unsigned char> v) {
        v.pop_back();
        return v;
    };
    // The length is given because the text holds NUL bytes, which would otherwise end the string
    // at the fourth byte.
    const std::string riff("RIFF\x04\0\0\0WEBP", 12);
    std::vector<unsigned char> pvr3 = at(52, 0, "PVR");
    pvr3[3] = 3;
    // A 16-byte PKM header. paddedWidth goes to byte 9, width to byte 13, and both heights to 8,
    // in the low byte of each big-endian pair.
    auto pkm = [](int paddedWidth, int width) {
        return std::vector<unsigned char>{'P', 'K',
                                          'M', ' ',
                                          '1', '0',
                                          0,   0,
                                          0,   static_cast<unsigned char>(paddedWidth),
                                          0,   8,
                                          0,   static_cast<unsigned char>(width),
                                          0,   8};
    };
    const std::vector<Case> cases = {
        {"PNG signature alone", png, FileType::UNKNOWN},
        {"PNG signature and a byte", withTail(png, 9), FileType::PNG},
        {"JPEG start in 4 bytes", {0xFF, 0xD8, 0xFF, 0xE0}, FileType::UNKNOWN},
        {"JPEG start in 5 bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0}, FileType::JPEG},
        {"TIFF little-endian in 4 bytes", {'I', 'I', 0x2A, 0}, FileType::UNKNOWN},
        {"TIFF little-endian", {'I', 'I', 0x2A, 0, 8}, FileType::TIFF},
        {"TIFF big-endian", {'M', 'M', 0, 0x2A, 0}, FileType::TIFF},
        {"WebP in 12 bytes", at(12, 0, riff), FileType::UNKNOWN},
        {"WebP in 13 bytes", at(13, 0, riff), FileType::WEBP},
        {"PVR 2 tag in 51 bytes", at(51, 44, "PVR!"), FileType::UNKNOWN},
        {"PVR 2 tag", at(52, 44, "PVR!"), FileType::PVR},
        {"PVR 3 version", pvr3, FileType::PVR},
        {"PKM header", pkm(8, 5), FileType::ETC},
        {"PKM padded by a whole block", pkm(9, 5), FileType::UNKNOWN},
        {"PKM header cut short", cutLast(pkm(8, 5)), FileType::UNKNOWN},
        {"DDS", at(8, 0, "DDS "), FileType::S3TC},
        {"KTX", at(12, 1, "KTX 11"), FileType::ATITC},
        {"anything else", {0x00, 0x01, 0x02, 0x03}, FileType::UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::detectFileType(c.bytes.data(), int64_t(c.bytes.size())), c.type);
    }
    // A null pointer with a nonzero length is sniffed as nothing.
    EXPECT_EQ(Image::detectFileType(nullptr, 20), FileType::UNKNOWN);
}

TEST(ImageRaw, CopiesRgbaPixels) {
    // 24 bytes: 3 x 2 pixels of 4 channels each.
    const std::vector<unsigned char> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    Image image;
    ASSERT_TRUE(image.initFromRawRGBA(pixels.data(), int64_t(pixels.size()), 3, 2, 8, false));
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image.getFileType(), FileType::UNKNOWN);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    EXPECT_TRUE(image.hasAlpha());
    ASSERT_EQ(image.getDataLength(), 24);
    // The image holds its own copy and does not point into the caller's buffer.
    EXPECT_NE(image.getData(), pixels.data());
    EXPECT_EQ(std::vector<unsigned char>(image.getData(), image.getData() + 24), pixels);

    // The same 24 bytes read as 2 x 3 refill the same image. The final true flags the alpha as
    // premultiplied.
    ASSERT_TRUE(image.initFromRawRGBA(pixels.data(), int64_t(pixels.size()), 2, 3, 8, true));
    EXPECT_TRUE(image.hasPremultipliedAlpha());
}

TEST(ImageRaw, RefusesWhatItCannotCopy) {
    const std::vector<unsigned char> pixels(64, 7);
    struct Case {
        const char* name;
        int64_t length;
        int width, height;
    };
    // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes, so 63 is one byte short. 16385 is one more than
    // the 16384 side used elsewhere as the largest allowed.
    const Case cases[] = {
        {"zero width", 64, 0, 4},
        {"zero height", 64, 4, 0},
        {"negative width", 64, -4, 4},
        {"source shorter than the pixels", 63, 4, 4},
        {"side over the cap", 64, 16385, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_FALSE(image.initFromRawRGBA(pixels.data(), c.length, c.width, c.height, 8, true));
        expectEmpty(image);
    }
}

TEST(ImageFile, ReadsAWholeFileAndKeepsItsPath) {
    const std::string path = fx::imagePath("png_rgba.png");
    Image image;
    // Loading by path keeps that path, which getFilePath returns unchanged.
    ASSERT_TRUE(image.initFromFile(path));
    EXPECT_EQ(image.getFilePath(), path);
    EXPECT_EQ(image.getWidth(), fx::W);

    Image missing;
    // A missing file fails the same way as bad data and leaves the image empty.
    EXPECT_FALSE(missing.initFromFullPath(fx::imagePath("no-such-file.png")));
    expectEmpty(missing);
}

} // namespace

// Files of the reference corpus (tests/data/corpus, scripts/make-reference-corpus.py).
std::vector<unsigned char> corpusFile(const std::string& name) {
    // Reads a file by its name under the corpus folder of LARK_TEST_DATA_DIR.
    return fx::readFile(std::string(LARK_TEST_DATA_DIR) + "/corpus/" + name);
}

// The mean difference of two pictures' channels (the same size and format).
double meanDifference(const Image& a, const Image& b) {
    // A length mismatch is reported, but only the shared length is compared.
    EXPECT_EQ(a.getDataLength(), b.getDataLength());
    const int64_t length = std::min(a.getDataLength(), b.getDataLength());
    double sum = 0;
    for (int64_t i = 0; i < length; ++i) {
        sum += std::abs(int(a.getData()[i]) - int(b.getData()[i]));
    }
    // Nothing to compare gives 1e9, so any bound on the difference fails, and so does the exact
    // 0.0 check.
    return length > 0 ? sum / double(length) : 1e9;
}

// Deflate inflates up to 1032 times: the guard against a tiny file claiming a
// huge picture is taken on the rows the stream holds (one bit a pixel here),
// not on the picture they expand to. The guard still refuses the lie.
TEST(ImageDecode, PngWhoseStreamInflatesFarDecodes) {
    for (const char* name :
         {"png/far_grey_1_1024x1024.png", "png/far_2bit_1000x700.png", "png/far_palette_4_640x480.png"}) {
        SCOPED_TRACE(name);
        const auto bytes = corpusFile(name);
        // Each file is under 1000 bytes but must still decode to a whole picture.
        ASSERT_LT(bytes.size(), 1000u);
        Image image;
        ASSERT_TRUE(decode(image, bytes));
        EXPECT_EQ(image.getDataLength(),
                  int64_t(image.getWidth()) * image.getHeight() * channelsOf(image.getRenderFormat()));
    }
    // 16384 x 4096 one-bit pixels are 8 MiB of rows: no 400 bytes hold them.
    auto lying = corpusFile("png/far_grey_1_1024x1024.png");
    // Width and height are written big-endian into IHDR at offsets 16 and 20. With i = 0 the shift
    // is 24, so the top byte goes first.
    const uint32_t width = 16384, height = 4096;
    for (int i = 0; i < 4; ++i) {
        lying[16 + i] = uint8_t(width >> (24 - 8 * i));
        lying[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12. It is written
    // back at offset 29, so the file fails at the size guard and not on its checksum.
    const uLong crc = crc32(crc32(0, nullptr, 0), lying.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        lying[29 + i] = uint8_t(crc >> (24 - 8 * i));
    }
    // Stdout is captured to confirm that the refusal comes from the size guard, by the message it
    // logs.
    testing::internal::CaptureStdout();
    Image image;
    EXPECT_FALSE(decode(image, lying));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PNG data too short for 16384 x 4096 pixels"),
              std::string::npos);
}

// CMYK, stored inverted under Adobe's marker as Adobe (and Pillow, and
// ImageMagick) write it, decodes to the colours of the same picture in RGB.
TEST(ImageDecode, CmykJpegDecodesToItsColours) {
    Image rgb;
    // An RGB JPEG of the same picture is the reference the CMYK files are measured against.
    ASSERT_TRUE(decode(rgb, corpusFile("jpeg/baseline_444.jpg")));
    for (const char* name : {"jpeg/cmyk.jpg", "jpeg/cmyk_magick.jpg"}) {
        SCOPED_TRACE(name);
        Image cmyk;
        ASSERT_TRUE(decode(cmyk, corpusFile(name)));
        EXPECT_EQ(cmyk.getRenderFormat(), PixelFormat::RGB888);
        EXPECT_FALSE(cmyk.hasPremultipliedAlpha());
        // A mean difference below 4 per channel allows for lossy coding while still catching
        // inverted or swapped inks.
        EXPECT_LT(meanDifference(cmyk, rgb), 4.0);
    }
}

TEST(ImageDecode, TiffReaderFaults) {
    // Uncompressed tiles of separate planes were refused by libtiff's own
    // read path; they decode to the same picture as the same file in strips.
    Image strips, tiles;
    ASSERT_TRUE(decode(strips, corpusFile("tiff/rgba_raw.tif")));
    ASSERT_TRUE(decode(tiles, corpusFile("tiff/rgba_tiled_planar.tif")));
    // The tiled planar file must match the strip file to the byte, not just within a tolerance.
    EXPECT_EQ(meanDifference(tiles, strips), 0.0);

    // Grey with straight alpha comes out premultiplied, as flagged, like colour.
    Image grey;
    ASSERT_TRUE(decode(grey, corpusFile("tiff/grey_alpha_deflate.tif")));
    ASSERT_TRUE(grey.hasPremultipliedAlpha());
    const std::vector<unsigned char> reference = corpusFile("tiff/grey_alpha_deflate.tif.rgba");
    ASSERT_EQ(int64_t(reference.size()), grey.getDataLength());
    int faint = 0;
    // Walks the RGBA reference in steps of 4 and checks the first channel against reference times
    // alpha / 255. For example, 200 with alpha 64 gives about 50.2, allowed within 1.
    for (size_t i = 0; i < reference.size(); i += 4) {
        const int a = reference[i + 3];
        // Pixels with alpha under 128 are counted, so the test fails unless premultiplying changes
        // some values by a lot.
        faint += a < 128;
        EXPECT_NEAR(grey.getData()[i], reference[i] * a / 255.0, 1.0) << "pixel " << i / 4;
    }
    EXPECT_GT(faint, 0);

    // A colour map cut short is no grey picture: libtiff drops the map and
    // goes on, the engine refuses the file.
    const auto palette = corpusFile("tiff/palette_packbits.tif");
    // Half the file is kept, which cuts the colour map short.
    const std::vector<unsigned char> cut(palette.begin(), palette.begin() + long(palette.size() / 2));
    testing::internal::CaptureStdout();
    Image image;
    EXPECT_FALSE(decode(image, cut));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("TIFF data is damaged"), std::string::npos);
}
