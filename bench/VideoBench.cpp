// The engine's frame with and without one playing 640 x 420 video, on a
// 640 x 1136 offscreen GL ES 2 surface of the platform view (LKEAGLView):
// a scene of moving textured quads, then the same scene with a video widget
// playing a generated MPEG-TS test pattern (made with ffmpeg) from a file.
// Frames are paced at 60 Hz as the display link paces them. Reported: the
// main thread's work per frame (the director's frame, the overlays and the
// swap, then glFinish), median, 95th percentile and mean, the time from a
// picture decoded by libVLC to the end of the frame that showed it, and the
// threads, overlays and heap left after rounds of ten players made and
// destroyed in a row.
//
// Usage: VideoBench [frames [quads]]   (SDL_VIDEODRIVER=offscreen when unset)

#include "core/Director.h"
#include "core/ResolutionPolicy.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/QuadCommand.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TexturedQuad.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <dirent.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The process environment, handed on unchanged to the spawned ffmpeg.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The surface in pixels at scale 1. The quads bounce within these bounds less their 48-point size.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;

// A textured square that submits one quad command per draw. vx and vy are its step per frame, set
// and read only by main's frame loop.
class BenchQuad : public lark::Node {
public:
    // The corners span (0,0) to (size,size) in node space with white vertex colour. The top
    // corners take v = 0, so the texture's first row is drawn at the top.
    BenchQuad(GLuint texture, float size) : _texture(texture) {
        _state = lark::GLProgramState::getOrCreateForProgramKey(
            lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        setContentSize(lark::Size(size, size));
        const lark::Color4B white = lark::Color4B::WHITE;
        _quad.tl = {lark::Vec3(0, size, 0), white, {0, 0}};
        _quad.bl = {lark::Vec3(0, 0, 0), white, {0, 1}};
        _quad.tr = {lark::Vec3(size, size, 0), white, {1, 0}};
        _quad.br = {lark::Vec3(size, 0, 0), white, {1, 1}};
    }
    // Re-initialised on each draw with this frame's transform, since the node moves every frame.
    // The renderer is handed the member command's address rather than a new command.
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        _command.init(_globalZOrder, _texture, _state, lark::BlendFunc::ALPHA_PREMULTIPLIED, &_quad, 1,
                      transform, flags);
        renderer->addCommand(&_command);
    }
    float vx = 0;
    float vy = 0;

private:
    GLuint _texture;
    lark::GLProgramState* _state;
    lark::TexturedQuad _quad;
    lark::QuadCommand _command;
};

