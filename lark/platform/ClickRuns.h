#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace lark {

/// Tells which presses belong to one double (or triple) click, so that the
/// later ones count as given with the first: the frame the first was given
/// in is the whole run's (SeenChanges), and what the first click changed is
/// then news to the second, which does nothing there.
///
/// SDL counts a mouse's clicks, button by button, by its double-click time
/// and radius; taps on a touch screen it does not count. A press belongs to
/// its run here only when the run's presses so far were clicks (let go
/// within kClickSlop of where they went down, a finger's within kTapSlop: a
/// swipe is no click): a mouse's as SDL counts it (another button pressed
/// in between starts or ends no run of this one), a finger's when it goes
/// down within kTapSlop of the run's first and kDoubleTapMilliseconds of
/// the last tap, in the same window. Places are in points.
class ClickRuns {
public:
    static constexpr uint32_t kDoubleTapMilliseconds = 500;
    /// How far a click may move and still be one, in points.
    static constexpr float kClickSlop = 10.0f;
    /// How far a tap may move and still be one, and how far from the run's
    /// first its next tap may land, in points: fingers land less precisely.
    static constexpr float kTapSlop = 20.0f;

    /// The frame a mouse press counts as given in: `frame` for a first
    /// click, the run's first frame for a later one.
    uint32_t mouseDown(uint32_t mouse, uint8_t button, uint8_t clicks, float x, float y, uint32_t frame);
    void mouseUp(uint32_t mouse, uint8_t button, float x, float y);
    /// The frame a finger put down counts as given in: `time` is the event's
    /// time in SDL's milliseconds.
    uint32_t fingerDown(uint32_t time, uint32_t window, int64_t finger, float x, float y, uint32_t frame);
    void fingerUp(int64_t finger, float x, float y);

private:
    struct Run {
        /// Whether a press started it (none yet: no run to go on with).
        bool known = false;
        /// The frame its first press was given in, and where it went down.
        uint32_t firstFrame = 0;
        float firstX = 0;
        float firstY = 0;
        /// Where its last press went down, and whether each press so far was
        /// let go as a click.
        float downX = 0;
        float downY = 0;
        bool clicks = true;
    };
    /// Whether a press at (x, y) goes on with the run, rather than start another.
    static bool continues(const Run& run, float x, float y, float slop);
    /// The same, wherever it lands.
    static bool continues(const Run& run);
    /// A run that starts with a press at (x, y).
    static Run startingAt(uint32_t frame, float x, float y);
    /// The run's last press was let go at (x, y).
    static void released(Run& run, float x, float y, float slop);

    std::map<std::pair<uint32_t, uint8_t>, Run> _mouseRuns;
    struct TapRun : Run {
        uint32_t time = 0;
        uint32_t window = 0;
        int64_t finger = 0;
    };
    TapRun _taps;
};

} // namespace lark
