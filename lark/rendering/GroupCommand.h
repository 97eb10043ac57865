#pragma once

#include "rendering/RenderCommand.h"

#include <cstdint>

namespace lark {

class GroupCommandManager;

/// Stands for a whole nested render queue, drawn at the group's place in the
/// queue that holds the command. The owner queues the group command, pushes
/// its queue id on the renderer's group stack, visits what belongs to the
/// group and pops the id again.
class GroupCommand : public RenderCommand {
public:
    /// Takes a queue id from the group command manager of the director's
    /// renderer, and keeps that manager.
    GroupCommand();
    /// Gives the queue id back.
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    /// Sets the global z, frees the current queue id and takes a free one
    /// again (which may be the same).
    void init(float globalOrder);

    int32_t getRenderQueueID() const { return _renderQueueID; }

private:
    GroupCommandManager* _manager = nullptr;
    int32_t _renderQueueID = 0;
};

} // namespace lark
