#pragma once

namespace lark {

/// Tolerance of the fuzzy comparisons of vectors, sizes and rectangles: the
/// float epsilon (2^-23). Two components whose difference is equal to it are
/// not equal.
constexpr float kFloatEpsilon = 1.1920929e-7f;

/// Below this a length counts as zero and a determinant as singular.
constexpr float kMathTolerance = 2e-37f;

} // namespace lark
