/*
 * Keeps a touch's view-space points and converts them to GL coordinates on every read through the
 * director.
 */
#include "core/Touch.h"

#include "core/Director.h"

namespace lark {

Touch::Touch() = default;

Touch::~Touch() = default;

void Touch::setTouchInfo(int id, float x, float y) {
    _id = id;
    _previousPoint = _point;
    _point = Vec2(x, y);
    // The first record makes start, previous and current the same point, so previous never holds
    // the default origin.
    if (!_startCaptured) {
        _startPoint = _point;
        _previousPoint = _point;
        _startCaptured = true;
    }
}

Vec2 Touch::getLocation() const {
    return Director::getInstance()->viewPointToGL(_point);
}

Vec2 Touch::getStartLocation() const {
    return Director::getInstance()->viewPointToGL(_startPoint);
}

} // namespace lark
