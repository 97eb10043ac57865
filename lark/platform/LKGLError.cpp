/*
 * Reads one GL error flag, logs its code with the given function and line, and answers whether
 * there was one.
 */
#include "platform/LKGLError.h"

#include "core/Log.h"

#include <GLES2/gl2.h>

namespace lark {

bool LKCheckGLError(const char* function, int line) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return false;
    }
    log("OpenGL error 0x%04X in %s %d", static_cast<unsigned>(error), function, line);
    return true;
}

} // namespace lark
