#pragma once

#include "FrameSummary.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace lark {
class Director;
class LKEAGLView;
class LKOverlayView;
} // namespace lark

/// The application's frame loop, driven pass by pass as the platform's run
/// loop makes its passes: the platform's events handled (LKRunLoop::runOnce),
/// then one refresh (LKRunLoop::refresh: the display link runs the director's
/// frame, which presents when the picture changed).
///
/// Outside a measured span the passes keep the run loop's pace, one a
/// refresh period (1/60 s). Inside one, a pass that presented a frame is
/// followed at once by the next, so that each frame shows its whole cost;
/// a pass that presented nothing waits for the rest of its refresh period,
/// as the run loop waits, so that a screen waiting for the network or a
/// clock costs the processor what it costs in the program.
///
/// A span measures each pass that presented a frame, from its start to the
/// return of the refresh (whose present is its last step), the main
/// thread's processor time (CLOCK_THREAD_CPUTIME_ID) from the span's start
/// to the end of its last frame, and, where the overlays count their paint
/// passes, the paints over the span.
class FrameLoop {
public:
    /// Seconds between two refreshes of the run loop.
    static constexpr double kRefreshSeconds = 1.0 / 60.0;

    explicit FrameLoop(lark::LKEAGLView* view);

    /// One pass; true when it presented a frame.
    bool pass();
    /// Passes until `done` holds after one; false when `limitSeconds` passed first.
    bool passUntil(const std::function<bool()>& done, double limitSeconds);
    /// Passes until `quietPasses` in a row have presented nothing; false when
    /// `limitSeconds` passed first.
    bool settle(int quietPasses, double limitSeconds);

    void beginSpan();
    /// The span's figures (settled: as the caller says).
    FrameSummary endSpan(bool settled = true);
    /// Frames presented since the span began.
    int spanFrames() const { return static_cast<int>(_frameMs.size()); }

    /// Whether the code measured counts the overlays' paint passes.
    static bool countsPaints();

private:
    void waitForRefresh(double passStart);
    /// Adds the paints of the overlays on the view since they were last seen.
    void countPaints();

    lark::LKEAGLView* _view;
    lark::Director* _director;
    bool _measuring = false;
    std::vector<double> _frameMs;
    double _cpuStart = 0;
    double _cpuAtLastFrame = 0;
    int64_t _paints = 0;
    /// Each overlay's paint count when last seen, by overlay.
    std::map<const lark::LKOverlayView*, uint64_t> _paintsSeen;
};
