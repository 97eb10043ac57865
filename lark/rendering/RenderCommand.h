#pragma once

#include "core/Mat4.h"

#include <cstdint>

namespace lark {

/// What a node hands to the renderer instead of drawing: a record of one
/// draw with its global z order. Commands are members of the node that queues
/// them, re-initialised every frame, and must stay alive and unchanged until
/// the renderer's next render has returned.
class RenderCommand {
public:
    enum class Type : int32_t {
        UNKNOWN_COMMAND = 0,
        QUAD_COMMAND = 1,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
    };

    /// The visit flag that marks a command as drawn in 3D.
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 8;

    virtual ~RenderCommand() = default;

    /// Sets the global z. With FLAGS_RENDER_AS_3D in `flags` the command
    /// becomes 3D with its depth in the visiting camera's view; otherwise it
    /// is 2D with depth 0. Type, transparency and skip-batching stay.
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags) {
        _globalOrder = globalZOrder;
        if (flags & FLAGS_RENDER_AS_3D) {
            _is3D = true;
            _depth = viewDepthOf(modelViewTransform);
        } else {
            _is3D = false;
            _depth = 0.0f;
        }
    }

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    float getDepth() const { return _depth; }

protected:
    RenderCommand() = default;

    /// The depth of the model-view's translation before the visiting camera (0 without one).
    static float viewDepthOf(const Mat4& modelViewTransform);

    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

} // namespace lark
