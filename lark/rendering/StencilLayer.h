#pragma once

#include <GLES2/gl2.h>

namespace lark {

/// One level of stencil clipping, run inside the render pass by a node that
/// clips its subtree (the clipping node, the layout). `begin` saves the GL
/// stencil state, takes the next bit of the owner's level counter, clears it
/// and lets the mask that follows set it; `beginContent` then lets only pixels
/// inside this level's mask and every enclosing one's pass; `end` puts the
/// saved state back and returns the bit. A level deeper than the surface's
/// stencil bits is refused (logged once per layer): its mask draws nothing and
/// its content is clipped only by the enclosing levels.
class StencilLayer {
public:
    /// `owner` names the clipping class in the log line.
    explicit StencilLayer(const char* owner) : _owner(owner) {}

    /// Before the mask draws. `level` is the counter shared by the owner's
    /// class (-1 while no level is in use). Inverted: the mask clears the bit.
    void begin(int& level, bool inverted);
    /// After the mask drew, before the content.
    void beginContent();
    /// After the content.
    void end(int& level);

    /// Whether the current pass found no free stencil bit.
    bool isRefused() const { return _refused; }

private:
    void saveState();
    void restoreState();
    /// Draws a rectangle over the whole viewport through the stencil operation set.
    static void fillViewport();

    const char* _owner;
    bool _refused = false;
    bool _refusalLogged = false;
    GLint _levelMask = 0;

    GLboolean _stencilEnabled = GL_FALSE;
    GLuint _stencilWriteMask = ~0u;
    GLenum _stencilFunc = GL_ALWAYS;
    GLint _stencilRef = 0;
    GLuint _stencilValueMask = ~0u;
    GLenum _stencilFail = GL_KEEP;
    GLenum _stencilPassDepthFail = GL_KEEP;
    GLenum _stencilPassDepthPass = GL_KEEP;
    GLboolean _depthWriteMask = GL_TRUE;
    GLboolean _colorWriteMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

} // namespace lark
