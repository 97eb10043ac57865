// The time a JPEG may cost: a file of many progressive scans over the largest
// image is refused before its scans add up, while usual progressions decode.
#include "GeneratedJpeg.h"

#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using lark::Image;
using lark::test::GeneratedJpeg;
using Scan = GeneratedJpeg::Scan;

// The scans of libjpeg's usual progression for a grey picture, after the DC scan.
const std::vector<Scan> kUsualScript = {{1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {1, 63, 1, 0}};

// Processor time of this thread: other work on a busy machine does not count.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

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
        const double start = cpuSeconds();
        Image image;
        EXPECT_EQ(image.initFromEncodedData(bytes.data(), int64_t(bytes.size())), c.decodes);
        const double seconds = cpuSeconds() - start;
        // About twice a baseline decode of the largest picture, with room for a busy machine.
        EXPECT_LT(seconds, 3.0);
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
