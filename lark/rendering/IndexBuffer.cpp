/*
 * Owns one GL element array buffer sized for a fixed number of 16-bit or 32-bit indices. create
 * runs init, which reserves the storage without data. updateIndices later fills ranges of it, and
 * the destructor deletes the GL name. Each GL call binds the buffer and then binds 0, so
 * GL_ELEMENT_ARRAY_BUFFER is left unbound.
 */
#include "rendering/IndexBuffer.h"

#include "core/Log.h"

namespace lark {

IndexBuffer* IndexBuffer::create(IndexType type, int32_t indexCount) {
    return makeRef<IndexBuffer>([&](IndexBuffer* buffer) { return buffer->init(type, indexCount); });
}

IndexBuffer::~IndexBuffer() {
    if (_buffer) {
        glDeleteBuffers(1, &_buffer);
    }
}

bool IndexBuffer::init(IndexType type, int32_t indexCount) {
    // The type is stored before the check because getIndexSize depends on it.
    _type = type;
    // The byte size is computed in 64 bits. Example: 600,000,000 32-bit indices would be 2.4e9
    // bytes, which is above INT32_MAX, so the count is refused.
    if (indexCount <= 0 || int64_t(indexCount) * getIndexSize() > INT32_MAX) {
        log("IndexBuffer: bad index count %d", indexCount);
        return false;
    }
    glGenBuffers(1, &_buffer);
    if (!_buffer) {
        log("IndexBuffer: no GL buffer");
        return false;
    }
    _indexCount = indexCount;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffer);
    // A null data pointer only reserves the storage.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * getIndexSize(), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

bool IndexBuffer::updateIndices(const void* indices, int32_t count, int32_t begin) {
    // The sum is taken in 64 bits, so begin plus count cannot overflow before the comparison with
    // _indexCount.
    if (!indices || count <= 0 || begin < 0 || int64_t(begin) + count > _indexCount) {
        log("IndexBuffer: %d indices from %d do not fit in %d", count, begin, _indexCount);
        return false;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(begin) * getIndexSize(),
                    GLsizeiptr(count) * getIndexSize(), indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

} // namespace lark
