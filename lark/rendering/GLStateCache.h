#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

/// The GL state cache: free functions over process-wide variables that
/// remember the current program, the blend pair, the active texture unit, the
/// 2D texture bound on each of 16 units, the bound vertex-array object and the
/// enabled vertex-attribute arrays. Each call reaches GL only when the
/// requested state differs from the remembered one. Main thread only.
namespace GLStateCache {

/// Makes `program` current unless it already is.
void useProgram(GLuint program);
/// Deletes a program; when it is the current one, the cache forgets it.
void deleteProgram(GLuint program);

/// Sets the blend pair unless it is already set. (GL_ONE, GL_ZERO) turns
/// blending off; any other pair turns it on and sets the factors.
void setBlendFunc(GLenum source, GLenum destination);
/// Applies a blend pair without consulting or changing the cache.
void applyBlendFunc(GLenum source, GLenum destination);

/// Binds a 2D texture on unit 0.
void bindTexture2D(GLuint texture);
/// Binds a 2D texture on a unit (0-15), activating the unit when needed.
void bindTexture2DOnUnit(GLuint unit, GLuint texture);
/// Forgets the texture on every unit that holds it, then deletes it.
void deleteTexture(GLuint texture);

/// Binds a vertex-array object, when the GPU supports them.
void bindVertexArray(GLuint vertexArray);
/// Unbinds any vertex-array object, then enables the arrays whose bits are set
/// in `mask` and disables those that are clear, touching only arrays 0-15
/// whose bit changed.
void enableVertexAttribArrays(uint32_t mask);

/// Resets the director's matrix stacks and forgets the program, the blend
/// pair, the texture bindings, the vertex-array object and the attribute
/// mask, so that the next request of each kind reaches GL. The active texture
/// unit is kept.
void invalidate();
/// Called by the director after it sets a projection; nothing to do.
void markProjectionChanged();

/// Returns every variable, the active texture unit included, to its value at
/// process start, without touching GL or the director. For a freshly made GL
/// context whose state the cache has never seen (tests make one per case).
void resetForNewContext();

} // namespace GLStateCache
} // namespace lark
