// A screen's worth of system-font labels: creating 40 labels of 4 to 12
// Chinese characters at 30 to 40 points and drawing them once (render the
// text, upload the texture, make the sprite, queue and draw the quad),
// against rendering the same 40 texts alone (Device::renderTextToBitmap).
//
//     LabelBench [runs]
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset). Two
// parts are timed: the labels made ready (created, text rendered, texture
// uploaded: the content-size query that screens make while laying out), and
// the first frame that draws them, less an empty frame (clearing and
// presenting the window). With Mesa's software renderer the second part is
// mostly the rasterizer filling the labels' pixels. Beside the wall clock,
// the processor time of the two paths and how often each left the processor
// to wait for something or because the kernel gave it away: on a loaded
// machine the wall clock mostly tells how often a path was preempted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <time.h>

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Device.h"
#include "scene/Label.h"
#include "scene/Scene.h"

namespace {

const int kWidth = 640;
const int kHeight = 1136;
const int kLabels = 40;

// Texts of 4 to 12 characters, as the application's screens show them.
const char* const kTexts[] = {
    "输入路段名称",
    "请选择清晰度",
    "您是否确认退出",
    "中关村大街北口",
    "西直门外大街",
    "长安街与王府井",
    "东三环国贸桥",
    "北四环学院路口向东",
    "朝阳公园南门",
    "天安门广场东侧路口",
    "全部视频",
    "分享成功",
    "建国门内大街与东单北大街交叉口",
};

std::string textFor(int i) {
    // Whole characters only: 3 bytes each, 4 to 12 of them.
    std::string text = kTexts[i % (sizeof(kTexts) / sizeof(kTexts[0]))];
    const size_t characters = 4 + size_t(i * 7) % 9;
    while (text.size() < characters * 3) {
        text += text;
    }
    return text.substr(0, characters * 3);
}

float sizeFor(int i) {
    return float(30 + i % 11);
}

class BenchGLView : public lark::GLView {
public:
    explicit BenchGLView(SDL_Window* window) : _window(window) { setFrameSize(kWidth, kHeight); }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { SDL_GL_SwapWindow(_window); }
    void setIMEKeyboardState(bool) override {}

private:
    SDL_Window* _window;
};

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// One path's run: the wall clock, this thread's processor time, and how
// often the thread left the processor: to wait for something (a lock, a
// page, another thread) or because the kernel gave the processor away.
struct Measured {
    double wall = 0;
    double cpu = 0;
    long waits = 0;
    long preemptions = 0;
};

template <typename Work> Measured measure(Work&& work) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const double cpuStart = threadMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    Measured measured;
    measured.wall = microsecondsSince(start);
    measured.cpu = threadMicroseconds() - cpuStart;
    getrusage(RUSAGE_THREAD, &after);
    measured.waits = after.ru_nvcsw - before.ru_nvcsw;
    measured.preemptions = after.ru_nivcsw - before.ru_nivcsw;
    return measured;
}

// The runs of one path.
struct Runs {
    std::vector<double> wall, cpu;
    long waits = 0;
    long preemptions = 0;

