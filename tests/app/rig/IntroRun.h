#pragma once

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "screens/MainLayer.h"

#include "support/DirectorHarness.h"
#include "support/Pixels.h"
#include "support/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

namespace vallorin::test {

/// The colours of the test pictures that stand in for the slides and the
/// enter button.
extern const lark::test::Rgba kSlideColors[MainLayer::kSlideCount];
extern const lark::test::Rgba kEnterColor;

/// The application launched in process as the platform launches it: the
/// demo city's settings, a bundle of plain-coloured pictures under the
/// intro's names, a temporary writable folder, a 640 × 1136 point screen at
/// scale 1, AppController's launch with the static application replaced by
/// one of the test's. Frames come from the display link, refreshed by hand
/// on a fake clock.
class AppRun {
public:
    /// `beforeLaunch` runs once the folders are made, before the launch (to
    /// put files into the writable folder, say).
    explicit AppRun(
        const std::function<void(const lark::test::TempFolder& writable)>& beforeLaunch = nullptr);
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    bool launched() const { return _launched; }
    lark::Director* director() const { return _harness.director(); }
    lark::LKEAGLView* view() const { return _controller.getWindow(); }
    AppController& controller() { return _controller; }
    const lark::test::TempFolder& bundle() const { return _bundle; }
    const lark::test::TempFolder& writable() const { return _writable; }
    /// The intro layer of the first scene.
    MainLayer* intro() const { return _intro; }
    lark::Scene* introScene() const { return _introScene; }

    /// One refresh of the screen, `seconds` after the previous one.
    void refresh(double seconds = 1.0 / 60.0);
    /// Refreshes until `seconds` of the clock have passed since the first frame.
    void runUntil(double seconds);
    /// Refreshes until `done` holds; false at the hang limit.
    bool refreshUntil(const std::function<bool()>& done);
    /// The clock's seconds since the intro's first frame.
    double elapsed() const { return _elapsed; }
    /// Handles pending platform events.
    void pump();
    /// The picture presented by the next refresh (bottom row first).
    lark::test::PixelImage capture();

    /// A one-finger move through the view's touch entry points, in view points.
    void swipe(float x0, float x1, float y = 600);
    void tap(float x, float y);

private:
    lark::test::DirectorHarness _harness;
    lark::test::TempFolder _bundle;
    lark::test::TempFolder _writable;
    std::vector<std::string> _savedSearchPaths;
    AppDelegate _application;
    AppController _controller;
    MainLayer* _intro = nullptr;
    lark::Scene* _introScene = nullptr;
    bool _launched = false;
    double _elapsed = 0;
};

} // namespace vallorin::test
