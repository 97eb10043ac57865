#pragma once

#include <vector>

namespace lark {

/// Signed distance maps of glyph coverage, by an anti-aliased Euclidean
/// distance transform that places edges between pixels from their gray levels.
class DistanceMap {
public:
    /// Glyphs wider or taller than this get no map.
    static constexpr long kMaxSide = 1024;

    /// The map of width x height coverage bytes: (width + 2 spread) x
    /// (height + 2 spread) bytes, the glyph `spread` columns in from the left
    /// on the first row. 128 on the edge, 16 levels per pixel, larger
    /// inside. Empty for a glyph of no size or one over kMaxSide.
    static std::vector<unsigned char> make(const unsigned char* coverage, long width, long height,
                                           int spread);
};

} // namespace lark
