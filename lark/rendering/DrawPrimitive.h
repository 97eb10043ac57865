#pragma once

#include "core/Ref.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

class IndexBuffer;
class VertexStreams;

/// Vertex streams drawn as one GL primitive, through an index buffer when it
/// has one. Holds references to its streams and index buffer.
class DrawPrimitive : public Ref {
public:
    /// Null without vertex streams. `indices` may be null.
    static DrawPrimitive* create(VertexStreams* streams, IndexBuffer* indices, GLenum type);

    DrawPrimitive() = default;
    ~DrawPrimitive() override;

    /// Binds the streams and draws `count` vertices (or indices, with an
    /// index buffer) from `start` on. Nothing without vertex streams.
    void draw();

    VertexStreams* getVertexStreams() const { return _streams; }
    IndexBuffer* getIndexBuffer() const { return _indices; }
    GLenum getType() const { return _type; }
    void setType(GLenum type) { _type = type; }
    /// The first vertex, or the first index with an index buffer.
    int32_t getStart() const { return _start; }
    void setStart(int32_t start) { _start = start; }
    int32_t getCount() const { return _count; }
    void setCount(int32_t count) { _count = count; }

private:
    bool init(VertexStreams* streams, IndexBuffer* indices, GLenum type);

    VertexStreams* _streams = nullptr;
    IndexBuffer* _indices = nullptr;
    int32_t _start = 0;
    int32_t _count = 0;
    GLenum _type = GL_TRIANGLES;
};

} // namespace lark
