/*
 * Turns points of the running view into SDL events pushed onto SDL's own queue for the view's
 * window, so the platform reads them as it reads real input. centreOf and the public calls take
 * points in the view's space (top-left origin), and toWindow scales them to the window's size just
 * before each push. The window id is read once, at construction, and stamped on every event.
 */
#include "WindowInput.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/LKEAGLView.h"
#include "scene/Node.h"

#include <SDL2/SDL.h>

#include <cmath>

WindowInput::WindowInput(lark::LKEAGLView* view) : _view(view), _window(view->getWindowID()) {}

// Example: with a 640 x 1136 design in a 320 x 568 view, a node whose centre is at world (320,
// 1136) comes out at (160, 0), the top middle of the view.
lark::Vec2 WindowInput::centreOf(lark::Node* node) const {
    const lark::Size size = node->getContentSize();
    const lark::Vec2 world = node->convertToWorldSpace(lark::Vec2(size.width * 0.5f, size.height * 0.5f));
    // The design rectangle fills the view: design points (origin bottom
    // left) scale to the view's points (origin top left).
    const lark::Size design = lark::Director::getInstance()->getGLView()->getDesignResolutionSize();
    const lark::Size frame = _view->getFrame().size;
    return lark::Vec2(world.x * frame.width / design.width,
                      (design.height - world.y) * frame.height / design.height);
}

// The view's frame and the SDL window can differ in size: with a frame 320 wide and a window 640
// wide, x doubles. lround rounds to the nearest whole window unit.
void WindowInput::toWindow(const lark::Vec2& point, int* x, int* y) const {
    int wide = 0;
    int high = 0;
    SDL_GetWindowSize(_view->getWindow(), &wide, &high);
    const lark::Size frame = _view->getFrame().size;
    *x = static_cast<int>(std::lround(point.x * static_cast<float>(wide) / frame.width));
    *y = static_cast<int>(std::lround(point.y * static_cast<float>(high) / frame.height));
}

void WindowInput::button(bool down, const lark::Vec2& point) {
    // Zero-initialised, so every field not set below stays zero.
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = _window;
    event.button.which = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    toWindow(point, &event.button.x, &event.button.y);
    SDL_PushEvent(&event);
}

void WindowInput::press(const lark::Vec2& point) {
    button(true, point);
}

void WindowInput::release(const lark::Vec2& point) {
    button(false, point);
}

void WindowInput::move(const lark::Vec2& point) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = _window;
    event.motion.which = 0;
    // Holding the left-button mask makes each motion read as a drag; there is no motion without
    // the button held.
    event.motion.state = SDL_BUTTON_LMASK;
    toWindow(point, &event.motion.x, &event.motion.y);
    SDL_PushEvent(&event);
}

void WindowInput::wheel(const lark::Vec2& point, float notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = _window;
    event.wheel.which = 0;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    // The whole-notch field truncates toward zero (0.5 notches gives 0), while preciseY keeps the
    // fraction.
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    toWindow(point, &event.wheel.mouseX, &event.wheel.mouseY);
    SDL_PushEvent(&event);
}

void WindowInput::backKey() {
    // Down is pushed before up, so both reach the queue, in that order, within one call.
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = _window;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = SDLK_ESCAPE;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&event);
    }
}
