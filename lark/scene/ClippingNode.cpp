#include "scene/ClippingNode.h"

#include "core/Director.h"
#include "core/Log.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"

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
    safeRetain(stencil);
    safeRelease(_stencil);
    _stencil = stencil;
}

bool ClippingNode::hasContent() const {
    return !_children.empty();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (_stencil) {
        _stencil->onEnter();
    }
}

void ClippingNode::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    if (_stencil) {
        _stencil->onEnterTransitionFinished();
    }
}

void ClippingNode::onExitTransitionStarted() {
    if (_stencil) {
        _stencil->onExitTransitionStarted();
    }
    Node::onExitTransitionStarted();
}

void ClippingNode::onExit() {
    if (_stencil) {
        _stencil->onExit();
    }
    Node::onExit();
}

void ClippingNode::setProgramRecursively(Node* node, GLProgram* program) {
    node->setGLProgram(program);
    for (Node* child : node->getChildren()) {
        setProgramRecursively(child, program);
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

    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [this]() { prepareStencil(); };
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
    renderer->addCommand(&_afterDrawStencilCmd);

    const bool visibleByCamera = isVisibleToVisitingCamera();
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }

    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [this]() { restoreStencil(); };
    renderer->addCommand(&_afterVisitCmd);

    renderer->popGroup();
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void ClippingNode::prepareStencil() {
    GLint value = 0;
    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _currentStencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _currentStencilFunc = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_REF, &_currentStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _currentStencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _currentStencilFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _currentStencilPassDepthFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _currentStencilPassDepthPass = static_cast<GLenum>(value);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    _refused = s_layer + 1 >= stencilBits;
    if (_refused) {
        if (!_refusalLogged) {
            log("ClippingNode: no stencil bit left for clipping level %d (the surface has %d); its "
                "children are drawn without its clip",
                s_layer + 2, stencilBits);
            _refusalLogged = true;
        }
        // The stencil draws nothing and writes nothing (a surface without
        // stencil bits passes every stencil test, hence the colour mask).
        glGetBooleanv(GL_COLOR_WRITEMASK, _currentColorWriteMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0);
        glStencilFunc(GL_NEVER, 0, 0);
        glDepthMask(GL_FALSE);
        return;
    }

    ++s_layer;
    const GLint bit = 1 << s_layer;
    _layerMask = bit | (bit - 1);

    glEnable(GL_STENCIL_TEST);
    glStencilMask(static_cast<GLuint>(bit));
    glDepthMask(GL_FALSE);

    // Clear this layer's bit: 0 everywhere, 1 when inverted.
    glStencilFunc(GL_NEVER, bit, static_cast<GLuint>(bit));
    glStencilOp(_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    clearStencilLayer();

    // The stencil's pixels set the bit (clear it when inverted) and draw nothing.
    glStencilFunc(GL_NEVER, bit, static_cast<GLuint>(bit));
    glStencilOp(_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);

    if (_alphaThreshold < 1.0f) {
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

void ClippingNode::clearStencilLayer() {
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    _director->loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);

    GLProgram* program =
        GLProgramCache::getInstance()->getProgram(GLProgramCache::SHADER_NAME_POSITION_U_COLOR);
    if (program) {
        program->use();
        program->setBuiltinUniforms();
        program->setUniform4f(program->getUniformLocation("u_color"), 1.0f, 1.0f, 1.0f, 1.0f);
        static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GLStateCache::enableVertexAttribArrays(1u << GLProgram::VERTEX_ATTRIB_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        Renderer* renderer = _director->getRenderer();
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }

    _director->popMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void ClippingNode::finishStencil() {
    glDepthMask(_currentDepthWriteMask);
    if (_refused) {
        glColorMask(_currentColorWriteMask[0], _currentColorWriteMask[1], _currentColorWriteMask[2],
                    _currentColorWriteMask[3]);
        // Only the enclosing clipping nodes clip the children.
        glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
        glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
        glStencilMask(_currentStencilWriteMask);
        if (!_currentStencilEnabled) {
            glDisable(GL_STENCIL_TEST);
        }
        return;
    }
    // Only pixels whose bits of this layer and of every enclosing one are set pass.
    glStencilFunc(GL_EQUAL, _layerMask, static_cast<GLuint>(_layerMask));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void ClippingNode::restoreStencil() {
    glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
    glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    glStencilMask(_currentStencilWriteMask);
    if (!_currentStencilEnabled) {
        glDisable(GL_STENCIL_TEST);
    }
    if (!_refused) {
        --s_layer;
    }
}

} // namespace lark
