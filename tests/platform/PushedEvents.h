#pragma once

#include <SDL2/SDL.h>

namespace lark::test {

// Input and window events put on SDL's queue for a window, as a user or the
// window system sends them: the platform handles them at the next pump.
// Places are in the window's own coordinates (pixels from its top left).

/// A window event (SDL_WINDOWEVENT_MINIMIZED, ..._RESTORED, ...).
void pushWindowEvent(Uint32 window, Uint8 which);
/// The left mouse button pressed (`down`) or let go at (x, y); `clicks` as
/// SDL counts them (2 for the second click of a double click).
void pushMouseButton(Uint32 window, bool down, int x, int y, Uint8 clicks = 1);
/// The same as SDL makes it from a touch (which = SDL_TOUCH_MOUSEID), before
/// the finger's own event.
void pushTouchMouseButton(Uint32 window, bool down, int x, int y, Uint8 clicks = 1);
/// The mouse moved to (x, y) with the left button held.
void pushMouseMotion(Uint32 window, int x, int y);
/// A key pressed (`down`) or let go.
void pushKey(Uint32 window, SDL_Keycode key, bool down);
/// Text typed.
void pushText(Uint32 window, const char* text);
/// A finger event (SDL_FINGERDOWN, ..._MOTION, ..._UP) at (x, y) as
/// fractions of the window's width and height.
void pushFinger(Uint32 window, Uint32 type, SDL_FingerID finger, float x, float y);

} // namespace lark::test
