#pragma once

#include <GLES2/gl2.h>

namespace lark {

/// The GL state that the engine keeps and a draw of the platform's own (the
/// overlays over a frame, a frame scaled into its window) changes, saved for
/// its scope: the viewport, the clear colour and the array buffer bound, and
/// the scissor, depth and stencil tests and face culling, which it turns off
/// for the draw. All of it is put back as the object goes.
class SavedGLState {
public:
    SavedGLState();
    ~SavedGLState();
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    static constexpr int kTests = 4;

    GLint _viewport[4] = {};
    GLfloat _clearColor[4] = {};
    GLint _arrayBuffer = 0;
    GLboolean _enabled[kTests] = {};
};

} // namespace lark
