#pragma once

#include <GLES2/gl2.h>

namespace lark {

/// The GL ES 2 extension entry points the renderer and the texture atlas
/// use beyond the core API: vertex-array objects and buffer mapping. They are
/// looked up through EGL on first use; a missing entry point makes its call
/// do nothing (and report failure where the call has a result).
namespace GLExtensions {

/// A new vertex-array object, or 0 when they are not available.
GLuint genVertexArray();
void deleteVertexArray(GLuint vertexArray);
/// Maps the buffer bound to `target` for writing; null when mapping is not
/// available or fails.
void* mapBufferWriteOnly(GLenum target);
/// Ends a mapping made by mapBufferWriteOnly.
void unmapBuffer(GLenum target);

} // namespace GLExtensions
} // namespace lark
