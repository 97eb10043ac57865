#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <unordered_map>

namespace lark {

class Renderer;

/// Hands out the renderer's nested render queues to group commands: an id in
/// use is marked, a freed id is reused by the next group command, and a new
/// queue is added only when every known id is in use. Entries are never
/// removed, so the queues grow to the largest number of group commands alive
/// at once.
class GroupCommandManager : public Ref {
public:
    /// `renderer` is the renderer that owns the manager; its queues are the ids.
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override = default;

    /// The first free id, marked in use; a new render queue when none is free.
    /// After the renderer is gone there are no queues to hand out: 0.
    int32_t acquireQueueId();
    /// Marks the id free (creating its entry when absent).
    void releaseQueueId(int32_t queueId);
    /// Called by the renderer's destructor: group commands that outlive it
    /// keep the manager, but no longer reach the renderer.
    void detachRenderer() { _renderer = nullptr; }

private:
    Renderer* _renderer;
    std::unordered_map<int32_t, bool> _inUse;
};

} // namespace lark
