// The reference corpus: every file under tests/data/corpus/<format>/, listed
// in that folder's MANIFEST.tsv, decoded through lark::Image and compared with
// the decode an independent reference decoder made of it (<file>.rgba, or
// <file>.rgba.gz: RGBA8, straight alpha, top row first). Files the engine must
// refuse are marked "refuse". Every file is also cut short at a spread of
// points and damaged by seeded bit flips.
//
// The manifest's columns: file, width, height, tolerance (the largest
// difference allowed in any channel, or "refuse"), rows (the order the engine
// gives: "top" or "bottom" first), alpha (what the image reports:
// "straight" or "premultiplied") and source (what wrote and decoded it).
#include "PlainPixels.h"
#include "core/Configuration.h"
#include "rendering/Image.h"
#include "rendering/PixelFormat.h"
#include "support/Pixels.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using lark::Image;
using lark::PixelFormat;

struct CorpusFile {
    std::string format; // the folder under tests/data/corpus
    std::string name;
    std::string path;
    int width = 0;
    int height = 0;
    bool refuse = false;
    int tolerance = 0;
    bool bottomFirst = false;
    bool premultiplied = false;
    std::string source;
    std::vector<unsigned char> bytes; // the file's content

    std::string label() const { return format + "/" + name; }
};

std::string corpusFolder() {
    return std::string(LARK_TEST_DATA_DIR) + "/corpus";
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    return parts;
}

bool readNumber(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::stoi(text);
    return true;
}

// Every manifest's lines, folders in name order. A malformed line fails the
// calling test, naming it.
std::vector<CorpusFile> readCorpus() {
    std::vector<std::string> folders;
    if (DIR* dir = opendir(corpusFolder().c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && exists(corpusFolder() + "/" + name + "/MANIFEST.tsv")) {
                folders.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(folders.begin(), folders.end());
    std::vector<CorpusFile> files;
    for (const std::string& folder : folders) {
        const std::string manifest = corpusFolder() + "/" + folder + "/MANIFEST.tsv";
        std::ifstream in(manifest);
        std::string line;
        int lineNumber = 0;
        while (std::getline(in, line)) {
            ++lineNumber;
            if (lineNumber == 1) {
                EXPECT_EQ(line, "file\twidth\theight\ttolerance\trows\talpha\tsource") << manifest;
                continue;
            }
            if (line.empty()) {
                continue;
            }
            const std::vector<std::string> fields = split(line, '\t');
            CorpusFile file;
            file.format = folder;
            bool ok = fields.size() == 7 && readNumber(fields[1], &file.width) &&
                      readNumber(fields[2], &file.height) && (fields[4] == "top" || fields[4] == "bottom") &&
                      (fields[5] == "straight" || fields[5] == "premultiplied");
            if (ok) {
                file.name = fields[0];
                file.path = corpusFolder() + "/" + folder + "/" + file.name;
                file.refuse = fields[3] == "refuse";
                ok = (file.refuse || readNumber(fields[3], &file.tolerance)) && exists(file.path);
                file.bottomFirst = fields[4] == "bottom";
                file.premultiplied = fields[5] == "premultiplied";
                file.source = fields[6];
                file.bytes = readBytes(file.path);
                ok = ok && !file.bytes.empty();
            }
            if (!ok) {
                ADD_FAILURE() << manifest << " line " << lineNumber
                              << " is malformed or names no file with content: " << line;
                continue;
            }
            files.push_back(file);
        }
    }
    return files;
}

// The reference decode: <file>.rgba, or gzip-compressed as <file>.rgba.gz.
std::vector<unsigned char> readReference(const CorpusFile& file) {
    if (exists(file.path + ".rgba")) {
        return readBytes(file.path + ".rgba");
    }
    std::vector<unsigned char> decoded;
    gzFile in = gzopen((file.path + ".rgba.gz").c_str(), "rb");
    if (!in) {
        return decoded;
    }
    unsigned char buffer[65536];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) {
        decoded.insert(decoded.end(), buffer, buffer + n);
    }
    gzclose(in);
    return decoded;
}

// The first level of a decoded image as RGBA8, rows top first, channels as
// the image holds them (premultiplied or not). Empty, saying why, when the
// image holds no such picture.
std::vector<int> engineRgba(const Image& image, bool bottomFirst, std::string* why) {
    const int bpp = lark::test::plainPixelBytes(image.getRenderFormat());
    const unsigned char* data = image.getNumberOfMipmaps() > 0 ? image.getMipmaps()[0].data : image.getData();
    const int64_t length =
        image.getNumberOfMipmaps() > 0 ? image.getMipmaps()[0].length : image.getDataLength();
    const int64_t pixels = int64_t(image.getWidth()) * image.getHeight();
    if (bpp == 0 || !data || length < pixels * bpp) {
        *why = "render format " + std::to_string(int(image.getRenderFormat())) + ", " +
               std::to_string(length) + " bytes for " + std::to_string(pixels) + " pixels";
        return {};
    }
    std::vector<int> out(size_t(pixels) * 4);
    for (int y = 0; y < image.getHeight(); ++y) {
        const int row = bottomFirst ? image.getHeight() - 1 - y : y;
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto c = lark::test::plainPixel(image.getRenderFormat(),
                                                  data + (int64_t(row) * image.getWidth() + x) * bpp);
            std::copy(c.begin(), c.end(), out.begin() + (int64_t(y) * image.getWidth() + x) * 4);
        }
    }
    return out;
}