// Writes a 20 s, 25 fps, 640x420 MPEG-2 test pattern in an MPEG-TS container to out, replacing any
// file there. Returns true only when ffmpeg, looked up on PATH, was spawned, was reaped and exited
// normally with status 0.
bool makePattern(const std::string& out) {
    const char* argv[] = {
        "ffmpeg", "-loglevel",  "error", "-y", "-f", "lavfi",  "-i",        "testsrc=s=640x420:r=25:d=20",
        "-c:v",   "mpeg2video", "-q:v",  "3",  "-f", "mpegts", out.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Counts this process's threads as the entries of /proc/self/task, skipping "." and ".." by their
// leading dot; returns 0 when the directory cannot be opened.
int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

struct Stats {
    double median = 0, p95 = 0, mean = 0;
};

// Sorts a copy and picks ranks. With 300 values the median is element 150, the upper of the two
// middle ones for even counts, and p95 is element min(299, 285) = 285. An empty input gives all
// zeros.
Stats summarise(std::vector<double> values) {
    Stats stats;
    if (values.empty()) {
        return stats;
    }
    std::sort(values.begin(), values.end());
    stats.median = values[values.size() / 2];
    stats.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    for (double v : values) {
        stats.mean += v;
    }
    stats.mean /= static_cast<double>(values.size());
    return stats;
}

} // namespace

int main(int argc, char** argv) {
    // Fewer than 30 frames, or a non-number (for which atoi gives 0), is raised to 30; the quad
    // count is only floored at 0.
    const int frames = argc > 1 ? std::max(30, std::atoi(argv[1])) : 300;
    const int quads = argc > 2 ? std::max(0, std::atoi(argv[2])) : 300;
    // Overwrite flag 0 keeps any value the caller already set. LARK_WRITABLE_DIR below uses flag
    // 1, so each run writes into its own fresh folder.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LARK_VLC_OPTIONS", "--no-audio --quiet", 0);
    char folder[] = "/tmp/lark-video-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string writable = std::string(folder) + "/";
    setenv("LARK_WRITABLE_DIR", writable.c_str(), 1);
    if (!makePattern(writable + "pattern.ts")) {
        std::fprintf(stderr, "ffmpeg could not make the test pattern\n");
        return 1;
    }

    lark::LKScreen::mainScreen()->setSize(kWidth, kHeight);
    lark::LKScreen::mainScreen()->setScale(1);
    lark::LKEAGLView* view = lark::LKEAGLView::viewWithFrame(lark::Rect(0, 0, kWidth, kHeight),
                                                             lark::kEAGLColorFormatRGBA8, 0, false, false, 0);
    if (!view) {
        std::fprintf(stderr, "no GL view\n");
        return 1;
    }
    view->makeKeyAndVisible();
    lark::Director* director = lark::Director::getInstance();
    lark::GLViewImpl* glView = lark::GLViewImpl::createWithEAGLView(view);
    director->setGLView(glView);
    glView->setDesignResolutionSize(kWidth, kHeight, lark::ResolutionPolicy::FixedWidth);
    // One pass of the run loop after the view is attached, before any content is built.
    lark::LKRunLoop::main()->runOnce();

    // A flat 64x64 RGBA texture with every byte 200, shared by all the quads through its GL name.
    std::vector<uint8_t> pixels(64 * 64 * 4, 200);
    auto* texture = new lark::Texture2D();
    texture->initWithPixelData(pixels.data(), int64_t(pixels.size()), lark::PixelFormat::RGBA8888, 64, 64,
                               lark::Size(64, 64));
    lark::Scene* scene = lark::Scene::create();
    std::vector<BenchQuad*> movers;
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so each run places the quads identically. The
    // top 24 bits of the 32-bit state over 2^24 give a float in [0, 1), hence positions inside the
    // window and speeds in [-4, 4).
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < quads; ++i) {
        auto* quad = new BenchQuad(texture->getName(), 48);
        quad->setPosition(next() * (kWidth - 48), next() * (kHeight - 48));
        quad->vx = (next() - 0.5f) * 8;
        quad->vy = (next() - 0.5f) * 8;
        scene->addChild(quad);
        quad->release();
        movers.push_back(quad);
    }
    director->runWithScene(scene);

    // 16667 microseconds, one 60 Hz period.
    const auto tick = std::chrono::microseconds(16667);
    auto nextTick = Clock::now();
    // One paced frame: moves the quads, sleeps to the next tick outside the timed span, then times
    // the director's frame plus glFinish so that queued GPU work is counted; returns milliseconds.
    // When a frame overruns, nextTick lags the clock, and the following sleeps return at once
    // until the schedule catches up.
    auto frame = [&] {
        for (BenchQuad* quad : movers) {
            lark::Vec2 p = quad->getPosition();
            // A speed is reversed when the next step would leave [0, size - 48] on that axis, and
            // the step is then taken with the new sign.
            if (p.x + quad->vx < 0 || p.x + quad->vx > kWidth - 48) {
                quad->vx = -quad->vx;
            }
            if (p.y + quad->vy < 0 || p.y + quad->vy > kHeight - 48) {
                quad->vy = -quad->vy;
            }
            quad->setPosition(p.x + quad->vx, p.y + quad->vy);
        }
        std::this_thread::sleep_until(nextTick);
        nextTick += tick;
        const auto started = Clock::now();
        director->mainLoop();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    };

    // Warm-up frames before the video exists; none of them is recorded.
    for (int i = 0; i < 30; ++i) {
        frame();
    }

    // The video widget; taken out of the scene it is paused (no decoding).
    auto* video = lark::experimental::ui::VideoPlayer::create();
    // The extra reference, dropped after the measured rounds, keeps the widget across its removals
    // from the scene below.
    video->retain();
    video->setContentSize(lark::Size(640, 420));
    video->setAnchorPoint(lark::Vec2(0, 0));
    video->setPosition(lark::Vec2(0, 600));
    scene->addChild(video);
    video->setFileName("pattern.ts");
    lark::UIVideoViewWrapperIos* controller = video->getController();
    // Waits up to 10 s for ten pictures. Fewer is accepted; only zero pictures ends the bench.
    const auto waitUntil = Clock::now() + std::chrono::seconds(10);
    while (controller->framesShown() < 10 && Clock::now() < waitUntil) {
        frame();
    }
    if (controller->framesShown() == 0) {
        std::fprintf(stderr, "the video showed nothing\n");
        return 1;
    }
    // VIDEO_BENCH_HIDDEN=1: the video plays but its overlays are hidden (the
    // cost of decoding alone).
    if (const char* hidden = std::getenv("VIDEO_BENCH_HIDDEN"); hidden && *hidden == '1') {
        video->setVisible(false);
        video->setVisible(true);
        controller->setVisible(false);
    }

    // Rounds with and without the video alternate, so that the machine's
    // load weighs on both alike.
    constexpr int kRounds = 5;
    // Each round times frames / 5 frames without the video and as many with it, at least one each.
    // 300 gives 60, and 33 gives 6, so the totals round down to a multiple of five.
    const int perRound = std::max(1, frames / kRounds);
    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> withPicture;
    std::vector<double> latency;
    uint64_t pictures = 0;
    for (int round = 0; round < kRounds; ++round) {
        video->removeFromParentAndCleanup(false);
        for (int i = 0; i < 10; ++i) {
            frame(); // the player settles into its pause
        }
        for (int i = 0; i < perRound; ++i) {
            without.push_back(frame());
        }
        scene->addChild(video);
        // Untimed frames run until a new picture appears, up to 5 s, so the timed frames start
        // with the player producing again.
        uint64_t shown = controller->framesShown();
        const auto playing = Clock::now() + std::chrono::seconds(5);
        while (controller->framesShown() == shown && Clock::now() < playing) {
            frame(); // playing again
        }
        // The baseline for counting. A frame during which the count moved adds its frame time to
        // withPicture and its increase to pictures.
        shown = controller->framesShown();
        for (int i = 0; i < perRound; ++i) {
            with.push_back(frame());
            if (controller->framesShown() != shown) {
                pictures += controller->framesShown() - shown;
                shown = controller->framesShown();
                withPicture.push_back(with.back());
                // Measured just after the frame returned, so it spans from decode to the end of
                // glFinish. When several pictures arrived in one frame, only the time of the last
                // one decoded is used.
                latency.push_back(std::chrono::duration<double, std::milli>(
                                      Clock::now() - controller->lastPictureDecodedAt())
                                      .count());
            }
        }
    }

    const Stats a = summarise(without);
    const Stats b = summarise(with);
    const Stats l = summarise(latency);
    const Stats p = summarise(withPicture);
    std::printf("frames %d, quads %d, pictures shown %llu\n", frames, quads,
                static_cast<unsigned long long>(pictures));
    std::printf("frame work without video  median %.3f ms  p95 %.3f ms  mean %.3f ms\n", a.median, a.p95,
                a.mean);
    std::printf("frame work with video     median %.3f ms  p95 %.3f ms  mean %.3f ms\n", b.median, b.p95,
                b.mean);
    std::printf("  frames with a new picture median %.3f ms  p95 %.3f ms  mean %.3f ms\n", p.median, p.p95,
                p.mean);
    std::printf("ratio with / without      median %.2f  mean %.2f\n", b.median / a.median, b.mean / a.mean);
    std::printf("decoded to shown          median %.3f ms  p95 %.3f ms  mean %.3f ms\n", l.median, l.p95,
                l.mean);

    // Drops the widget and the extra reference, runs one more frame, then waits for the players to
    // stop, so the churn test starts with no player running.
    video->removeFromParent();
    video->release();
    director->mainLoop();
    lark::UIVideoViewWrapperIos::waitForStoppedPlayers();

    // Players made and destroyed in a row: threads, overlays and the heap
    // after each round of ten.
    for (int round = 1; round <= 3; ++round) {
        // Each player gets up to 10 s to show its first picture, is then removed, and one frame
        // runs after the removal.
        for (int i = 0; i < 10; ++i) {
            auto* player = lark::experimental::ui::VideoPlayer::create();
            player->setContentSize(lark::Size(640, 420));
            scene->addChild(player);
            player->setFileName("pattern.ts");
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (player->getController()->framesShown() == 0 && Clock::now() < until) {
                frame();
            }
            player->removeFromParent();
            frame();
        }
        // Sampling waits for the stopped players and 30 more frames, so the figures show what
        // remains rather than what is still winding down.
        lark::UIVideoViewWrapperIos::waitForStoppedPlayers();
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        // uordblks is the bytes held in allocated blocks of the malloc heap; divided by 1048576,
        // it is MiB.
        const struct mallinfo2 heap = mallinfo2();
        std::printf("after %d players: %d threads, %zu overlays, heap in use %.1f MiB\n", round * 10,
                    threadCount(), view->getOverlays().size(),
                    static_cast<double>(heap.uordblks) / 1048576.0);
    }
    // Cleanup releases the shared texture, removes the pattern, then removes the temporary folder,
    // which rmdir removes only when it is empty.
    texture->release();
    std::remove((writable + "pattern.ts").c_str());
    rmdir(folder);
    return 0;
}
