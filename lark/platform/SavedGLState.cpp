/*
 * Saves the viewport, clear colour and bound array buffer, and turns off the scissor, depth and
 * stencil tests and face culling for the object's lifetime. The destructor puts all of it back.
 * The kTurnedOff table and _enabled share indices, so each saved flag belongs to the capability at
 * the same position.
 */
#include "platform/SavedGLState.h"

namespace lark {

namespace {

const GLenum kTurnedOff[] = {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};

} // namespace

SavedGLState::SavedGLState() {
    static_assert(sizeof(kTurnedOff) / sizeof(kTurnedOff[0]) == kTests, "one saved state for each test");
    glGetIntegerv(GL_VIEWPORT, _viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, _clearColor);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &_arrayBuffer);
    for (int i = 0; i < kTests; ++i) {
        _enabled[i] = glIsEnabled(kTurnedOff[i]);
        glDisable(kTurnedOff[i]);
    }
}

SavedGLState::~SavedGLState() {
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(_arrayBuffer));
    glClearColor(_clearColor[0], _clearColor[1], _clearColor[2], _clearColor[3]);
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    for (int i = 0; i < kTests; ++i) {
        // The constructor left every test off, so only the ones that were on before need a call
        // here.
        if (_enabled[i]) {
            glEnable(kTurnedOff[i]);
        }
    }
}

} // namespace lark
