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
// mostly the rasterizer filling the labels' pixels.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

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

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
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

    // Creates the 40 labels and draws them once; the labels go again
    // afterwards (outside the timing). Answers the time until they were
    // ready and the time of the frame.
    struct Timing {
        double ready;
        double frame;
        double nextFrame;
    };
    auto labelFrame = [&] {
        std::vector<lark::Label*> made;
        const auto start = std::chrono::steady_clock::now();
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
        const double ready = microsecondsSince(start);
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
        return Timing{ready, frame, nextFrame};
    };
    auto emptyFrame = [&] {
        const auto start = std::chrono::steady_clock::now();
        director->mainLoop();
        glFinish();
        return microsecondsSince(start);
    };

    // Warm up: faces opened, programs compiled, caches filled.
    renderAll();
    labelFrame();
    emptyFrame();

    std::vector<double> raw, ready, frames, nextFrames, empty;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        renderAll();
        raw.push_back(microsecondsSince(start));
        const Timing timing = labelFrame();
        ready.push_back(timing.ready);
        frames.push_back(timing.frame);
        nextFrames.push_back(timing.nextFrame);
        empty.push_back(emptyFrame());
    }
    const double rawMedian = median(raw);
    const double readyMedian = median(ready);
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

    director->end();
    director->mainLoop();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return sink == 0 ? 1 : 0;
}
