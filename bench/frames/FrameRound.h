#pragma once

#include "FrameSummary.h"

#include "core/Vec2.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace lark {
class LKEAGLView;
class LKOverlayView;
class Node;
} // namespace lark

class AppController;
class AppDelegate;
class FrameLoop;
class WindowInput;
class XRootLayer;

/// One round of the frame bench in this process: the application launched
/// as its program launches it (the screen settings of the environment, its
/// controller's launch, the platform's run loop driven pass by pass), in a
/// window of the window system SDL opens, and driven from screen to screen
/// by input in SDL's queue as a user drives it. Each interaction a user
/// meets is measured as a span of frames (FrameLoop):
///
/// - "map-drag": the main screen's map dragged round a circle;
/// - "video-open": a camera row tapped, until its video has shown 10 pictures;
/// - "back-to-main": the back key on the video screen, until the main screen
///   (its pins dropping again) presents nothing for half a second;
/// - "page-drag": on an advertising page (the video screen opened again, an
///   advertising picture tapped), the page dragged up and down;
/// - "page-wheel": the page scrolled by the mouse wheel, down and up;
/// - "search-tap": a tap on the main screen's search box, from the frame
///   that handles its release to the tenth presented after it.
///
/// The input is fixed (counts of events a frame, their paths): runs repeat.
class FrameRound {
public:
    /// Frames of input of the drags and the wheel.
    static constexpr int kInputFrames = 240;
    /// Mouse moves a frame: a mouse reporting every 4 ms at 60 frames a second.
    static constexpr int kMovesPerFrame = 4;
    /// Wheel notches a frame, one event each.
    static constexpr int kNotchesPerFrame = 3;

    FrameRound();
    ~FrameRound();
    FrameRound(const FrameRound&) = delete;
    FrameRound& operator=(const FrameRound&) = delete;

    /// Launches the application and brings it to its main screen with the
    /// camera list shown and the definition question answered. False, said
    /// on standard error, when it cannot.
    bool start();
    /// The interactions, in their order: "figures NAME " and the summary's
    /// line for each into `out`, after "window WIDTH HEIGHT" (the window's
    /// pixels) and "renderer NAME". An interaction that cannot run or does
    /// not settle is said on standard error and its figures are marked
    /// unsettled; false when a screen the next ones need cannot be reached.
    bool run(FILE* out);

private:
    FrameSummary dragMap();
    FrameSummary openVideo();
    FrameSummary backToMain();
    bool openAdvertisingPage();
    FrameSummary dragPage();
    FrameSummary wheelPage();
    bool backFromPage();
    FrameSummary tapSearchBox();
    /// Pressed at `start`, moved along `path` (the point of each move,
    /// counted from 1) for the drag's frames, and released: its frames.
    FrameSummary drag(lark::Vec2 start, const std::function<lark::Vec2(int move)>& path);

    /// Pressed and released a pass apart, at the pace of the run loop.
    void tap(lark::Node* node);
    /// The main screen, when it is the running scene.
    XRootLayer* mainScreen() const;
    /// The overlay showing the largest picture, or null.
    lark::LKOverlayView* largestPicture() const;
    /// Says on standard error what went wrong; false.
    static bool fail(const std::string& what);
    /// Says it, and answers the figures of an interaction that did not run.
    static FrameSummary failed(const std::string& what);

    std::unique_ptr<AppDelegate> _application;
    std::unique_ptr<AppController> _controller;
    lark::LKEAGLView* _view = nullptr;
    std::unique_ptr<FrameLoop> _loop;
    std::unique_ptr<WindowInput> _input;
};
