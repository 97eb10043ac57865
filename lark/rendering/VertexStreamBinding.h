#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

class VertexBuffer;

/// Where one vertex attribute is read from: a vertex buffer (whose vertex
/// size is the stride), a byte offset into each vertex, and the attribute's
/// component type and count.
struct VertexStreamBinding {
    VertexBuffer* buffer = nullptr;
    bool normalize = false;
    int32_t offset = 0;
    int32_t attributeIndex = 0;
    GLenum type = GL_FLOAT;
    int32_t size = 0;
};

} // namespace lark
