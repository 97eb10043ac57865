#pragma once

#include "rendering/RenderCommand.h"

#include <functional>

namespace lark {

/// Runs a function inside the render pass, at the command's place in the
/// frame's order. The owner assigns `func` directly.
class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override = default;

    using RenderCommand::init;
    /// Sets the global z only; the 3D flag and depth keep their values.
    void init(float globalZOrder);

    /// Calls the function; an empty one is skipped.
    void run() const;

    std::function<void()> func;
};

} // namespace lark
