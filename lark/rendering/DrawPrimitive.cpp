/*
 * Wraps vertex streams and an optional index buffer as one GL draw call. create hands init to
 * makeRef; init retains both objects and the destructor releases them. draw binds the streams and
 * issues glDrawElements or glDrawArrays over count elements from start, then unbinds both buffer
 * targets.
 */
#include "rendering/DrawPrimitive.h"

#include "rendering/IndexBuffer.h"
#include "rendering/VertexStreams.h"

namespace lark {

DrawPrimitive* DrawPrimitive::create(VertexStreams* streams, IndexBuffer* indices, GLenum type) {
    return makeRef<DrawPrimitive>(
        [&](DrawPrimitive* primitive) { return primitive->init(streams, indices, type); });
}

DrawPrimitive::~DrawPrimitive() {
    safeRelease(_streams);
    safeRelease(_indices);
}

bool DrawPrimitive::init(VertexStreams* streams, IndexBuffer* indices, GLenum type) {
    if (!streams) {
        return false;
    }
    _streams = streams;
    _streams->retain();
    _indices = indices;
    safeRetain(_indices);
    _type = type;
    return true;
}

void DrawPrimitive::draw() {
    if (!_streams) {
        return;
    }
    _streams->bind();
    if (_indices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getGLBuffer());
        const GLenum format = _indices->getIndexType() == IndexBuffer::IndexType::INDEX_TYPE_SHORT_16
                                  ? GL_UNSIGNED_SHORT
                                  : GL_UNSIGNED_INT;
        // A byte offset into the bound index buffer. For example, start 6 with an index size of 2
        // gives 12.
        const intptr_t offset = intptr_t(_start) * _indices->getIndexSize();
        glDrawElements(_type, _count, format, reinterpret_cast<const GLvoid*>(offset));
    } else {
        glDrawArrays(_type, _start, _count);
    }
    // Both targets are reset after every draw, so later GL code finds no buffer left bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace lark
