/*
 * Describes the TexturedVertex layout to GL, so that one interleaved array feeds the position,
 * colour and texture coordinate together.
 */
#include "rendering/TexturedVertex.h"

#include "rendering/GLProgram.h"

namespace lark {

void TexturedVertex::setAttribPointers(const GLvoid* base) {
    const auto* bytes = static_cast<const GLubyte*>(base);
    // All three attributes share the 24-byte record size as their stride, so each one moves a
    // whole vertex per step.
    constexpr GLsizei stride = sizeof(TexturedVertex);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          bytes + offsetof(TexturedVertex, vertices));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          bytes + offsetof(TexturedVertex, colors));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          bytes + offsetof(TexturedVertex, texCoords));
}

} // namespace lark
