#include "rendering/GroupCommandManager.h"

#include "core/Log.h"
#include "rendering/Renderer.h"

namespace lark {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {
    _inUse.max_load_factor(1.0f);
}

int32_t GroupCommandManager::acquireQueueId() {
    for (auto& entry : _inUse) {
        if (!entry.second) {
            entry.second = true;
            return entry.first;
        }
    }
    if (!_renderer) {
        log("GroupCommandManager: no renderer to add a render queue to");
        return 0;
    }
    const int32_t id = _renderer->addRenderQueue();
    _inUse[id] = true;
    return id;
}

void GroupCommandManager::releaseQueueId(int32_t queueId) {
    _inUse[queueId] = false;
}

} // namespace lark
