/*
 * Wraps one GL array buffer sized for a fixed number of fixed-size vertices, reserved empty at
 * creation and filled in ranges later. create runs init through makeRef, and updateVertices checks
 * each range against the vertex count before it writes.
 */
#include "rendering/VertexBuffer.h"

#include "core/Log.h"

namespace lark {

VertexBuffer* VertexBuffer::create(int32_t vertexSize, int32_t vertexCount) {
    return makeRef<VertexBuffer>([&](VertexBuffer* buffer) { return buffer->init(vertexSize, vertexCount); });
}

VertexBuffer::~VertexBuffer() {
    if (_buffer) {
        glDeleteBuffers(1, &_buffer);
    }
}

bool VertexBuffer::init(int32_t vertexSize, int32_t vertexCount) {
    // The 64-bit product catches byte totals above INT32_MAX, for example 65536 x 65536.
    if (vertexSize <= 0 || vertexCount <= 0 || int64_t(vertexSize) * vertexCount > INT32_MAX) {
        log("VertexBuffer: bad size %d x %d", vertexSize, vertexCount);
        return false;
    }
    glGenBuffers(1, &_buffer);
    if (!_buffer) {
        log("VertexBuffer: no GL buffer");
        return false;
    }
    _vertexSize = vertexSize;
    _vertexCount = vertexCount;
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    // Null data reserves the storage without copying anything; the array buffer binding is reset
    // to 0 afterwards, as in updateVertices.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexSize) * vertexCount, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool VertexBuffer::updateVertices(const void* vertices, int32_t count, int32_t begin) {
    if (!vertices || count <= 0 || begin < 0 || int64_t(begin) + count > _vertexCount) {
        log("VertexBuffer: %d vertices from %d do not fit in %d", count, begin, _vertexCount);
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(begin) * _vertexSize, GLsizeiptr(count) * _vertexSize,
                    vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

} // namespace lark