// Saves the engine's picture, straight, as test-output/corpus-<format>-<file>.png.
std::string saveActual(const CorpusFile& file, const std::vector<int>& rgba, int width, int height,
                       bool premultiplied) {
    lark::test::PixelImage picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(rgba.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int* in = &rgba[(size_t(y) * width + x) * 4];
            // PixelImage rows run bottom first.
            uint8_t* out = &picture.rgba[(size_t(height - 1 - y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = uint8_t(!premultiplied ? in[c]
                                 : in[3] == 0   ? 0
                                                : std::min(255, (in[c] * 255 + in[3] / 2) / in[3]));
            }
            out[3] = uint8_t(in[3]);
        }
    }
    const std::string path =
        lark::test::testOutputDir() + "/corpus-" + file.format + "-" + file.name + ".png";
    return picture.savePng(path) ? path : "(not saved: " + path + ")";
}

struct Decoded {
    bool ok = false;
    std::string log;
};

// Decodes with the log captured: from the file's path as the texture cache
// does, or from bytes in memory.
Decoded decodeCapturingLog(Image& image, const std::string& path, const std::vector<unsigned char>* bytes) {
    testing::internal::CaptureStdout();
    Decoded result;
    result.ok = bytes ? image.initFromEncodedData(bytes->data(), int64_t(bytes->size()))
                      : image.initFromFullPath(path);
    result.log = testing::internal::GetCapturedStdout();
    return result;
}

class ImageCorpus : public ::testing::Test {
protected:
    // Outside a GL context the configuration reports no GPU support: every
    // compressed level is decoded to plain pixels.
    void SetUp() override {
        lark::Configuration::destroyInstance();
        _files = readCorpus();
    }
    void TearDown() override { lark::Configuration::destroyInstance(); }

    std::vector<CorpusFile> _files;
};

TEST_F(ImageCorpus, CoversTheRasterFormats) {
    std::set<std::string> formats;
    for (const CorpusFile& file : _files) {
        formats.insert(file.format);
    }
    for (const char* format : {"png", "jpeg", "tiff", "webp", "tga"}) {
        EXPECT_EQ(formats.count(format), 1u) << "no corpus of " << format << " under " << corpusFolder();
    }
}

TEST_F(ImageCorpus, EveryFileDecodesLikeItsReference) {
    for (const CorpusFile& file : _files) {
        SCOPED_TRACE(file.label() + " (" + file.source + ")");
        Image image;
        const Decoded decoded = decodeCapturingLog(image, file.path, nullptr);
        if (file.refuse) {
            EXPECT_FALSE(decoded.ok) << "a file the engine must refuse was decoded";
            EXPECT_NE(decoded.log, "") << "refused without a log line";
            continue;
        }
        if (!decoded.ok) {
            ADD_FAILURE() << "refused: " << decoded.log;
            continue;
        }
        EXPECT_EQ(image.getWidth(), file.width);
        EXPECT_EQ(image.getHeight(), file.height);
        EXPECT_EQ(image.hasPremultipliedAlpha(), file.premultiplied);
        if (image.getWidth() != file.width || image.getHeight() != file.height) {
            continue;
        }
        std::string why;
        const std::vector<int> actual = engineRgba(image, file.bottomFirst, &why);
        if (actual.empty()) {
            ADD_FAILURE() << "no plain picture: " << why;
            continue;
        }
        const std::vector<unsigned char> reference = readReference(file);
        ASSERT_EQ(reference.size(), actual.size()) << "the reference decode has the wrong length";
        // A premultiplied result is compared with the reference premultiplied:
        // un-premultiplying would magnify the rounding of faint pixels.
        for (size_t i = 0; i < actual.size(); ++i) {
            const size_t pixel = i / 4;
            int want = reference[i];
            if (file.premultiplied && i % 4 != 3) {
                want = (reference[i] * reference[pixel * 4 + 3] + 127) / 255;
            }
            if (std::abs(actual[i] - want) > file.tolerance) {
                const int x = int(pixel % size_t(file.width)), y = int(pixel / size_t(file.width));
                auto show = [&](auto get) {
                    std::ostringstream out;
                    out << "(" << int(get(pixel * 4)) << ", " << int(get(pixel * 4 + 1)) << ", "
                        << int(get(pixel * 4 + 2)) << ", " << int(get(pixel * 4 + 3)) << ")";
                    return out.str();
                };
                ADD_FAILURE() << "first difference at pixel (" << x << ", " << y
                              << ") from the top left, channel " << i % 4 << ": the engine gives "
                              << show([&](size_t k) { return actual[k]; })
                              << (file.premultiplied ? " premultiplied" : "") << ", the reference "
                              << show([&](size_t k) { return reference[k]; }) << " straight, tolerance "
                              << file.tolerance << "; the engine's picture: "
                              << saveActual(file, actual, file.width, file.height, file.premultiplied);
                break;
            }
        }
    }
}

// Cut points spread over the file: inside the first bytes (headers), and
// evenly through the rest, up to one byte short.
std::vector<size_t> cutPoints(size_t size) {
    std::set<size_t> cuts;
    for (size_t cut : {1, 2, 3, 4, 7, 8, 11, 12, 16, 17, 18, 20, 24, 26, 30, 33, 40, 50, 64, 100, 150, 300}) {
        cuts.insert(cut);
    }
    for (size_t k = 1; k < 24; ++k) {
        cuts.insert(size * k / 24);
    }
    for (size_t back = 1; back <= 3; ++back) {
        cuts.insert(size > back ? size - back : 1);
    }
    std::vector<size_t> inside;
    std::copy_if(cuts.begin(), cuts.end(), std::back_inserter(inside),
                 [&](size_t c) { return c > 0 && c < size; });
    return inside;
}

// The picture a decoded image holds, to tell two decodes apart.
struct Picture {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::UNSET;
    std::vector<int> rgba;

    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && format == other.format && rgba == other.rgba;
    }
};

