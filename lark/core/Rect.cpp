/*
 * Sets a rectangle and runs its fuzzy equality, point containment and overlap tests, all on the
 * edges computed from origin and size.
 */
#include "core/Rect.h"

#include "core/MathBase.h"

#include <cmath>

namespace lark {

void Rect::setRect(float x, float y, float width, float height) {
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

bool Rect::equals(const Rect& rect) const {
    return origin.equals(rect.origin) && std::fabs(size.width - rect.size.width) < kFloatEpsilon &&
           std::fabs(size.height - rect.size.height) < kFloatEpsilon;
}

bool Rect::containsPoint(const Vec2& point) const {
    // With a negative width, getMaxX is below getMinX, so no x passes this test.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    // Example: (0,0,10,10) and (10,0,5,5) share the edge x = 10; neither max falls below the
    // other's min, so they intersect.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

} // namespace lark
