#include "rendering/GroupCommandManager.h"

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
        // Only a command outliving its director gets here; logging would
        // bring up a new director.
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