    void add(const Measured& measured) {
        wall.push_back(measured.wall);
        cpu.push_back(measured.cpu);
        waits += measured.waits;
        preemptions += measured.preemptions;
    }
};

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0 : sum / double(values.size());
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // An even number, so that each path goes first as often as the other.
    const int runs = (argc > 1 ? std::max(4, std::atoi(argv[1])) : 32) / 2 * 2;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window =
        SDL_CreateWindow("labels", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "GL: %s\n", SDL_GetError());
        return 1;
    }

    lark::Director* director = lark::Director::getInstance();
    auto* view = new BenchGLView(window);
    director->setGLView(view);
    view->release();
    director->setProjection(lark::Director::Projection::_2D);
    lark::Scene* scene = lark::Scene::create();
    director->runWithScene(scene);

    // The raw text path: the same texts, styles and colour.
    size_t sink = 0;
    auto renderAll = [&] {
        for (int i = 0; i < kLabels; ++i) {
            lark::TextStyle style;
            style.fontName = "Arial";
            style.fontSize = int(sizeFor(i));
            style.hAlignment = lark::TextHAlignment::LEFT;
            style.fillColor = lark::Color3B(89, 87, 87);
            int width = 0, height = 0;
            bool premultiplied = false;
            lark::Data data = lark::Device::renderTextToBitmap(textFor(i).c_str(), style, 0x11, width, height,
                                                               premultiplied);
            sink += size_t(data.getSize());
        }
    };

    // Creates the 40 labels and has them rendered and uploaded.
    std::vector<lark::Label*> made;
    auto makeLabels = [&] {
        for (int i = 0; i < kLabels; ++i) {
            lark::Label* label =
                lark::Label::createWithSystemFont(textFor(i), "Arial", sizeFor(i), lark::Size::ZERO,
                                                  lark::TextHAlignment::LEFT, lark::TextVAlignment::TOP);
            label->setTextColor(lark::Color4B(89, 87, 87, 255));
            label->setAnchorPoint(lark::Vec2(0, 0));
            label->setPosition(10, float(kHeight - 28 * (i + 1)));
            scene->addChild(label);
            made.push_back(label);
        }
        for (lark::Label* label : made) {
            label->getContentSize();
        }
    };
    // Draws the labels made once; the labels go again afterwards (outside
    // the timing). Answers the time of the frame and of the next one.
    struct Frames {
        double first;
        double next;
    };
    auto drawLabels = [&] {
        const auto frameStart = std::chrono::steady_clock::now();
        director->mainLoop();
        glFinish();
        const double frame = microsecondsSince(frameStart);
        // The same labels once more: nothing to render, only to draw.
        const auto nextStart = std::chrono::steady_clock::now();
        director->mainLoop();
        glFinish();
        const double nextFrame = microsecondsSince(nextStart);
        if (made[0]->getContentSize().width <= 0) {
            std::fprintf(stderr, "a label did not render\n");
            std::exit(1);
        }
        // The scene keeps its camera; only the labels go.
        for (lark::Label* label : made) {
            label->removeFromParent();
        }
        made.clear();
        return Frames{frame, nextFrame};
    };
    auto emptyFrame = [&] {
        const auto start = std::chrono::steady_clock::now();
        director->mainLoop();
        glFinish();
        return microsecondsSince(start);
    };

    // Warm up: faces opened, programs compiled, caches filled.
    renderAll();
    makeLabels();
    drawLabels();
    emptyFrame();

    // The two paths take turns going first. Whichever runs right after the
    // frame's wait for the rasterizer starts on a fresh time slice; on a
    // loaded machine the one that follows it is the one taken off the
    // processor, so a fixed order would charge the scheduler to one path.
    Runs raw, ready, rawFirst, readyFirst, rawSecond, readySecond;
    std::vector<double> frames, nextFrames, empty;
    for (int run = 0; run < runs; ++run) {
        const bool rawGoesFirst = run % 2 == 0;
        Measured rawRun, readyRun;
        if (rawGoesFirst) {
            rawRun = measure(renderAll);
            readyRun = measure(makeLabels);
        } else {
            readyRun = measure(makeLabels);
            rawRun = measure(renderAll);
        }
        raw.add(rawRun);
        ready.add(readyRun);
        (rawGoesFirst ? rawFirst : rawSecond).add(rawRun);
        (rawGoesFirst ? readySecond : readyFirst).add(readyRun);
        const Frames drawn = drawLabels();
        frames.push_back(drawn.first);
        nextFrames.push_back(drawn.next);
        empty.push_back(emptyFrame());
    }
    const double rawMedian = median(raw.wall);
    const double readyMedian = median(ready.wall);
    const double frameMedian = median(frames);
    const double emptyMedian = median(empty);
    const double drawCost = frameMedian - emptyMedian;

    std::printf("%d labels of 4 to 12 Chinese characters at 30 to 40 points, median of %d runs:\n", kLabels,
                runs);
    std::printf("  %-46s %10s\n", "path", "microseconds");
    std::printf("  %-46s %10.0f\n", "Device::renderTextToBitmap, 40 texts (raw)", rawMedian);
    std::printf("  %-46s %10.0f\n", "40 labels created and ready (rendered, uploaded)", readyMedian);
    std::printf("  %-46s %10.0f\n", "the frame that first draws them", frameMedian);
    std::printf("  %-46s %10.0f\n", "the next frame (drawing only)", median(nextFrames));
    std::printf("  %-46s %10.0f\n", "an empty frame (clear, present)", emptyMedian);
    std::printf("  ready / raw:                              %.2f\n", readyMedian / rawMedian);
    std::printf("  (ready + frame - empty frame) / raw:      %.2f\n", (readyMedian + drawCost) / rawMedian);
    std::printf("  ready / raw, each going first: %.2f; each going second: %.2f\n",
                median(readyFirst.wall) / median(rawFirst.wall),
                median(readySecond.wall) / median(rawSecond.wall));
    std::printf("  ready / raw, means of the wall clock:         %.2f\n", mean(ready.wall) / mean(raw.wall));
    std::printf("  ready / raw in this thread's processor time:  %.2f\n",
                median(ready.cpu) / median(raw.cpu));
    std::printf("  off the processor in %d runs: raw waited %ld times, was preempted %ld times;\n", runs,
                raw.waits, raw.preemptions);
    std::printf("  ready waited %ld times, was preempted %ld times\n", ready.waits, ready.preemptions);

    director->end();
    director->mainLoop();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return sink == 0 ? 1 : 0;
}
