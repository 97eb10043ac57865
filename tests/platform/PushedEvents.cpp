/*
 * Builds SDL events from a zeroed SDL_Event, setting only the fields a handler reads, and puts
 * each on SDL's queue with SDL_PushEvent, so the platform reads it at its next pump. The two
 * left-button helpers share one builder and differ only in the mouse id they report.
 */
#include "PushedEvents.h"

namespace lark::test {

void pushWindowEvent(Uint32 window, Uint8 which) {
    // Fields not set here stay zero, so key events carry no scancode or modifiers and motion
    // carries no relative move.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = which;
    SDL_PushEvent(&event);
}

namespace {

// `mouse` goes into `which`: 0 for a plain mouse, SDL_TOUCH_MOUSEID for a click SDL makes from a
// touch. The button is always the left one.
void pushButton(Uint32 window, Uint32 mouse, bool down, int x, int y, Uint8 clicks) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window;
    event.button.which = mouse;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

} // namespace

void pushMouseButton(Uint32 window, bool down, int x, int y, Uint8 clicks) {
    pushButton(window, 0, down, x, y, clicks);
}

void pushTouchMouseButton(Uint32 window, bool down, int x, int y, Uint8 clicks) {
    pushButton(window, SDL_TOUCH_MOUSEID, down, x, y, clicks);
}

void pushMouseMotion(Uint32 window, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window;
    event.motion.x = x;
    event.motion.y = y;
    // Always reports the left button as held, whatever buttons were pushed before.
    event.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&event);
}

void pushKey(Uint32 window, SDL_Keycode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void pushText(Uint32 window, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    // Text longer than the event's fixed buffer is cut to fit, and the copy stays NUL-terminated.
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    SDL_PushEvent(&event);
}

// `type` is passed through as given; x and y are fractions of the window's size.
void pushFinger(Uint32 window, Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.windowID = window;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
}

} // namespace lark::test
