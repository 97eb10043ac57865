/*
 * Stands in front of the GL ES driver's entry points so that, while a GLCallLog exists, each call
 * is appended to it and then forwarded. Each exported wrapper finds the driver's function of the
 * same name through dlsym(RTLD_NEXT) on its first call, and records the call's integer arguments
 * through the one active log pointer; with no log it only forwards. The two OES functions are not
 * linked by name but handed out by eglGetProcAddress, which swaps the driver's pointer for a
 * recording wrapper and keeps the driver's pointer for that wrapper to call.
 */
#include "support/GLCallLog.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lark::test {

namespace {

// The log that record() appends to: set by the newest GLCallLog and cleared by that log's
// destructor, so with no log alive calls are forwarded unrecorded.
GLCallLog* activeLog = nullptr;

void record(const char* name, std::vector<long long> args, const char* text = nullptr) {
    if (activeLog) {
        activeLog->record(name, std::move(args), text);
    }
}

/// The driver's entry point that a wrapper below stands in front of.
template <typename F> F next(const char* name) {
    // RTLD_NEXT searches the libraries loaded after this one, so a wrapper finds the driver's
    // function and not itself; finding itself would make it call itself forever.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "GLCallLog: no driver entry point %s\n", name);
        // A missing entry point ends the test program here, before any wrapper could call through
        // a null pointer.
        abort();
    }
    return reinterpret_cast<F>(symbol);
}

// Set by eglGetProcAddress when glBindVertexArrayOES is asked for; the counting wrapper is only
// handed out after this is set, and forwards through it.
PFNGLBINDVERTEXARRAYOESPROC driverBindVertexArrayOES = nullptr;

void GL_APIENTRY countingBindVertexArrayOES(GLuint array) {
    record("glBindVertexArrayOES", {static_cast<long long>(array)});
    driverBindVertexArrayOES(array);
}

PFNGLMAPBUFFEROESPROC driverMapBufferOES = nullptr;

void* GL_APIENTRY countingMapBufferOES(GLenum target, GLenum access) {
    record("glMapBufferOES", {static_cast<long long>(target), static_cast<long long>(access)});
    return driverMapBufferOES(target, access);
}

} // namespace

GLCallLog::GLCallLog() {
    // A second log replaces the first as the target of every wrapper; the first then records
    // nothing more.
    activeLog = this;
}

GLCallLog::~GLCallLog() {
    // Only the log that is still active clears the pointer, so destroying an older log leaves a
    // newer one recording.
    if (activeLog == this) {
        activeLog = nullptr;
    }
}

int GLCallLog::count(const std::string& name, const std::vector<long long>& args) const {
    int n = 0;
    for (const GLCall& call : _calls) {
        // A recorded call with fewer arguments than asked for cannot match, which also keeps the
        // index below in range.
        if (call.name != name || call.args.size() < args.size()) {
            continue;
        }
        bool same = true;
        // Only the leading args.size() arguments are compared. Example: with glBindTexture
        // recorded as {GL_TEXTURE_2D, 3}, count("glBindTexture", {GL_TEXTURE_2D}) counts it, and
        // count("glBindTexture") with no args counts every glBindTexture.
        for (size_t i = 0; i < args.size(); ++i) {
            same = same && call.args[i] == args[i];
        }
        n += same ? 1 : 0;
    }
    return n;
}

std::vector<std::string> GLCallLog::names() const {
    std::vector<std::string> result;
    for (const GLCall& call : _calls) {
        result.push_back(call.name);
    }
    return result;
}

} // namespace lark::test

using lark::test::next;
using lark::test::record;

// Declares a function-local static holding the driver's function, looked up on the wrapper's first
// call; C++ runs that initialisation once even when several threads make the first call together.
#define LARK_FORWARD(name, type) static const auto driver = next<type>(#name)

extern "C" {

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program) {
    LARK_FORWARD(glUseProgram, void (*)(GLuint));
    // Each wrapper records before it forwards, so the log keeps the order in which the code made
    // its calls.
    record("glUseProgram", {program});
    driver(program);
}

GL_APICALL void GL_APIENTRY glLinkProgram(GLuint program) {
    LARK_FORWARD(glLinkProgram, void (*)(GLuint));
    record("glLinkProgram", {program});
    driver(program);
}

