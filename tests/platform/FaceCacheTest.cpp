#include "platform/FaceCache.h"
#include "support/Processes.h"
#include "support/TempFolder.h"
#include "support/UsedUpDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using lark::test::TempFolder;

// Each refused face says so in the log: not wanted in a test that asks for
// thousands.
void quietLog() {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, STDOUT_FILENO);
    close(quiet);
}

// A font file is handed to FreeType, which opens it by name, as the very file
// checked: a FIFO put at its path between the check and the open never holds
// the text's thread. A thread swaps a file and a FIFO at the path while faces
// of it are asked for (each with its own face index, so that none is answered
// from the cache), in a child process bounded by the hang limit.
TEST(FaceCache, AFontSwappedForAFifoNeverHoldsTheOpener) {
    TempFolder outside;
    const std::string font = outside / "font.ttf";
    const std::string file = outside / "file.ttf";
    const std::string fifo = outside / "fifo.ttf";
    const int status = lark::test::statusOfChild([&] {
        quietLog();
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done) {
                outside.write("file.ttf", "not a font");
                rename(file.c_str(), font.c_str());
                mkfifo(fifo.c_str(), 0600);
                rename(fifo.c_str(), font.c_str());
            }
        });
        for (int index = 0; index < 50000; ++index) {
            lark::FaceCache::getInstance().face({font, index});
        }
        done = true;
        swapper.join();
        return 0;
    });
    EXPECT_EQ(status, 0) << "the opener was held by a FIFO (or ended by a signal)";
}

// A face that cannot be opened for a moment (no descriptor is free) opens
// once descriptors are free again: that failure is not kept for the life of
// the process, which would leave the text without its font for good.
TEST(FaceCache, AFaceRefusedForWantOfADescriptorOpensLater) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_EQ(access(font.c_str(), R_OK), 0) << "the system's DejaVu Sans is missing";
    const int status = lark::test::statusOfChild([&] {
        quietLog();
        lark::FaceCache& cache = lark::FaceCache::getInstance();
        lark::test::UsedUpDescriptors usedUp;
        if (!usedUp.usedUp()) {
            return 10;
        }
        if (cache.face({font, 0})) {
            return 11; // opened without a descriptor: nothing was tried
        }
        usedUp.release();
        return cache.face({font, 0}) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
