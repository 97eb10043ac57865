#pragma once

#include "ViewRig.h"

#include "core/Director.h"
#include "core/GLView.h"

#include <SDL2/SDL.h>

#include <string>

namespace vallorin::test {

/// Input as the user gives it: SDL events into the rig's window, handled by
/// the platform view at the next pump. Points are in design coordinates
/// (origin bottom left) and are turned into window points here.
class UserInput {
public:
    explicit UserInput(lark::test::ViewRig& rig) : _rig(rig) {}

    void press(float x, float y) { mouse(SDL_MOUSEBUTTONDOWN, x, y); }
    void drag(float x, float y) { mouse(SDL_MOUSEMOTION, x, y); }
    void release(float x, float y) { mouse(SDL_MOUSEBUTTONUP, x, y); }

    /// Press and release at one point, a frame apart.
    void tap(float x, float y) {
        press(x, y);
        _rig.pump();
        _rig.harness().frame();
        release(x, y);
        _rig.pump();
        _rig.harness().frame();
    }

    /// A click at a pixel of the window (origin top left), whatever the
    /// window shows there: pressed, a frame, released, two frames.
    void clickWindowPixel(int x, int y) {
        mouseAtPixel(SDL_MOUSEBUTTONDOWN, x, y);
        _rig.harness().frame();
        mouseAtPixel(SDL_MOUSEBUTTONUP, x, y);
        _rig.harness().frame();
        _rig.harness().frame();
    }

    void type(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window();
        SDL_strlcpy(event.text.text, text.c_str(), sizeof(event.text.text));
        SDL_PushEvent(&event);
        _rig.pump();
    }

    void key(SDL_Keycode code) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.windowID = window();
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = code;
            SDL_PushEvent(&event);
        }
        _rig.pump();
    }

    void backspace() { key(SDLK_BACKSPACE); }
    void back() { key(SDLK_ESCAPE); }

private:
    Uint32 window() const { return _rig.view()->getWindowID(); }

    void mouse(Uint32 type, float x, float y) {
        // The design rectangle fills the window, whatever unit the window's
        // size is in (points, or pixels at a scale above 1).
        const lark::Size design = _rig.director()->getGLView()->getDesignResolutionSize();
        int windowWide = 0;
        int windowHigh = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(window()), &windowWide, &windowHigh);
        mouseAtPixel(type, int(x * windowWide / design.width),
                     int((design.height - y) * windowHigh / design.height));
    }

    // A mouse event at a pixel of the window (origin top left), handled at once.
    void mouseAtPixel(Uint32 type, int px, int py) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window();
            event.motion.state = SDL_BUTTON_LMASK;
            event.motion.x = px;
            event.motion.y = py;
        } else {
            event.button.windowID = window();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = px;
            event.button.y = py;
        }
        SDL_PushEvent(&event);
        _rig.pump();
    }

    lark::test::ViewRig& _rig;
};

} // namespace vallorin::test
