/*
 * Looks up the OES vertex-array and buffer-mapping entry points through eglGetProcAddress once,
 * inside a function-local static. Each wrapper checks its pointer, so a missing entry point turns
 * the call into a no-op or a 0 or null result.
 */
#include "rendering/GLExtensions.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

namespace lark {
namespace GLExtensions {

namespace {

template <typename F> F entryPoint(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

struct EntryPoints {
    PFNGLGENVERTEXARRAYSOESPROC genVertexArrays =
        entryPoint<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES");
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays =
        entryPoint<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES");
    PFNGLMAPBUFFEROESPROC mapBuffer = entryPoint<PFNGLMAPBUFFEROESPROC>("glMapBufferOES");
    PFNGLUNMAPBUFFEROESPROC unmapBuffer = entryPoint<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES");
};

const EntryPoints& entryPoints() {
    // Resolved on first use and never refreshed afterwards.
    static const EntryPoints points;
    return points;
}

} // namespace

GLuint genVertexArray() {
    GLuint name = 0;
    if (entryPoints().genVertexArrays) {
        entryPoints().genVertexArrays(1, &name);
    }
    return name;
}

void deleteVertexArray(GLuint vertexArray) {
    // 0 is never passed on, so a name from a failed genVertexArray can be handed back safely.
    if (vertexArray != 0 && entryPoints().deleteVertexArrays) {
        entryPoints().deleteVertexArrays(1, &vertexArray);
    }
}

void* mapBufferWriteOnly(GLenum target) {
    // Mapping is always write-only.
    return entryPoints().mapBuffer ? entryPoints().mapBuffer(target, GL_WRITE_ONLY_OES) : nullptr;
}

void unmapBuffer(GLenum target) {
    if (entryPoints().unmapBuffer) {
        entryPoints().unmapBuffer(target);
    }
}

} // namespace GLExtensions
} // namespace lark
