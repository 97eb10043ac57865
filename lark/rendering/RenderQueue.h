#pragma once

#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <vector>

namespace lark {

/// The commands of one render queue, split by global z and kind into five
/// lists drawn in list order. The queue holds plain pointers; it never owns
/// its commands.
class RenderQueue {
public:
    enum QueueGroup {
        /// Global z below 0, drawn first in ascending z.
        GLOBALZ_NEG = 0,
        /// 3D, opaque, global z 0, in arrival order.
        OPAQUE_3D = 1,
        /// 3D, transparent, global z 0, farthest first.
        TRANSPARENT_3D = 2,
        /// 2D, global z 0, in arrival order.
        GLOBALZ_ZERO = 3,
        /// Global z above 0, drawn last in ascending z.
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    /// Appends the command to its list: z < 0 and z > 0 by z alone;
    /// otherwise (z = 0, or NaN) by its 3D and transparent flags.
    void enqueue(RenderCommand* command) {
        const float z = command->getGlobalOrder();
        if (z < 0.0f) {
            _commands[GLOBALZ_NEG].push_back(command);
        } else if (z > 0.0f) {
            _commands[GLOBALZ_POS].push_back(command);
        } else if (command->is3D()) {
            _commands[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
        } else {
            _commands[GLOBALZ_ZERO].push_back(command);
        }
    }
    /// Orders the lists that are sorted: global z ascending in the negative
    /// and positive lists, depth descending in the transparent 3D list.
    /// Equal keys keep their arrival order.
    void sortLists();
    /// Empties all five lists (their storage is kept for the next frame).
    void reset();

    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return _commands[group]; }
    size_t size() const;

    /// Records the cull-face and depth-test switches and the depth write mask.
    void captureGLState();
    /// Puts back what captureGLState recorded.
    void restoreGLState() const;

private:
    std::vector<RenderCommand*> _commands[QUEUE_COUNT];
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    GLboolean _isDepthWrite = GL_FALSE;
};

} // namespace lark
