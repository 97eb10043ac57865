// A process under an address-space limit (ulimit -v, RLIMIT_AS) draws what it
// draws without one: the nodes' area must leave the address space it does not
// use to the GL driver, which reserves much of it (Mesa's software renderer
// compiles its shaders and starts threads, each with a stack and an arena of
// the C library), and to the textures. The limits are ones under which the
// same child, built with its nodes on the heap, draws its frames; with the
// area taking its whole stretch at the first node, it failed under both.

#include "core/Director.h"
#include "core/GLView.h"
#include "core/PoolManager.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "scene/Layer.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteTextures.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"
#include "support/HangLimit.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using lark::test::PixelImage;

// Set in a child run of this program: where it writes the frame it drew.
constexpr const char* kChildVariable = "LARK_NODE_AREA_LIMIT_FRAME";
constexpr const char* kTest =
    "NodeAreaAddressLimitTest.AProcessUnderAnAddressSpaceLimitDrawsWhatItDrawsWithout";

// The phone's screen, as the application draws it.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kFrames = 30;

// A picture of the screen's size, as the application's slides are: bands
// of colour down the screen.
std::vector<uint8_t> bandsPicture() {
    std::vector<uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        const int band = y / 142;
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(band * 30);
            p[1] = uint8_t(255 - band * 30);
            p[2] = uint8_t(x < kWidth / 2 ? 60 : 200);
            p[3] = 255;
        }
    }
    return rgba;
}

// A fresh director, GL context and scene of a few thousand nodes of several
// kinds and sizes over a full-screen picture, moved and drawn for kFrames
// frames; the last frame's pixels. An empty picture when something failed
// (said on standard error).
PixelImage drawScene() {
    lark::Director* director = lark::Director::getInstance();
    lark::test::GLTestContext gl(kWidth, kHeight);
    if (!gl.valid()) {
        std::fprintf(stderr, "no GL context: %s\n", gl.error().c_str());
        return {};
    }
    lark::GLStateCache::resetForNewContext();
    glViewport(0, 0, kWidth, kHeight);
    auto* view = new lark::test::FakeGLView(nullptr, kWidth, kHeight);
    director->setGLView(view);
    view->release();
    director->setProjection(lark::Director::Projection::_2D);

    PixelImage frame;
    lark::Scene* scene = lark::Scene::create();
    lark::Texture2D* picture = lark::test::textureOf(kWidth, kHeight, bandsPicture(), true);
    lark::Texture2D* dot = lark::test::solidTextureOf(8, 8, 250, 250, 40, 255);
    if (!scene || !picture || !dot) {
        std::fprintf(stderr, "no scene or texture\n");
    } else {
        lark::Sprite* background = lark::Sprite::createWithTexture(picture);
        background->setPosition(kWidth / 2.0f, kHeight / 2.0f);
        scene->addChild(background);
        lark::Layer* moving = lark::Layer::create();
        scene->addChild(moving);
        for (int row = 0; row < 60; ++row) {
            lark::Layer* line = lark::Layer::create();
            line->setPosition(0, 10.0f + row * 18.0f);
            moving->addChild(line);
            for (int column = 0; column < 30; ++column) {
                lark::Node* node = nullptr;
                if (column % 3 == 2) {
                    node = lark::LayerColor::create(lark::Color4B(40, 90, uint8_t(row * 4), 255), 8, 8);
                } else {
                    node = lark::Sprite::createWithTexture(dot);
                    node->setAnchorPoint(lark::Vec2::ZERO);
                }
                node->setPosition(8.0f + column * 20.0f, 0);
                line->addChild(node);
            }
        }
        director->runWithScene(scene);
        for (int i = 0; i < kFrames; ++i) {
            moving->setPosition(float(i), float(i % 7));
            director->mainLoop();
        }
        frame = lark::test::readPixels(0, 0, kWidth, kHeight);
    }
    director->end();
    director->mainLoop();
    lark::GLProgramStateCache::destroyInstance();
    lark::GLProgramCache::destroyInstance();
    lark::GLStateCache::resetForNewContext();
    return frame;
}

// The child's part: draws and writes the frame's pixels to `path`.
void drawInChild(const char* path) {
    const PixelImage frame = drawScene();
    ASSERT_EQ(frame.rgba.size(), std::size_t(kWidth) * kHeight * 4);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(frame.rgba.data()), std::streamsize(frame.rgba.size()));
    ASSERT_TRUE(out.good());
}

