#pragma once

namespace lark {

/// A texture coordinate: 0 to 1 across the texture in u and v.
struct TexCoord {
    float u;
    float v;
};

} // namespace lark
