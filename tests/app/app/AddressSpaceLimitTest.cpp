// The program refuses, as it starts, an address-space limit (ulimit -v) below
// what its screens need, with one line that names the least they need: under
// such a limit the GL driver and the video decoders die, mostly without a
// word.
#include "app/AddressSpaceLimit.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vallorin::test::linesWith;

constexpr rlim_t kMB = rlim_t(1) << 20;

// What a limit gives on a number of processors: the line, or nothing.
TEST(AddressSpaceLimit, ALimitBelowWhatTheScreensNeedIsRefusedWithTheLeastTheyNeed) {
    struct Case {
        rlim_t limit;
        unsigned processors;
        std::string line; ///< empty: the limit is enough
    };
    const Case cases[] = {
        {RLIM_INFINITY, 1, ""},
        {RLIM_INFINITY, 64, ""},
        // 1500 MB and 160 MB a processor: 2780 MB on 8.
        {2780 * kMB, 8, ""},
        {2780 * kMB - 1, 8,
         "vallorin: the address-space limit (ulimit -v 2846719, 2779 MB) is too small: the screens need at "
         "least 2780 MB on 8 processors (ulimit -v 2846720)"},
        {1000 * kMB, 2,
         "vallorin: the address-space limit (ulimit -v 1024000, 1000 MB) is too small: the screens need at "
         "least 1820 MB on 2 processors (ulimit -v 1863680)"},
        {1660 * kMB, 1, ""},
        {300 * kMB, 1,
         "vallorin: the address-space limit (ulimit -v 307200, 300 MB) is too small: the screens need at "
         "least "
         "1660 MB on 1 processor (ulimit -v 1699840)"},
        // More processors than the driver's and the decoders' threads grow with count as 32.
        {6620 * kMB, 128, ""},
        {6619 * kMB, 128,
         "vallorin: the address-space limit (ulimit -v 6777856, 6619 MB) is too small: the screens need at "
         "least 6620 MB on 128 processors (ulimit -v 6778880)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " bytes on " + std::to_string(c.processors));
        EXPECT_EQ(AddressSpaceLimit::refusal(c.limit, c.processors), c.line);
    }
}

constexpr const char* kChildLimit = "VALLORIN_ADDRESS_SPACE_CHILD_MB";

// Run by the test below: lowers this process's limit, then judges it as the
// program does as it starts.
TEST(AddressSpaceLimit, JudgedUnderALimitChild) {
    const char* megabytes = std::getenv(kChildLimit);
    if (!megabytes) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = rlim_t(std::strtoull(megabytes, nullptr, 10)) * kMB;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    const bool allowed = AddressSpaceLimit::allowsTheScreens();
    // The sanitizers' end-of-run work needs room again.
    setrlimit(RLIMIT_AS, &before);
    std::printf("allowed: %d\n", allowed ? 1 : 0);
    std::fflush(stdout);
}

// In a process of its own with the limit set: a limit below the least is
// refused with one line naming the least for the processors this process
// has; a generous one passes without a word.
TEST(AddressSpaceLimit, AProcessUnderTooSmallALimitIsRefusedWithOneLine) {
    const unsigned processors = AddressSpaceLimit::processors();
    const uint64_t least = AddressSpaceLimit::leastFor(processors);
    const std::string leastShown = std::to_string(least >> 20) + " MB on " + std::to_string(processors);
    struct Case {
        uint64_t megabytes;
        bool allowed;
    };
    for (const Case& c : {Case{600, false}, Case{(least >> 20) - 1, false}, Case{1 << 20, true}}) {
        SCOPED_TRACE(std::to_string(c.megabytes) + " MB");
        const vallorin::test::ChildResult child = vallorin::test::runChildTest(
            "AddressSpaceLimit.JudgedUnderALimitChild", {{kChildLimit, std::to_string(c.megabytes)}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_EQ(linesWith(child.output, "allowed: "),
                  std::vector<std::string>{c.allowed ? "allowed: 1" : "allowed: 0"})
            << child.output;
        const std::vector<std::string> refused = linesWith(child.output, "vallorin: the address-space limit");
        if (c.allowed) {
            EXPECT_TRUE(refused.empty()) << child.output;
            continue;
        }
        ASSERT_EQ(refused.size(), 1u) << child.output;
        EXPECT_NE(refused[0].find("(ulimit -v " + std::to_string(c.megabytes << 10) + ", " +
                                  std::to_string(c.megabytes) + " MB) is too small"),
                  std::string::npos)
            << refused[0];
        EXPECT_NE(refused[0].find("need at least " + leastShown), std::string::npos) << refused[0];
    }
}

} // namespace