struct Child {
    bool passed = false;
    std::string how; // how it ended, and the end of what it wrote
    PixelImage frame;
};

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs this program again with only this test, under an address-space limit
// of `limit` bytes (none when 0), and reads the frame it drew.
Child drawInChildProcess(rlim_t limit) {
    Child result;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        result.how = "no path to this program";
        return result;
    }
    self[length] = '\0';
    char framePath[] = "/tmp/lark-node-area-frame-XXXXXX";
    char outputPath[] = "/tmp/lark-node-area-output-XXXXXX";
    const int frameFd = mkstemp(framePath);
    const int outputFd = mkstemp(outputPath);
    if (frameFd < 0 || outputFd < 0) {
        result.how = "no frame or output file";
        return result;
    }
    close(frameFd);
    const std::string filter = std::string("--gtest_filter=") + kTest;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
        if (limit) {
            const rlimit bound{limit, limit};
            if (setrlimit(RLIMIT_AS, &bound) != 0) {
                _exit(126);
            }
        }
        setenv(kChildVariable, framePath, 1);
        // Four rasterizer threads, whatever the machine's cores: each thread
        // takes address space (its stack, the C library's arena of its own),
        // and the limits are those under which the child draws with its
        // nodes on the heap.
        setenv("LP_NUM_THREADS", "4", 1);
        execl(self, self, filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outputFd);
    if (pid < 0) {
        unlink(framePath);
        unlink(outputPath);
        result.how = "no child process";
        return result;
    }
    // Waits for the child's end; only a hang meets the limit.
    const auto giveUp = std::chrono::steady_clock::now() + lark::test::hangLimit();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) {
        result.how = "exited with " + std::to_string(WEXITSTATUS(status));
        result.passed = WEXITSTATUS(status) == 0;
    } else {
        result.how = "ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    }
    const std::string output = readFile(outputPath);
    result.how += "; its output ended:\n" + output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    const std::string frame = readFile(framePath);
    result.frame.width = kWidth;
    result.frame.height = kHeight;
    result.frame.rgba.assign(frame.begin(), frame.end());
    unlink(framePath);
    unlink(outputPath);
    return result;
}

// Whether two frames agree pixel by pixel; on a difference both are saved.
::testing::AssertionResult sameFrame(const PixelImage& actual, const PixelImage& expected,
                                     const std::string& name) {
    if (actual.rgba.size() != expected.rgba.size()) {
        return ::testing::AssertionFailure()
               << name << ": " << actual.rgba.size() << " bytes of frame against " << expected.rgba.size();
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (!lark::test::colorNear(actual.at(x, y), expected.at(x, y), 2)) {
                const std::string folder = lark::test::testOutputDir();
                actual.savePng(folder + "/" + name + ".png");
                expected.savePng(folder + "/" + name + "-expected.png");
                return ::testing::AssertionFailure()
                       << name << ": at (" << x << ", " << y << ") " << actual.at(x, y) << " against "
                       << expected.at(x, y) << "; both saved in " << folder;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(NodeAreaAddressLimitTest, AProcessUnderAnAddressSpaceLimitDrawsWhatItDrawsWithout) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space at start: no address-space limit "
                    "can be set under them";
#endif
    if (const char* path = std::getenv(kChildVariable)) {
        drawInChild(path);
        return;
    }
    const Child free = drawInChildProcess(0);
    ASSERT_TRUE(free.passed) << "without a limit the child " << free.how;
    const PixelImage& expected = free.frame;
    ASSERT_EQ(expected.rgba.size(), std::size_t(kWidth) * kHeight * 4);
    // The picture is there: the background's bands, a dot and a colour layer.
    EXPECT_TRUE(lark::test::pixelNear(expected, 1, kHeight - 1, {0, 255, 60, 255}, 2, "node-area-unlimited"));
    EXPECT_TRUE(
        lark::test::pixelNear(expected, kWidth - 2, 1, {210, 45, 200, 255}, 2, "node-area-unlimited"));
    // The grid's first line, moved by the last frame to (29, 1).
    EXPECT_TRUE(lark::test::pixelNear(expected, 8 + 29 + 4, 10 + 1 + 4, {250, 250, 40, 255}, 2,
                                      "node-area-unlimited"));
    EXPECT_TRUE(
        lark::test::pixelNear(expected, 48 + 29 + 4, 10 + 1 + 4, {40, 90, 0, 255}, 2, "node-area-unlimited"));

    for (const rlim_t limit : {rlim_t(1400) * 1000 * 1000, rlim_t(2000) * 1000 * 1000}) {
        const std::string name = "node-area-limit-" + std::to_string(limit / 1000 / 1000) + "MB";
        const Child limited = drawInChildProcess(limit);
        EXPECT_TRUE(limited.passed) << "under " << limit / 1000 / 1000 << " MB the child " << limited.how;
        EXPECT_TRUE(sameFrame(limited.frame, expected, name));
    }
}

} // namespace
