#pragma once

#include "core/Ref.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

/// A GL element array buffer of 16-bit or 32-bit indices.
class IndexBuffer : public Ref {
public:
    enum class IndexType : int32_t {
        INDEX_TYPE_SHORT_16 = 0,
        INDEX_TYPE_UINT_32 = 1,
    };

    /// A buffer with room for `indexCount` indices; null when the count is
    /// not positive or GL gives no buffer.
    static IndexBuffer* create(IndexType type, int32_t indexCount);

    IndexBuffer() = default;
    ~IndexBuffer() override;

    /// Copies `count` indices into the buffer from index `begin` on; false,
    /// and nothing written, when they do not fit.
    bool updateIndices(const void* indices, int32_t count, int32_t begin);

    GLuint getGLBuffer() const { return _buffer; }
    IndexType getIndexType() const { return _type; }
    /// 2 for 16-bit indices, 4 for 32-bit ones.
    int32_t getIndexSize() const { return _type == IndexType::INDEX_TYPE_SHORT_16 ? 2 : 4; }
    int32_t getIndexCount() const { return _indexCount; }

private:
    bool init(IndexType type, int32_t indexCount);

    GLuint _buffer = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int32_t _indexCount = 0;
};

} // namespace lark
