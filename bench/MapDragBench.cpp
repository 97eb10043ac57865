// The map of the main screen alone on the platform view (an empty scene
// under it), 320 x 240 points with a dozen cameras: made, its pins dropping
// into place, then dragged by a finger one step a frame, to and fro, for a
// number of frames:
//
//     MapDragBench WIDTH HEIGHT SCALE [FRAMES]
//
// The screen is WIDTH x HEIGHT points at SCALE. Prints for each part the
// median and the 95th percentile of the frames' time (glFinish included)
// and the main thread's CPU time per frame. Under callgrind, the dragging
// frames alone are counted (the dropping ones with '*dropFrames*'):
//
//     GALLIUM_NOOP=1 SDL_VIDEODRIVER=offscreen valgrind --tool=callgrind
//         --toggle-collect='*dragFrames*' build/optimised/bench/MapDragBench 320 568 1 60
//
// (one command line).
//
// Runs on SDL's offscreen driver.

#include "map/MapPoint.h"
#include "map/MapView.h"
#include "map/XMapViewIOS.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "core/Vector.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "scene/Scene.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

void frame(lark::Director* director) {
    lark::LKRunLoop::main()->runOnce();
    director->mainLoop();
    glFinish();
}

struct Frames {
    std::vector<double> times;
    std::vector<double> cpu;
};

// The map made, its pins dropping into place: the frames until they rest.
__attribute__((noinline)) Frames dropFrames(lark::Director* director, XMapViewIOS* map) {
    Frames drop;
    for (int i = 0; i < 600 && !(map->getMapView() && !map->getMapView()->isAnimating()); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        frame(director);
        drop.cpu.push_back(threadMilliseconds() - cpuStart);
        drop.times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return drop;
}

// A finger dragging diagonally by fractions of a point, turning back every
// 40 frames.
__attribute__((noinline)) Frames dragFrames(lark::Director* director, lark::LKEAGLView* view, int frames) {
    lark::Vec2 finger(200, 150);
    view->touchesBegan({{1, finger}});
    frame(director);
    Frames drag;
    for (int i = 0; i < frames; ++i) {
        const float direction = (i / 40) % 2 ? -1.0f : 1.0f;
        finger = finger + lark::Vec2(-2.7f, 1.3f) * direction;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        view->touchesMoved({{1, finger}});
        frame(director);
        drag.cpu.push_back(threadMilliseconds() - cpuStart);
        drag.times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    view->touchesEnded({{1, finger}});
    frame(director);
    return drag;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: MapDragBench WIDTH HEIGHT SCALE [FRAMES]\n");
        return 2;
    }
    const float width = float(std::atof(argv[1]));
    const float height = float(std::atof(argv[2]));
    const float scale = float(std::atof(argv[3]));
    const int frames = argc > 4 ? std::max(1, std::atoi(argv[4])) : 120;
    if (!(width > 0) || !(height > 0) || !(scale > 0)) {
        std::fprintf(stderr, "a screen needs a positive size and scale\n");
        return 2;
    }

    lark::LKScreen::mainScreen()->setSize(width, height);
    lark::LKScreen::mainScreen()->setScale(scale);
    lark::LKEAGLView* view = lark::LKEAGLView::viewWithFrame(lark::LKScreen::mainScreen()->getBounds(),
                                                             lark::kEAGLColorFormatRGBA8,
                                                             GL_DEPTH24_STENCIL8_OES, false, false, 0);
    if (!view) {
        std::fprintf(stderr, "no GL view\n");
        return 1;
    }
    view->makeKeyAndVisible();
    lark::Director* director = lark::Director::getInstance();
    director->setGLView(lark::GLViewImpl::createWithEAGLView(view));
    director->getGLView()->setDesignResolutionSize(640, 640 * height / width,
                                                   lark::ResolutionPolicy::FixedWidth);
    lark::LKRunLoop::main()->runOnce();
    director->runWithScene(lark::Scene::create());

    // The main screen's dozen cameras around its centre, in its band.
    lark::Vector<MapPoint*> points;
    for (int i = 0; i < 12; ++i) {
        MapPoint* point = MapPoint::create();
        point->title = "camera " + std::to_string(i + 1);
        point->tag = i + 1;
        point->lat = 31.235 + 0.003 * (1 - i / 4);
        point->lng = 121.482 + 0.0024 * (i % 4 - 1.5);
        points.pushBack(point);
    }
    XMapViewIOS* map = XMapViewIOS::addMapView(points);
    map->retain();
    map->addToSuperview(view);
    map->setFrame(0, 28, 320, 240);
    const Frames drop = dropFrames(director, map);
    if (!map->getMapView()) {
        std::fprintf(stderr, "the map did not appear\n");
        return 1;
    }
    frame(director);

    const Frames drag = dragFrames(director, view, frames);

    std::printf("at %gx%g points, scale %g:\n", double(width), double(height), double(scale));
    std::printf("pins dropping, %zu frames: median %.2f ms, p95 %.2f ms, main-thread CPU median %.2f ms\n",
                drop.times.size(), percentile(drop.times, 0.5), percentile(drop.times, 0.95),
                percentile(drop.cpu, 0.5));
    std::printf("map dragged, %d frames: median %.2f ms, p95 %.2f ms, main-thread CPU median %.2f ms\n",
                frames, percentile(drag.times, 0.5), percentile(drag.times, 0.95), percentile(drag.cpu, 0.5));
    map->removeMapView();
    map->release();
    return 0;
}
