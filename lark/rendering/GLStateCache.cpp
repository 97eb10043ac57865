/*
 * Mirrors a small part of GL state in file-scope variables, so each setter can skip a GL call that
 * would change nothing. The value -1 marks a value as unknown, which sends the next request
 * through to GL. Deleting a program or texture, invalidate and resetForNewContext each set the
 * remembered values back, so that GL is reached again.
 */
#include "rendering/GLStateCache.h"

#include "core/Configuration.h"
#include "core/Director.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

namespace lark {
namespace GLStateCache {

namespace {

constexpr int kTextureUnits = 16;
constexpr int kAttributeArrays = 16;

GLint currentProgram = -1;
GLint blendSource = -1;
GLint blendDestination = -1;
GLint activeTextureUnit = -1;
// There is one entry per texture unit, indexed by the unit number rather than by GL_TEXTURE0 plus
// it.
GLint boundTextures[kTextureUnits] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
uint32_t enabledAttributes = 0;
GLuint boundVertexArray = 0;

// Leaves activeTextureUnit alone; only resetForNewContext also clears it.
void forgetBindings() {
    enabledAttributes = 0;
    currentProgram = -1;
    for (GLint& bound : boundTextures) {
        bound = -1;
    }
    blendSource = -1;
    blendDestination = -1;
    boundVertexArray = 0;
}

// Looks up the OES entry point once, on the first call, and keeps the result for every later call,
// even when it is null.
PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES() {
    static PFNGLBINDVERTEXARRAYOESPROC entry =
        reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
    return entry;
}

} // namespace

void useProgram(GLuint program) {
    if (static_cast<GLint>(program) == currentProgram) {
        return;
    }
    currentProgram = static_cast<GLint>(program);
    glUseProgram(program);
}

void deleteProgram(GLuint program) {
    if (static_cast<GLint>(program) == currentProgram) {
        currentProgram = -1;
    }
    glDeleteProgram(program);
}

void setBlendFunc(GLenum source, GLenum destination) {
    if (static_cast<GLint>(source) == blendSource && static_cast<GLint>(destination) == blendDestination) {
        return;
    }
    blendSource = static_cast<GLint>(source);
    blendDestination = static_cast<GLint>(destination);
    applyBlendFunc(source, destination);
}

void applyBlendFunc(GLenum source, GLenum destination) {
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
    }
}

void bindTexture2D(GLuint texture) {
    bindTexture2DOnUnit(0, texture);
}

// Units 16 and above are ignored with no GL call. For unit 3, GL_TEXTURE0 + 3 is activated only
// when another unit was active, and it stays active afterwards.
void bindTexture2DOnUnit(GLuint unit, GLuint texture) {
    if (unit >= static_cast<GLuint>(kTextureUnits)) {
        return;
    }
    if (boundTextures[unit] == static_cast<GLint>(texture)) {
        return;
    }
    boundTextures[unit] = static_cast<GLint>(texture);
    const GLint wanted = static_cast<GLint>(GL_TEXTURE0 + unit);
    if (activeTextureUnit != wanted) {
        activeTextureUnit = wanted;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Clearing every unit that held the name makes sure a later texture given the same name is bound
// in GL for real.
void deleteTexture(GLuint texture) {
    for (GLint& bound : boundTextures) {
        if (bound == static_cast<GLint>(texture)) {
            bound = -1;
        }
    }
    glDeleteTextures(1, &texture);
}

void bindVertexArray(GLuint vertexArray) {
    // When VAOs are unsupported or the entry point is missing, nothing is recorded, so
    // boundVertexArray keeps its value.
    if (vertexArray == boundVertexArray || !Configuration::getInstance()->supportsVertexArrayObject()) {
        return;
    }
    PFNGLBINDVERTEXARRAYOESPROC bind = bindVertexArrayOES();
    if (!bind) {
        return;
    }
    boundVertexArray = vertexArray;
    bind(vertexArray);
}

void enableVertexAttribArrays(uint32_t mask) {
    // Unbinds any VAO first, so the enables below apply to the default vertex array state and not
    // to a bound VAO.
    bindVertexArray(0);
    for (int i = 0; i < kAttributeArrays; ++i) {
        const uint32_t bit = 1u << i;
        // Only changed bits reach GL. With 0b0101 remembered and a mask of 0b0011, array 1 is
        // enabled, array 2 is disabled and array 0 is left alone.
        if ((mask & bit) != (enabledAttributes & bit)) {
            if (mask & bit) {
                glEnableVertexAttribArray(i);
            } else {
                glDisableVertexAttribArray(i);
            }
        }
    }
    enabledAttributes = mask;
}

void invalidate() {
    Director::getInstance()->resetMatrixStack();
    forgetBindings();
}

// Empty on purpose: the cache keeps no projection-dependent state; the
// director calls it so that one can be added without touching the director.
void markProjectionChanged() {}

void resetForNewContext() {
    forgetBindings();
    activeTextureUnit = -1;
}

} // namespace GLStateCache
} // namespace lark
