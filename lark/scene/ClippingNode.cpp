#include "scene/ClippingNode.h"

#include "core/Director.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/Renderer.h"
#include "scene/ChildrenVisit.h"

#include <xxhash.h>

namespace lark {

int ClippingNode::s_layer = -1;

namespace {
const char* const kAlphaValueUniform = "LK_alpha_value";
} // namespace

ClippingNode* ClippingNode::create() {
    return makeRef<ClippingNode>();
}

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode() {
    if (_stencil) {
        _stencil->stopAllActions();
    }
    safeRelease(_stencil);
}

bool ClippingNode::init() {
    return initWithStencil(nullptr);
}

bool ClippingNode::initWithStencil(Node* stencil) {
    setStencil(stencil);
    _alphaThreshold = 1.0f;
    _inverted = false;
    return true;
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil) {
        return;
    }
    // The stencil runs while this node runs: under an entered node the old
    // one exits and the new one enters. Their calls may change the stencil
    // again or let go of this node; each step looks again.
    const RetainGuard self(this);
    Node* previous = _stencil;
    safeRetain(stencil);
    _stencil = stencil;
    // This node's reference to the old one goes as the call ends, also when
    // a call throws.
    const ScopeExit release([previous] {
        if (previous) {
            letGo(previous);
        }
    });
    exitOwned(previous);
    if (_stencil == stencil) {
        callOwned(stencil, ChildCall::Enter);
    }
}

bool ClippingNode::hasContent() const {
    return !_children.empty();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    callOwned(_stencil, ChildCall::Enter);
}

void ClippingNode::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    callOwned(_stencil, ChildCall::EnterTransitionFinished);
}

void ClippingNode::onExitTransitionStarted() {
    // The stencil's call may let go of this node.
    const RetainGuard self(this);
    callOwned(_stencil, ChildCall::ExitTransitionStarted);
    Node::onExitTransitionStarted();
}

void ClippingNode::onExit() {
    // The stencil's call may let go of this node.
    const RetainGuard self(this);
    callOwned(_stencil, ChildCall::Exit);
    Node::onExit();
}

void ClippingNode::setProgramRecursively(Node* node, GLProgram* program) {
    // The setter is overridable: it may change the node's children, so the
    // list is read afresh at each step, as the draw pass reads its lists.
    node->setGLProgram(program);
    const Vector<Node*>& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        setProgramRecursively(children.at(i), program);
    }
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || !hasContent()) {
        return;
    }
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    // The stencil steps depend on the node's settings only; what they mask
    // is drawn by the commands between them.
    const struct {
        const void* node;
        float alphaThreshold;
        uint32_t inverted;
    } stencilSettings{this, _alphaThreshold, _inverted ? 1u : 0u};
    const uint64_t stencilSignature = XXH3_64bits(&stencilSettings, sizeof(stencilSettings));

    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [this]() { prepareStencil(); };
    _beforeVisitCmd.declareContent(stencilSignature);
    renderer->addCommand(&_beforeVisitCmd);

    if (_alphaThreshold < 1.0f && _stencil) {
        GLProgram* program = GLProgramCache::getInstance()->getProgram(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
        if (program) {
            program->use();
            program->setUniform1f(program->getUniformLocation(kAlphaValueUniform), _alphaThreshold);
            setProgramRecursively(_stencil, program);
        }
    }
    // Without a stencil the stencil is empty: nothing shows (everything when inverted).
    if (_stencil) {
        _stencil->visit(renderer, _modelViewTransform, flags);
    }

    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [this]() { finishStencil(); };
    _afterDrawStencilCmd.declareContent(stencilSignature);
    renderer->addCommand(&_afterDrawStencilCmd);

    const bool visibleByCamera = isVisibleToVisitingCamera();
    sortAllChildren();
    ChildrenVisit::around(_children, renderer, _modelViewTransform, flags, [&] {
        if (visibleByCamera) {
            draw(renderer, _modelViewTransform, flags);
        }
    });

    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [this]() { restoreStencil(); };
    _afterVisitCmd.declareContent(stencilSignature);
    renderer->addCommand(&_afterVisitCmd);

    renderer->popGroup();
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void ClippingNode::prepareStencil() {
    _stencilLayer.begin(s_layer, _inverted);
    if (!_stencilLayer.isRefused() && _alphaThreshold < 1.0f) {
        // Set again here, so that clipping nodes of different thresholds
        // each draw their stencil with their own.
        GLProgram* program = GLProgramCache::getInstance()->getProgram(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
        if (program) {
            program->use();
            program->setUniform1f(program->getUniformLocation(kAlphaValueUniform), _alphaThreshold);
        }
    }
}

void ClippingNode::finishStencil() {
    _stencilLayer.beginContent();
}

void ClippingNode::restoreStencil() {
    _stencilLayer.end(s_layer);
}

} // namespace lark
