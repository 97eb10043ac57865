#pragma once

#include <cstdint>

namespace lark {
class Node;
class Scene;
} // namespace lark

/// The application's screen changes, asked of the director here and only
/// here (the launch runs the first screen). The director makes a change at
/// its next frame, and until then the screen being left still takes input;
/// so each change notes the screen it leaves, and a back action (the back
/// key or a back arrow) goes on only while its screen is showing: running,
/// with no change away from it asked. Several back actions handled in one
/// frame thus leave one screen, and a back action that reaches a screen
/// already left, or being left, does nothing.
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
