#pragma once

#include <climits>
#include <cmath>

namespace lark {

/// Truncation toward zero that saturates at the int bounds; NaN gives 0. A
/// floating value beyond the range of int has no int of its own (converting
/// it is undefined): a size, a coordinate or a count made from one that a
/// caller got wrong gets the nearest bound instead.
inline int truncateToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

} // namespace lark
