#pragma once

#include "core/Ref.h"
#include "rendering/VertexStreamBinding.h"

#include <cstdint>
#include <map>

namespace lark {

/// The vertex attributes of a primitive, keyed by attribute index. Holds a
/// reference to each stream's vertex buffer.
class VertexStreams : public Ref {
public:
    static VertexStreams* create();

    VertexStreams() = default;
    ~VertexStreams() override;

    /// Reads attribute `attributeIndex` from `buffer`; replaces an earlier
    /// stream of that index. False for a null buffer or an index outside 0-31.
    bool setStream(VertexBuffer* buffer, int32_t attributeIndex, GLenum type, int32_t size, bool normalize,
                   int32_t offset);
    void removeStream(int32_t attributeIndex);
    /// The stream of an attribute index, or null.
    const VertexStreamBinding* getStream(int32_t attributeIndex) const;
    const std::map<int32_t, VertexStreamBinding>& getStreams() const { return _streams; }

    /// Enables exactly the streams' attribute arrays, then points each
    /// attribute at its buffer, in ascending attribute order.
    void bind() const;

private:
    bool init() { return true; }

    std::map<int32_t, VertexStreamBinding> _streams;
};

} // namespace lark