GL_APICALL void GL_APIENTRY glBindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
    LARK_FORWARD(glBindAttribLocation, void (*)(GLuint, GLuint, const GLchar*));
    record("glBindAttribLocation", {program, index}, name);
    driver(program, index, name);
}

GL_APICALL void GL_APIENTRY glDeleteProgram(GLuint program) {
    LARK_FORWARD(glDeleteProgram, void (*)(GLuint));
    record("glDeleteProgram", {program});
    driver(program);
}

GL_APICALL void GL_APIENTRY glEnable(GLenum cap) {
    LARK_FORWARD(glEnable, void (*)(GLenum));
    record("glEnable", {cap});
    driver(cap);
}

GL_APICALL void GL_APIENTRY glDisable(GLenum cap) {
    LARK_FORWARD(glDisable, void (*)(GLenum));
    record("glDisable", {cap});
    driver(cap);
}

GL_APICALL void GL_APIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
    LARK_FORWARD(glBlendFunc, void (*)(GLenum, GLenum));
    record("glBlendFunc", {sfactor, dfactor});
    driver(sfactor, dfactor);
}

GL_APICALL void GL_APIENTRY glActiveTexture(GLenum texture) {
    LARK_FORWARD(glActiveTexture, void (*)(GLenum));
    record("glActiveTexture", {texture});
    driver(texture);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
    LARK_FORWARD(glBindTexture, void (*)(GLenum, GLuint));
    record("glBindTexture", {target, texture});
    driver(target, texture);
}

GL_APICALL void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
    LARK_FORWARD(glDeleteTextures, void (*)(GLsizei, const GLuint*));
    // The count comes first, then each texture name: deleting textures 5 and 7 records {2, 5, 7},
    // so count("glDeleteTextures", {1, 5}) matches only a call that deletes texture 5 alone.
    std::vector<long long> args{n};
    for (GLsizei i = 0; i < n; ++i) {
        args.push_back(textures[i]);
    }
    record("glDeleteTextures", std::move(args));
    driver(n, textures);
}

GL_APICALL void GL_APIENTRY glEnableVertexAttribArray(GLuint index) {
    LARK_FORWARD(glEnableVertexAttribArray, void (*)(GLuint));
    record("glEnableVertexAttribArray", {index});
    driver(index);
}

GL_APICALL void GL_APIENTRY glDisableVertexAttribArray(GLuint index) {
    LARK_FORWARD(glDisableVertexAttribArray, void (*)(GLuint));
    record("glDisableVertexAttribArray", {index});
    driver(index);
}

GL_APICALL void GL_APIENTRY glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                                  GLsizei stride, const void* pointer) {
    LARK_FORWARD(glVertexAttribPointer, void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*));
    // The pointer argument is left out; index, size, type, normalized flag and stride are kept.
    record("glVertexAttribPointer", {index, size, type, normalized, stride});
    driver(index, size, type, normalized, stride, pointer);
}

GL_APICALL void GL_APIENTRY glDepthMask(GLboolean flag) {
    LARK_FORWARD(glDepthMask, void (*)(GLboolean));
    record("glDepthMask", {flag});
    driver(flag);
}

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    LARK_FORWARD(glDrawElements, void (*)(GLenum, GLsizei, GLenum, const void*));
    // With an element buffer bound the pointer argument is a byte offset, so it is stored as that
    // integer.
    record("glDrawElements",
           {mode, count, type, static_cast<long long>(reinterpret_cast<intptr_t>(indices))});
    driver(mode, count, type, indices);
}

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    LARK_FORWARD(glDrawArrays, void (*)(GLenum, GLint, GLsizei));
    record("glDrawArrays", {mode, first, count});
    driver(mode, first, count);
}

GL_APICALL void GL_APIENTRY glBindBuffer(GLenum target, GLuint buffer) {
    LARK_FORWARD(glBindBuffer, void (*)(GLenum, GLuint));
    record("glBindBuffer", {target, buffer});
    driver(target, buffer);
}

GL_APICALL void GL_APIENTRY glCullFace(GLenum mode) {
    LARK_FORWARD(glCullFace, void (*)(GLenum));
    record("glCullFace", {mode});
    driver(mode);
}

GL_APICALL void GL_APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    LARK_FORWARD(glBufferData, void (*)(GLenum, GLsizeiptr, const void*, GLenum));
    // Only whether data was given is kept, as 1 or 0, not the bytes themselves.
    record("glBufferData", {target, static_cast<long long>(size), data != nullptr, usage});
    driver(target, size, data, usage);
}

