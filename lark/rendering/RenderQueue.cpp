/*
 * Sorts, empties and counts a queue's five command lists, and saves and puts back the cull,
 * depth-test and depth-write state around drawing the queue.
 */
#include "rendering/RenderQueue.h"

#include "rendering/RenderCommand.h"

#include <algorithm>

namespace lark {

void RenderQueue::sortLists() {
    auto byGlobalZ = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    // Stable sorts keep arrival order among equal keys; the opaque 3D and global-z-zero lists are
    // not sorted at all.
    std::stable_sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), byGlobalZ);
    std::stable_sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), byGlobalZ);
    // Greater-than depth first puts the farthest transparent command first, so that nearer ones
    // are drawn over it.
    std::stable_sort(
        _commands[TRANSPARENT_3D].begin(), _commands[TRANSPARENT_3D].end(),
        [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
}

void RenderQueue::reset() {
    for (auto& list : _commands) {
        list.clear();
    }
}

size_t RenderQueue::size() const {
    size_t total = 0;
    for (const auto& list : _commands) {
        total += list.size();
    }
    return total;
}

void RenderQueue::captureGLState() {
    _isCullEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    _isDepthEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    // The mask is read straight into a GLboolean, which restoreGLState hands back to glDepthMask
    // unchanged.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_isDepthWrite);
}

void RenderQueue::restoreGLState() const {
    if (_isCullEnabled) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (_isDepthEnabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(_isDepthWrite);
}

} // namespace lark
