/*
 * Keeps a map from attribute index to the buffer and layout that feeds it, holding a reference on
 * each buffer while it is mapped. setStream and removeStream keep those references balanced, and
 * bind turns the map into GL state: one enable mask, then one attribute pointer per stream.
 */
#include "rendering/VertexStreams.h"

#include "core/Log.h"
#include "rendering/GLStateCache.h"
#include "rendering/VertexBuffer.h"

namespace lark {

VertexStreams* VertexStreams::create() {
    return makeRef<VertexStreams>([](VertexStreams* streams) { return streams->init(); });
}

VertexStreams::~VertexStreams() {
    for (auto& entry : _streams) {
        entry.second.buffer->release();
    }
}

bool VertexStreams::setStream(VertexBuffer* buffer, int32_t attributeIndex, GLenum type, int32_t size,
                              bool normalize, int32_t offset) {
    if (!buffer || attributeIndex < 0 || attributeIndex > 31) {
        log("VertexStreams: no stream for attribute %d", attributeIndex);
        return false;
    }
    // Retaining before removeStream matters when a buffer replaces its own stream, because
    // releasing first could drop its last reference.
    buffer->retain();
    removeStream(attributeIndex);
    VertexStreamBinding& stream = _streams[attributeIndex];
    stream.buffer = buffer;
    stream.normalize = normalize;
    stream.offset = offset;
    stream.attributeIndex = attributeIndex;
    stream.type = type;
    stream.size = size;
    return true;
}

void VertexStreams::removeStream(int32_t attributeIndex) {
    auto it = _streams.find(attributeIndex);
    if (it != _streams.end()) {
        it->second.buffer->release();
        _streams.erase(it);
    }
}

const VertexStreamBinding* VertexStreams::getStream(int32_t attributeIndex) const {
    auto it = _streams.find(attributeIndex);
    return it == _streams.end() ? nullptr : &it->second;
}

void VertexStreams::bind() const {
    uint32_t mask = 0;
    for (const auto& entry : _streams) {
        // setStream limits indices to 0-31, so each fits one bit; streams at 0 and 2 give mask 5.
        mask |= 1u << entry.second.attributeIndex;
    }
    GLStateCache::enableVertexAttribArrays(mask);
    for (const auto& entry : _streams) {
        const VertexStreamBinding& stream = entry.second;
        glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->getGLBuffer());
        glVertexAttribPointer(static_cast<GLuint>(stream.attributeIndex), stream.size, stream.type,
                              stream.normalize ? GL_TRUE : GL_FALSE, stream.buffer->getVertexSize(),
                              reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(stream.offset)));
    }
}

} // namespace lark
