// The work a JPEG may cost: a file of many progressive scans over the largest
// image is refused before its scans add up, while usual progressions decode.
// The work is counted in the blocks the scans visit, which the decoder checks
// before each scan's data is read: the refusal names that budget.
#include "GeneratedJpeg.h"

#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::test::GeneratedJpeg;
using Scan = GeneratedJpeg::Scan;

// The scans of libjpeg's usual progression for a grey picture, after the DC scan.
const std::vector<Scan> kUsualScript = {{1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {1, 63, 1, 0}};

TEST(ImageJpegWork, ManyScansOverALargeImageAreRefusedEarly) {
    struct Case {
        std::string name;
        int width, height;
        std::vector<Scan> script;
        bool decodes;
    };
    const Case cases[] = {
        // 500 scans in all, a valid progression: a few hundred KB that took 12 s to decode.
        {"500 scans over 16384 x 4096", 16384, 4096, GeneratedJpeg::completeScript(499), false},
        {"usual scans over 16384 x 4096", 16384, 4096, kUsualScript, true},
        {"500 scans over 512 x 512", 512, 512, GeneratedJpeg::completeScript(499), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = GeneratedJpeg::progressive(c.width, c.height, c.script);
        testing::internal::CaptureStdout();
        Image image;
        const bool decoded = image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decoded, c.decodes) << logged;
        // Refused by the budget of blocks, checked before each scan is read; not after
        // decoding the scans, nor for anything else.
        EXPECT_EQ(logged.find("JPEG scans would visit more than") != std::string::npos, !c.decodes) << logged;
        if (c.decodes) {
            ASSERT_EQ(image.getWidth(), c.width);
            ASSERT_EQ(image.getHeight(), c.height);
            // Every coefficient is zero: a flat mid-grey.
            EXPECT_EQ(image.getData()[0], 128);
            EXPECT_EQ(image.getData()[image.getDataLength() - 1], 128);
        }
    }
}

} // namespace
