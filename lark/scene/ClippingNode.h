#pragma once

#include "rendering/CustomCommand.h"
#include "rendering/GroupCommand.h"
#include "rendering/StencilLayer.h"
#include "scene/Node.h"

#include <GLES2/gl2.h>

namespace lark {

class GLProgram;

/// Draws its children only where its stencil node draws (outside of it when
/// inverted). Each clipping node being drawn owns one bit of the stencil
/// buffer, taken from a counter shared by all clipping nodes, so nested
/// clipping nodes clip to the intersection of their stencils. The stencil
/// work runs inside the render pass, through three custom commands queued
/// around the stencil and the children in one render group; the GL stencil
/// state is restored after the children. Touch tests do not ask it where it
/// clips (clipsChildrenAt): only the stencil's pixels tell.
class ClippingNode : public Node {
public:
    static ClippingNode* create();

    ClippingNode();
    ~ClippingNode() override;

    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExit() override;
    void onExitTransitionStarted() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    /// True with at least one child: a node without children draws nothing.
    virtual bool hasContent() const;
    /// Always true.
    virtual bool initWithStencil(Node* stencil);

    Node* getStencil() const { return _stencil; }
    /// Retained; null means an empty stencil.
    void setStencil(Node* stencil);
    float getAlphaThreshold() const { return _alphaThreshold; }
    /// Below 1, stencil pixels whose alpha is not above it are left out. The
    /// stencil must then draw textured quads.
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    /// The index of the innermost stencil bit in use, -1 outside every
    /// clipping node's pass.
    static int getLayer() { return s_layer; }

protected:
    // Run inside the render pass.
    void prepareStencil();
    void finishStencil();
    void restoreStencil();

    /// Gives the program to the node and all its descendants.
    static void setProgramRecursively(Node* node, GLProgram* program);

    Node* _stencil = nullptr;
    float _alphaThreshold = 1.0f;
    bool _inverted = false;

    StencilLayer _stencilLayer{"ClippingNode"};

    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmd;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmd;

    static int s_layer;
};

} // namespace lark
