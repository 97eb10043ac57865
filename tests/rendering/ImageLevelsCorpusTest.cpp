// The levels below the first of the block and container pictures of the
// reference corpus (tests/data/corpus/{pkm,pvr,dds,ktx}, written by
// scripts/make-compressed-corpus.py): each file's levels decoded through
// lark::Image, every one whole, against the reference decode beside it
// (<file>.level<N>.rgba: RGBA8, straight alpha, top row first), within the
// tolerance its MANIFEST.tsv gives.
#include "PlainPixels.h"
#include "core/Configuration.h"
#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::PixelFormat;

struct LevelFile {
    std::string path;
    int width = 0;
    int height = 0;
    int tolerance = 0;
    bool premultiplied = false;
};

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The files of a folder's manifest that decode (not the refused ones).
std::vector<LevelFile> decodedFiles(const std::string& folder) {
    const std::string base = std::string(LARK_TEST_DATA_DIR) + "/corpus/" + folder + "/";
    std::ifstream in(base + "MANIFEST.tsv");
    std::vector<LevelFile> files;
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, width, height, tolerance, rows, alpha;
        std::getline(fields, name, '\t');
        std::getline(fields, width, '\t');
        std::getline(fields, height, '\t');
        std::getline(fields, tolerance, '\t');
        std::getline(fields, rows, '\t');
        std::getline(fields, alpha, '\t');
        if (name.empty() || tolerance == "refuse") {
            continue;
        }
        files.push_back({base + name, std::atoi(width.c_str()), std::atoi(height.c_str()),
                         std::atoi(tolerance.c_str()), alpha == "premultiplied"});
    }
    return files;
}

class ImageLevelsCorpus : public ::testing::TestWithParam<const char*> {
protected:
    // Without a GL context no GPU support is reported: every level is decoded.
    void SetUp() override { lark::Configuration::destroyInstance(); }
    void TearDown() override { lark::Configuration::destroyInstance(); }
};

TEST_P(ImageLevelsCorpus, EveryLevelIsDecodedWholeLikeItsReference) {
    const std::vector<LevelFile> files = decodedFiles(GetParam());
    ASSERT_FALSE(files.empty()) << "no corpus of " << GetParam();
    int levelsCompared = 0;
    for (const LevelFile& file : files) {
        SCOPED_TRACE(file.path);
        Image image;
        ASSERT_TRUE(image.initFromFullPath(file.path));
        // The levels the reference holds, and the engine as many.
        int references = 1;
        while (exists(file.path + ".level" + std::to_string(references) + ".rgba")) {
            ++references;
        }
        const int levels = std::max(image.getNumberOfMipmaps(), 1);
        EXPECT_EQ(levels, references);
        for (int n = 0; n < std::min(levels, references); ++n) {
            SCOPED_TRACE("level " + std::to_string(n));
            const int width = std::max(file.width >> n, 1), height = std::max(file.height >> n, 1);
            const std::vector<unsigned char> reference =
                readBytes(n == 0 ? file.path + ".rgba" : file.path + ".level" + std::to_string(n) + ".rgba");
            ASSERT_EQ(reference.size(), size_t(width) * height * 4);
            const unsigned char* data =
                image.getNumberOfMipmaps() > 0 ? image.getMipmaps()[n].data : image.getData();
            const int64_t length =
                image.getNumberOfMipmaps() > 0 ? image.getMipmaps()[n].length : image.getDataLength();
            const int size = lark::test::plainPixelBytes(image.getRenderFormat());
            ASSERT_NE(size, 0) << "render format " << int(image.getRenderFormat());
            // Whole: exactly the level's pixels, each like the reference's.
            ASSERT_EQ(length, int64_t(width) * height * size);
            for (int i = 0; i < width * height; ++i) {
                const std::array<int, 4> actual =
                    lark::test::plainPixel(image.getRenderFormat(), data + i * size);
                const unsigned char* want = &reference[size_t(i) * 4];
                for (int c = 0; c < 4; ++c) {
                    const int expected =
                        file.premultiplied && c < 3 ? (want[c] * want[3] + 127) / 255 : int(want[c]);
                    ASSERT_LE(std::abs(actual[size_t(c)] - expected), file.tolerance)
                        << "pixel (" << i % width << ", " << i / width << ") channel " << c;
                }
            }
            levelsCompared += n > 0;
        }
    }
    // The corpus has levels below the first to compare (PKM holds one level only).
    if (std::string(GetParam()) != "pkm") {
        EXPECT_GT(levelsCompared, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BlockFormats, ImageLevelsCorpus, ::testing::Values("pkm", "pvr", "dds", "ktx"));

} // namespace
