/*
 * Clips a subtree with one stencil bit per nesting level. begin saves the stencil state, claims
 * bit level+1 and clears it over the whole viewport with a quad that fails the stencil test. It
 * then sets the test up so that the owner's mask drawing sets that bit. beginContent passes only
 * pixels whose bits 0 through this level are all set, and end restores the saved state and
 * releases the bit. Calls must run begin, mask drawing, beginContent, content, end, with the same
 * counter passed to begin and end.
 */
#include "rendering/StencilLayer.h"

#include "core/Director.h"
#include "core/Log.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"

namespace lark {

void StencilLayer::saveState() {
    GLint value = 0;
    // Saved so that end and beginContent can put back what the enclosing level or the renderer had
    // set; the depth write mask is restored in beginContent.
    _stencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _stencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _stencilFunc = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_REF, &_stencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _stencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _stencilFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _stencilPassDepthFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _stencilPassDepthPass = static_cast<GLenum>(value);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_depthWriteMask);
}

void StencilLayer::restoreState() {
    glStencilFunc(_stencilFunc, _stencilRef, _stencilValueMask);
    glStencilOp(_stencilFail, _stencilPassDepthFail, _stencilPassDepthPass);
    glStencilMask(_stencilWriteMask);
    if (!_stencilEnabled) {
        glDisable(GL_STENCIL_TEST);
    }
}

void StencilLayer::begin(int& level, bool inverted) {
    saveState();
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // Example: with 8 stencil bits, level 6 claims bit 7 (7 < 8), while level 7 would need bit 8
    // and is refused. The log's level + 2 counts the new level from one.
    _refused = level + 1 >= stencilBits;
    if (_refused) {
        if (!_refusalLogged) {
            log("%s: no stencil bit left for clipping level %d (the surface has %d); its children are drawn "
                "without its clip",
                _owner, level + 2, stencilBits);
            _refusalLogged = true;
        }
        // The mask draws nothing and writes nothing (a surface without
        // stencil bits passes every stencil test, hence the colour mask).
        glGetBooleanv(GL_COLOR_WRITEMASK, _colorWriteMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0);
        // With write mask 0 and GL_NEVER, every mask fragment fails and the stencil buffer stays
        // unchanged.
        glStencilFunc(GL_NEVER, 0, 0);
        glDepthMask(GL_FALSE);
        return;
    }

    ++level;
    // Example: level -1 becomes 0, giving bit 1 and mask 1; level 0 becomes 1, giving bit 2 and
    // mask 3 (bits 0 and 1).
    const GLint bit = 1 << level;
    _levelMask = bit | (bit - 1);

    glEnable(GL_STENCIL_TEST);
    // The write mask limits stencil writes to this level's bit, so the enclosing levels' bits
    // survive the clear and the mask.
    glStencilMask(static_cast<GLuint>(bit));
    glDepthMask(GL_FALSE);

    // This level's bit cleared everywhere (set, when inverted)...
    glStencilFunc(GL_NEVER, bit, static_cast<GLuint>(bit));
    glStencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    fillViewport();

    // ...then set (cleared) where the mask draws, which draws no colour.
    glStencilFunc(GL_NEVER, bit, static_cast<GLuint>(bit));
    // The mask's own fragments also all fail, so wherever the mask draws, the bit is set (or
    // cleared when inverted) and no colour reaches the screen.
    glStencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilLayer::beginContent() {
    // Depth writes come back for the content, though not for the mask.
    glDepthMask(_depthWriteMask);
    if (_refused) {
        glColorMask(_colorWriteMask[0], _colorWriteMask[1], _colorWriteMask[2], _colorWriteMask[3]);
        // Only the enclosing levels clip the content.
        restoreState();
        return;
    }
    // Pixels pass where this level's bit and every enclosing level's are set.
    glStencilFunc(GL_EQUAL, _levelMask, static_cast<GLuint>(_levelMask));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilLayer::end(int& level) {
    restoreState();
    if (!_refused) {
        // A refused layer never incremented the counter, so it must not decrement it.
        --level;
    }
}

void StencilLayer::fillViewport() {
    Director* director = Director::getInstance();
    // Identity matrices make the corners at -1 and 1 clip-space coordinates that cover the
    // viewport.
    director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    director->loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    director->pushMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    director->loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);

    GLProgram* program =
        GLProgramCache::getInstance()->getProgram(GLProgramCache::SHADER_NAME_POSITION_U_COLOR);
    // Without the program nothing is drawn, so the bit is not cleared.
    if (program) {
        program->use();
        program->setBuiltinUniforms();
        program->setUniform4f(program->getUniformLocation("u_color"), 1.0f, 1.0f, 1.0f, 1.0f);
        static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        // The buffer is unbound so the attribute pointer reads the static client-side array.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GLStateCache::enableVertexAttribArrays(1u << GLProgram::VERTEX_ATTRIB_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        Renderer* renderer = director->getRenderer();
        // The fill counts in the renderer's draw statistics like any other draw.
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }

    director->popMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

} // namespace lark
