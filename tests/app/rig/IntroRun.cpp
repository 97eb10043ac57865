/*
 * Launches the application in process for tests and drives it frame by frame. The constructor
 * writes plain-coloured pictures, points the file lookup at temporary folders, starts video and
 * launches the controller, then runs the first frame and finds the intro layer. refresh advances
 * the fake clock before each frame, and refreshUntil, runUntil and capture all build on it. The
 * destructor ends the director and restores the file settings the constructor changed.
 */
#include "IntroRun.h"

#include "DemoCityProcess.h"
#include "ViewRig.h"
#include "data/SettingsWriter.h"

#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKDirectorCaller.h"
#include "platform/LKEAGLView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "rendering/Image.h"
#include "scene/Scene.h"
#include "support/GLTestContext.h"
#include "support/HangLimit.h"

#include <SDL2/SDL.h>

#include <chrono>

namespace vallorin::test {

// Pictures in these colours are written under the slide and enter-button names at launch.
const lark::test::Rgba kSlideColors[MainLayer::kSlideCount] = {
    {220, 40, 40, 255}, {40, 180, 60, 255}, {40, 60, 200, 255}};
const lark::test::Rgba kEnterColor{250, 210, 30, 255};

namespace {

// The image is released after saving, and a failed save only marks the test failed.
void writePicture(const std::string& path, int width, int height, const lark::test::Rgba& color) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {color.r, color.g, color.b, color.a});
    }
    auto* image = new lark::Image();
    const bool written =
        image->initFromRawRGBA(rgba.data(), static_cast<int64_t>(rgba.size()), width, height, 8, false) &&
        image->writeToFile(path, false);
    image->release();
    EXPECT_TRUE(written) << path;
}

} // namespace

AppRun::AppRun(const std::function<void(const lark::test::TempFolder& writable)>& beforeLaunch) {
    // Called first so the server settings are in the environment before the application reads
    // them.
    sharedDemoCity();
    lark::test::GLTestContext::pinSystemLibraries();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");

    // Slides of other proportions than the screen's: they are stretched over it.
    writePicture(_bundle / "02g.png", 100, 100, kSlideColors[0]);
    writePicture(_bundle / "03g.png", 64, 200, kSlideColors[1]);
    writePicture(_bundle / "04g.png", 320, 568, kSlideColors[2]);
    writePicture(_bundle / "jinru.png", 240, 96, kEnterColor);

    // The cast relies on FileUtils being the Linux implementation; the saved search paths are put
    // back in the destructor.
    auto* files = static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    _savedSearchPaths = files->getSearchPaths();
    files->setBundleFolder(_bundle.path());
    files->setDocumentsFolder(_writable.path());
    lark::LKScreen::mainScreen()->setSize(640, 1136);
    lark::LKScreen::mainScreen()->setScale(1);

    if (beforeLaunch) {
        beforeLaunch(_writable);
    }

    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();
    // Without video the run stays unlaunched and no frame is run.
    if (!platform->startVideo()) {
        ADD_FAILURE() << "no video system";
        return;
    }
    platform->setDelegate(&_controller);
    _launched = _controller.applicationDidFinishLaunching();
    if (!_launched) {
        return;
    }
    pump();
    // The first frame puts the intro on stage.
    refresh(0);
    // Elapsed restarts at zero so elapsed() and runUntil count from the intro's first frame.
    _elapsed = 0;
    _introScene = director()->getRunningScene();
    if (_introScene) {
        for (lark::Node* child : _introScene->getChildren()) {
            if (auto* intro = dynamic_cast<MainLayer*>(child)) {
                _intro = intro;
            }
        }
    }
}

AppRun::~AppRun() {
    // The frame caller and the delegate are dropped before the director ends; one more mainLoop
    // pass lets end take effect before the harness forgets the director.
    lark::LKDirectorCaller::destroy();
    lark::LKPlatformApplication::sharedApplication()->setDelegate(nullptr);
    if (lark::Director* director = _harness.director()) {
        director->end();
        director->mainLoop();
        _harness.forget();
    }
    pump();
    // The settings the screens saved are written before the writable folder goes.
    SettingsWriter::getInstance()->flush();
    auto* files = static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    files->setBundleFolder("");
    files->setDocumentsFolder("");
    files->setSearchPaths(_savedSearchPaths);
}

// The fake clock moves before events are pumped and the run loop refreshed, so the frame sees the
// new time.
void AppRun::refresh(double seconds) {
    _harness.clock().advance(seconds);
    _elapsed += seconds;
    pump();
    lark::LKRunLoop::main()->refresh();
}

bool AppRun::refreshUntil(const std::function<bool()>& done) {
    // The limit is wall-clock time, not the fake clock; done is checked before each refresh, so a
    // condition already true costs no frame.
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        refresh();
    }
    return true;
}

void AppRun::runUntil(double seconds) {
    // Adding 1/60 steps collects rounding error, so the total can land a hair under a target it
    // should reach; the slack keeps that from running one extra frame.
    while (_elapsed + 1e-9 < seconds) {
        refresh();
    }
}

void AppRun::pump() {
    lark::LKRunLoop::main()->runOnce();
}

lark::test::PixelImage AppRun::capture() {
    lark::test::PixelImage picture;
    // The callback fills picture by reference during the refresh below, after the next buffer
    // swap.
    view()->screenshotAfterNextSwap([&picture](int width, int height, const std::vector<uint8_t>& rgba) {
        picture = lark::test::pictureFromTopRows(width, height, rgba);
    });
    refresh();
    return picture;
}

void AppRun::swipe(float x0, float x1, float y) {
    using Point = lark::LKEAGLView::TouchPoint;
    // One touch id goes from x0 through the midpoint to x1; tap passes equal ends, so the touch
    // never moves.
    view()->touchesBegan({Point{0, lark::Vec2(x0, y)}});
    view()->touchesMoved({Point{0, lark::Vec2((x0 + x1) / 2, y)}});
    view()->touchesMoved({Point{0, lark::Vec2(x1, y)}});
    view()->touchesEnded({Point{0, lark::Vec2(x1, y)}});
}

void AppRun::tap(float x, float y) {
    swipe(x, x, y);
}

} // namespace vallorin::test
