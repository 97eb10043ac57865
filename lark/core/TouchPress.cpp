/*
 * Holds one retained touch per press and moves the change count at each begin and end, so earlier
 * tokens stop matching.
 */
#include "core/TouchPress.h"

#include "core/Touch.h"

namespace lark {

TouchPress::~TouchPress() {
    if (_touch) {
        _touch->release();
    }
}

TouchPress::Token TouchPress::begin(Touch* touch) {
    end();
    touch->retain();
    _touch = touch;
    return _presses.note();
}

void TouchPress::end() {
    if (!_touch) {
        return;
    }
    Touch* const touch = _touch;
    // The press reads as off before its touch is released.
    _touch = nullptr;
    _stopped = false;
    _presses.note();
    touch->release();
}

bool TouchPress::stop() {
    if (!_touch) {
        return false;
    }
    if (_handlers == 0) {
        return true;
    }
    _stopped = true;
    return false;
}

} // namespace lark
