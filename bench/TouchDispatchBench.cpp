// A touch dispatched to 1,000 node-bound listeners: 1,000 nodes on the
// running scene, each with a one-by-one touch listener that claims the
// touch without swallowing it, so that its began, moved and ended phases
// each reach every listener. The touch enters through the GL view's touch
// entry points, as a platform touch does. Beside it, the floor: the same
// 3,000 callbacks called straight from plain vectors of std::function, the
// least any dispatcher does.
//
//     TouchDispatchBench [touches [runs]]
//
// Prints the wall and processor time of one touch (median of the runs) for
// both, and their ratio. For instruction counts, run it under callgrind and
// collect only the touches (the engine's and the floor's apart):
//
//     valgrind --tool=callgrind --toggle-collect='*engineTouches*' TouchDispatchBench 20 1
//     valgrind --tool=callgrind --toggle-collect='*floorTouches*' TouchDispatchBench 20 1
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include <SDL2/SDL.h>

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/EventTouch.h"
#include "core/GLView.h"
#include "core/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kListeners = 1000;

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

// What the listeners do: count their calls.
uint64_t g_calls = 0;

// Whole touches through the GL view: down, one move, up.
__attribute__((noinline)) void engineTouches(lark::GLView* view, int touches) {
    for (int i = 0; i < touches; ++i) {
        intptr_t id = 1;
        float x = 100;
        float y = 200 + float(i % 7);
        view->handleTouchesBegin(1, &id, &x, &y);
        y += 5;
        view->handleTouchesMove(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
}

struct FloorListeners {
    std::vector<std::function<bool(lark::Touch*, lark::Event*)>> began;
    std::vector<std::function<void(lark::Touch*, lark::Event*)>> moved;
    std::vector<std::function<void(lark::Touch*, lark::Event*)>> ended;
};

__attribute__((noinline)) void floorTouches(const FloorListeners& listeners, lark::Touch* touch,
                                            lark::EventTouch* event, int touches) {
    for (int i = 0; i < touches; ++i) {
        for (const auto& began : listeners.began) {
            began(touch, event);
        }
        for (const auto& moved : listeners.moved) {
            moved(touch, event);
        }
        for (const auto& ended : listeners.ended) {
            ended(touch, event);
        }
    }
}

double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Measured {
    double wall = 0;
    double cpu = 0;
};

template <typename Work> Measured measure(Work&& work) {
    const double cpuStart = threadMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    Measured m;
    m.wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    m.cpu = threadMicroseconds() - cpuStart;
    return m;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int touches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window =
        SDL_CreateWindow("touches", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "GL: %s\n", SDL_GetError());
        return 1;
    }

    lark::Director* director = lark::Director::getInstance();
    auto* view = new BenchGLView(window);
    director->setGLView(view);
    view->release();
    lark::Scene* scene = lark::Scene::create();
    director->runWithScene(scene);
    director->mainLoop();

    lark::EventDispatcher* dispatcher = director->getEventDispatcher();
    FloorListeners floor;
    for (int i = 0; i < kListeners; ++i) {
        auto* node = new lark::Node();
        scene->addChild(node, i % 3 - 1);
        node->release(); // the scene holds it
        auto* listener = lark::EventListenerTouchOneByOne::create();
        listener->touchBegan = [](lark::Touch*, lark::Event*) {
            ++g_calls;
            return true;
        };
        listener->touchMoved = [](lark::Touch*, lark::Event*) { ++g_calls; };
        listener->touchEnded = [](lark::Touch*, lark::Event*) { ++g_calls; };
        dispatcher->addListenerForNode(listener, node);
        floor.began.push_back(listener->touchBegan);
        floor.moved.push_back(listener->touchMoved);
        floor.ended.push_back(listener->touchEnded);
    }
    director->mainLoop();

    // The first touch sorts the listeners.
    engineTouches(view, 1);
    const uint64_t perTouch = g_calls;
    lark::Touch* touch = new lark::Touch();
    lark::EventTouch event;
    event.addTouch(touch);

    std::vector<double> engineWall, engineCpu, floorWall, floorCpu;
    for (int run = 0; run < runs; ++run) {
        // Alternate which goes first.
        auto engine = [&] { return measure([&] { engineTouches(view, touches); }); };
        auto base = [&] { return measure([&] { floorTouches(floor, touch, &event, touches); }); };
        Measured e, f;
        if (run % 2 == 0) {
            e = engine();
            f = base();
        } else {
            f = base();
            e = engine();
        }
        engineWall.push_back(e.wall / touches);
        engineCpu.push_back(e.cpu / touches);
        floorWall.push_back(f.wall / touches);
        floorCpu.push_back(f.cpu / touches);
    }
    touch->release();

    const bool sound =
        perTouch == uint64_t(3 * kListeners) && g_calls == perTouch * (1 + 2 * uint64_t(touches) * runs);
    std::printf("a touch (began, moved, ended) to %d node-bound listeners, %d touches x %d runs, median\n",
                kListeners, touches, runs);
    std::printf("  engine: %8.1f us wall %8.1f us cpu\n", median(engineWall), median(engineCpu));
    std::printf("  floor:  %8.1f us wall %8.1f us cpu\n", median(floorWall), median(floorCpu));
    std::printf("  engine / floor (cpu): %.2f\n", median(engineCpu) / median(floorCpu));
    std::printf("  every listener called for every phase: %s\n", sound ? "yes" : "NO");

    director->end();
    director->mainLoop();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return sound ? 0 : 1;
}