GL_APICALL void GL_APIENTRY glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                            const void* data) {
    LARK_FORWARD(glBufferSubData, void (*)(GLenum, GLintptr, GLsizeiptr, const void*));
    record("glBufferSubData", {target, static_cast<long long>(offset), static_cast<long long>(size)});
    driver(target, offset, size, data);
}

GL_APICALL void GL_APIENTRY glUniform1i(GLint location, GLint v0) {
    LARK_FORWARD(glUniform1i, void (*)(GLint, GLint));
    record("glUniform1i", {location, v0});
    driver(location, v0);
}

GL_APICALL void GL_APIENTRY glUniform1f(GLint location, GLfloat v0) {
    LARK_FORWARD(glUniform1f, void (*)(GLint, GLfloat));
    // Float values do not fit the integer argument list, so the float uniforms record only their
    // location.
    record("glUniform1f", {location});
    driver(location, v0);
}

GL_APICALL void GL_APIENTRY glUniform2f(GLint location, GLfloat v0, GLfloat v1) {
    LARK_FORWARD(glUniform2f, void (*)(GLint, GLfloat, GLfloat));
    record("glUniform2f", {location});
    driver(location, v0, v1);
}

GL_APICALL void GL_APIENTRY glUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
    LARK_FORWARD(glUniform3f, void (*)(GLint, GLfloat, GLfloat, GLfloat));
    record("glUniform3f", {location});
    driver(location, v0, v1, v2);
}

GL_APICALL void GL_APIENTRY glUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
    LARK_FORWARD(glUniform4f, void (*)(GLint, GLfloat, GLfloat, GLfloat, GLfloat));
    record("glUniform4f", {location});
    driver(location, v0, v1, v2, v3);
}

GL_APICALL void GL_APIENTRY glUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    LARK_FORWARD(glUniform1fv, void (*)(GLint, GLsizei, const GLfloat*));
    // The vector uniforms keep location and count but not the values pointed to.
    record("glUniform1fv", {location, count});
    driver(location, count, value);
}

GL_APICALL void GL_APIENTRY glUniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    LARK_FORWARD(glUniform3fv, void (*)(GLint, GLsizei, const GLfloat*));
    record("glUniform3fv", {location, count});
    driver(location, count, value);
}

GL_APICALL void GL_APIENTRY glUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    LARK_FORWARD(glUniform4fv, void (*)(GLint, GLsizei, const GLfloat*));
    record("glUniform4fv", {location, count});
    driver(location, count, value);
}

GL_APICALL void GL_APIENTRY glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose,
                                               const GLfloat* value) {
    LARK_FORWARD(glUniformMatrix3fv, void (*)(GLint, GLsizei, GLboolean, const GLfloat*));
    record("glUniformMatrix3fv", {location, count, transpose});
    driver(location, count, transpose, value);
}

GL_APICALL void GL_APIENTRY glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                               const GLfloat* value) {
    LARK_FORWARD(glUniformMatrix4fv, void (*)(GLint, GLsizei, GLboolean, const GLfloat*));
    record("glUniformMatrix4fv", {location, count, transpose});
    driver(location, count, transpose, value);
}

EGLAPI __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* procname) {
    LARK_FORWARD(eglGetProcAddress, __eglMustCastToProperFunctionPointerType(*)(const char*));
    __eglMustCastToProperFunctionPointerType entry = driver(procname);
    // The driver is asked first; only when it has the function is its pointer kept and the
    // recording wrapper returned in its place. Every other name, and a name the driver lacks, gets
    // the driver's own answer.
    if (entry && procname && strcmp(procname, "glBindVertexArrayOES") == 0) {
        // A later lookup of the same name overwrites this pointer with the driver's newest answer.
        lark::test::driverBindVertexArrayOES = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(entry);
        return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(
            &lark::test::countingBindVertexArrayOES);
    }
    if (entry && procname && strcmp(procname, "glMapBufferOES") == 0) {
        lark::test::driverMapBufferOES = reinterpret_cast<PFNGLMAPBUFFEROESPROC>(entry);
        return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&lark::test::countingMapBufferOES);
    }
    return entry;
}

} // extern "C"
