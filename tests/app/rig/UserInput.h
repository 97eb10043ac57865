#pragma once

#include "PushedEvents.h"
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
        lark::test::pushText(window(), text.c_str());
        _rig.pump();
    }

    void key(SDL_Keycode code) {
        lark::test::pushKey(window(), code, true);
        lark::test::pushKey(window(), code, false);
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
        if (type == SDL_MOUSEMOTION) {
            lark::test::pushMouseMotion(window(), px, py);
        } else {
            lark::test::pushMouseButton(window(), type == SDL_MOUSEBUTTONDOWN, px, py);
        }
        _rig.pump();
    }

    lark::test::ViewRig& _rig;
};

} // namespace vallorin::test
