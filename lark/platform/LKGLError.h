#pragma once

namespace lark {

/// Prints a pending GL error as "OpenGL error 0x%04X in %s %d" with the
/// function and line where it was found, and answers whether there was one.
/// Processing goes on either way.
bool LKCheckGLError(const char* function, int line);

} // namespace lark
