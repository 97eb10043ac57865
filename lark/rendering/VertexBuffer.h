#pragma once

#include "core/Ref.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

/// A GL array buffer of fixed-size vertices. Its vertex size is the stride
/// of every stream that reads it.
class VertexBuffer : public Ref {
public:
    /// A buffer with room for `vertexCount` vertices of `vertexSize` bytes;
    /// null when a size is not positive or GL gives no buffer.
    static VertexBuffer* create(int32_t vertexSize, int32_t vertexCount);

    VertexBuffer() = default;
    ~VertexBuffer() override;

    /// Copies `count` vertices into the buffer from vertex `begin` on; false,
    /// and nothing written, when they do not fit.
    bool updateVertices(const void* vertices, int32_t count, int32_t begin);

    GLuint getGLBuffer() const { return _buffer; }
    int32_t getVertexSize() const { return _vertexSize; }
    int32_t getVertexCount() const { return _vertexCount; }

private:
    bool init(int32_t vertexSize, int32_t vertexCount);

    GLuint _buffer = 0;
    int32_t _vertexSize = 0;
    int32_t _vertexCount = 0;
};

} // namespace lark
