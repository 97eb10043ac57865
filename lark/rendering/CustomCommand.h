#pragma once

#include "rendering/RenderCommand.h"

#include <cstdint>
#include <functional>

namespace lark {

/// Runs a function inside the render pass, at the command's place in the
/// frame's order. The owner assigns `func` directly.
///
/// A function can do anything, so a frame holding a custom command is
/// always drawn and clears the depth buffer, unless the owner declares
/// what the function draws (declareContent) after each init.
class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override = default;

    /// Sets the global z, the 3D flag and depth (see RenderCommand) and drops
    /// the content declaration.
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags) {
        RenderCommand::init(globalZOrder, modelViewTransform, flags);
        _declared = false;
    }
    /// Sets the global z only; the 3D flag and depth keep their values. Drops
    /// the content declaration.
    void init(float globalZOrder);

    /// Calls the function; an empty one is skipped.
    void run() const;

    /// Declares that the function's effect on the frame is wholly given by
    /// `signature` (which the owner makes from everything the function reads:
    /// geometry, colours, transforms, program, blend, clip rectangles) and by
    /// the contents of the textures it samples. `usesDepth`: the function
    /// tests or writes depth. Holds until the next init.
    void declareContent(uint64_t signature, bool usesDepth = false) {
        _declared = true;
        _contentSignature = signature;
        _usesDepth = usesDepth;
    }
    bool hasDeclaredContent() const { return _declared; }
    uint64_t getContentSignature() const { return _contentSignature; }
    /// Whether the function may test or write depth: true without a declaration.
    bool usesDepth() const { return !_declared || _usesDepth; }

    std::function<void()> func;

private:
    uint64_t _contentSignature = 0;
    bool _declared = false;
    bool _usesDepth = false;
};

} // namespace lark
