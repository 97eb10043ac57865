#include "FrameLoop.h"

#include "core/Director.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <type_traits>
#include <utility>

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Each overlay's count of its paint passes since it was made, where the
// overlay class keeps one (a member getPaintPasses): the bench builds
// against code with it and without it.
template <typename Overlay, typename = void> struct PaintCount {
    static constexpr bool kCounted = false;
    static uint64_t of(const Overlay*) { return 0; }
};

template <typename Overlay>
struct PaintCount<Overlay,
                  std::enable_if_t<std::is_member_function_pointer_v<decltype(&Overlay::getPaintPasses)>>> {
    static constexpr bool kCounted = true;
    static uint64_t of(const Overlay* overlay) { return static_cast<uint64_t>(overlay->getPaintPasses()); }
};

using OverlayPaints = PaintCount<lark::LKOverlayView>;

} // namespace

FrameLoop::FrameLoop(lark::LKEAGLView* view) : _view(view), _director(lark::Director::getInstance()) {}

bool FrameLoop::countsPaints() {
    return OverlayPaints::kCounted;
}

bool FrameLoop::pass() {
    const uint64_t drawnBefore = _director->getDrawnFrames();
    const double start = nowSeconds();
    lark::LKRunLoop::main()->runOnce();
    lark::LKRunLoop::main()->refresh();
    const double end = nowSeconds();
    const bool drew = _director->getDrawnFrames() != drawnBefore;
    if (_measuring) {
        countPaints();
        if (drew) {
            _frameMs.push_back((end - start) * 1e3);
            _cpuAtLastFrame = threadCpuMs();
            return true;
        }
    }
    waitForRefresh(start);
    return drew;
}

void FrameLoop::waitForRefresh(double passStart) {
    // The run loop's wait: events are handled as they come until the refresh is due.
    const double due = passStart + kRefreshSeconds;
    for (double left = due - nowSeconds(); left > 0; left = due - nowSeconds()) {
        lark::LKPlatformApplication::sharedApplication()->processEvents(
            static_cast<int>(std::ceil(left * 1e3)));
    }
}

bool FrameLoop::passUntil(const std::function<bool()>& done, double limitSeconds) {
    const double end = nowSeconds() + limitSeconds;
    while (nowSeconds() < end) {
        pass();
        if (done()) {
            return true;
        }
    }
    return false;
}

bool FrameLoop::settle(int quietPasses, double limitSeconds) {
    const double end = nowSeconds() + limitSeconds;
    int quiet = 0;
    while (nowSeconds() < end) {
        quiet = pass() ? 0 : quiet + 1;
        if (quiet >= quietPasses) {
            return true;
        }
    }
    return false;
}

void FrameLoop::beginSpan() {
    _measuring = true;
    _frameMs.clear();
    _paints = 0;
    _paintsSeen.clear();
    for (const lark::LKOverlayView* overlay : _view->getOverlays()) {
        _paintsSeen[overlay] = OverlayPaints::of(overlay);
    }
    _cpuStart = threadCpuMs();
    _cpuAtLastFrame = _cpuStart;
}

void FrameLoop::countPaints() {
    if (!OverlayPaints::kCounted) {
        return;
    }
    // An overlay first seen now is new: all its paints fall in the span. One
    // gone is forgotten, so that another made at its address counts anew.
    std::map<const lark::LKOverlayView*, uint64_t> seen;
    for (const lark::LKOverlayView* overlay : _view->getOverlays()) {
        const uint64_t count = OverlayPaints::of(overlay);
        const auto before = _paintsSeen.find(overlay);
        const uint64_t last = before == _paintsSeen.end() ? 0 : before->second;
        // A count that went back started again.
        _paints += static_cast<int64_t>(count >= last ? count - last : count);
        seen[overlay] = count;
    }
    _paintsSeen = std::move(seen);
}

FrameSummary FrameLoop::endSpan(bool settled) {
    _measuring = false;
    FrameSummary summary =
        FrameSummary::of(_frameMs, _cpuAtLastFrame - _cpuStart, countsPaints() ? _paints : -1);
    summary.settled = settled;
    return summary;
}
