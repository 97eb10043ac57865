#pragma once

#include <cstdint>

namespace lark {
class Node;
class Scene;
} // namespace lark

/// The application's screen changes, asked of the director here and only
/// here (the launch runs the first screen), and the one rule they follow.
///
/// The director makes a change at its next frame, and until then the screen
/// being left still takes input and runs its timers; so each change notes
/// the screen it leaves. Whatever changes the screen on a screen's behalf
/// asks isShowing for that screen first, and goes on only while it is
/// showing: running, with no change away from it asked. That is every press
/// (the back key and the back arrows, a camera row, a map pin, an
/// advertising picture, the share item, the intro's enter button), the
/// intro's timer, and every completion that shows something for a screen (a
/// capture's, an HTTP reply's). So presses handled in one frame change the
/// screen once, as the first of them asked; a press that reaches a screen
/// already left, or being left, does nothing; and a completion that arrives
/// for a screen that has been left does nothing there.
class XScreens {
public:
    /// The director's pushScene, replaceScene and popScene (null is refused,
    /// as the director refuses it), noting the running screen as being left.
    static void push(lark::Scene* scene);
    static void replace(lark::Scene* scene);
    static void pop();

    /// Whether the node is on the running screen and no change away from that
    /// screen has been asked since it began to run.
    static bool isShowing(const lark::Node* node);

private:
    static void noteLeaving();

    // The running screen when the last change was asked, by its object id (a
    // new screen made where a freed one was is not taken for it), and the
    // frames drawn by then: the director makes the change in the next frame
    // it draws, before that frame is counted, whoever asked for it (changes
    // are asked between frames or from a frame's updates).
    static uint32_t s_leavingId;
    static uint32_t s_leavingFrame;
};
