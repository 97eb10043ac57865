#pragma once

#include "core/Vec2.h"

#include <cstdint>

namespace lark {
class LKEAGLView;
class Node;
} // namespace lark

/// The user's input as the window system gives it: SDL events pushed into
/// SDL's queue for the application's window (SDL_PushEvent), which the
/// platform takes at its next pass. Points are the view's (points, origin
/// top left), turned here into the window's coordinates.
class WindowInput {
public:
    explicit WindowInput(lark::LKEAGLView* view);

    void press(const lark::Vec2& point);
    /// The mouse moved with its left button held.
    void move(const lark::Vec2& point);
    void release(const lark::Vec2& point);
    /// A turn of the wheel with the pointer at the point, in notches: y
    /// positive away from the user (the page goes up).
    void wheel(const lark::Vec2& point, float notches);
    /// The back key (Escape) pressed and let go.
    void backKey();

    /// The centre of a node of the running scene, in the view's points.
    lark::Vec2 centreOf(lark::Node* node) const;

private:
    /// The window's coordinates of a point of the view.
    void toWindow(const lark::Vec2& point, int* x, int* y) const;
    void button(bool down, const lark::Vec2& point);

    lark::LKEAGLView* _view;
    uint32_t _window;
};