Picture pictureOf(const Image& image) {
    std::string why;
    return {image.getWidth(), image.getHeight(), image.getRenderFormat(), engineRgba(image, false, &why)};
}

// A file cut short is refused with a line. Where the cut takes only bytes
// that carry none of the picture (a TGA's closing footer, a TIFF's pointer
// to a next directory), the same picture as the whole file's may come out:
// nothing was lost. Prints, per format, how many cuts did that.
TEST_F(ImageCorpus, EveryTruncationIsRefusedWithALine) {
    std::map<std::string, int> wholeAfterCut;
    for (const CorpusFile& file : _files) {
        SCOPED_TRACE(file.label());
        const std::vector<unsigned char>& bytes = file.bytes;
        Image whole;
        const Picture complete =
            whole.initFromEncodedData(bytes.data(), int64_t(bytes.size())) ? pictureOf(whole) : Picture{};
        for (size_t cut : cutPoints(bytes.size())) {
            // A copy of exactly that length, so that a read past it is caught.
            const std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + long(cut));
            Image image;
            const Decoded decoded = decodeCapturingLog(image, file.path, &prefix);
            if (decoded.ok && !complete.rgba.empty() && pictureOf(image) == complete) {
                ++wholeAfterCut[file.format];
            } else if (decoded.ok) {
                ADD_FAILURE() << "the first " << cut << " of " << bytes.size()
                              << " bytes decoded as a picture of " << image.getWidth() << " x "
                              << image.getHeight() << ", unlike the whole file's";
            } else if (decoded.log.empty()) {
                ADD_FAILURE() << "the first " << cut << " of " << bytes.size()
                              << " bytes refused without a line";
            }
        }
    }
    for (const auto& [format, count] : wholeAfterCut) {
        std::printf("[ corpus   ] %s: %d cuts took no part of the picture\n", format.c_str(), count);
    }
}

// Seeded flips of one to three bits anywhere in the file. The decoder may not
// notice a flip (a pixel's value, a field it does not read) but must give a
// whole picture then, or refuse with a line. Prints, per format, how many
// damaged files were refused.
TEST_F(ImageCorpus, BitFlipsAreRefusedWithALineOrGiveAWholePicture) {
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 12);
    ASSERT_EQ(seeds.error, "");
    std::map<std::string, std::pair<int, int>> refusedOfTried;
    for (const CorpusFile& file : _files) {
        SCOPED_TRACE(file.label());
        const std::vector<unsigned char>& bytes = file.bytes;
        const uint64_t salt = std::hash<std::string>()(file.label());
        for (uint64_t seed = seeds.first; seed < seeds.end(); ++seed) {
            std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull ^ salt);
            std::vector<unsigned char> damaged = bytes;
            const int flips = 1 + int(random() % 3);
            for (int i = 0; i < flips; ++i) {
                const uint64_t bit = random() % (damaged.size() * 8);
                damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
            }
            Image image;
            const Decoded decoded = decodeCapturingLog(image, file.path, &damaged);
            auto& counts = refusedOfTried[file.format];
            ++counts.second;
            if (!decoded.ok) {
                ++counts.first;
                EXPECT_NE(decoded.log, "")
                    << "refused without a line; replay: " << lark::test::Seeds::replay(seed);
                continue;
            }
            std::string why;
            const bool whole =
                image.getWidth() > 0 && image.getHeight() > 0 && !engineRgba(image, false, &why).empty();
            EXPECT_TRUE(whole) << "a damaged file decoded to " << image.getWidth() << " x "
                               << image.getHeight() << ", " << why
                               << "; replay: " << lark::test::Seeds::replay(seed);
        }
    }
    for (const auto& [format, counts] : refusedOfTried) {
        std::printf("[ corpus   ] %s: %d of %d files with flipped bits refused\n", format.c_str(),
                    counts.first, counts.second);
    }
}

} // namespace
