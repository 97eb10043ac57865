/*
 * Holds one uniform's value in a union and sends it to the program on apply, choosing the setter
 * by the uniform's GL type. Each setter, init and the destructor first free any heap-allocated
 * callback, because the callback pointer shares storage with the plain values. Until init supplies
 * both a program and a uniform, apply does nothing.
 */
#include "rendering/UniformBinding.h"

#include "rendering/GLProgram.h"
#include "rendering/GLStateCache.h"

#include <cstring>
#include <new>

namespace lark {

UniformBinding::~UniformBinding() {
    dropCallback();
}

void UniformBinding::init(GLProgram* program, Uniform* uniform) {
    dropCallback();
    _program = program;
    _uniform = uniform;
    // Zeroing all 64 bytes means a uniform applied before any value is set, such as a matrix,
    // sends zeros.
    memset(_value.bytes, 0, sizeof(_value.bytes));
}

void UniformBinding::dropCallback() {
    if (_useCallback) {
        delete _value.callback;
        _value.callback = nullptr;
        _useCallback = false;
    }
}

void UniformBinding::setInt(GLint value) {
    dropCallback();
    _value.intValue = value;
}

void UniformBinding::setFloat(GLfloat value) {
    dropCallback();
    _value.floatValue = value;
}

void UniformBinding::setVec2(const Vec2& value) {
    dropCallback();
    _value.v2Value[0] = value.x;
    _value.v2Value[1] = value.y;
}

void UniformBinding::setVec3(const Vec3& value) {
    dropCallback();
    _value.v3Value[0] = value.x;
    _value.v3Value[1] = value.y;
    _value.v3Value[2] = value.z;
}

void UniformBinding::setVec4(const Vec4& value) {
    dropCallback();
    _value.v4Value[0] = value.x;
    _value.v4Value[1] = value.y;
    _value.v4Value[2] = value.z;
    _value.v4Value[3] = value.w;
}

void UniformBinding::setMat4(const Mat4& value) {
    dropCallback();
    memcpy(_value.matrixValue, value.m, sizeof(_value.matrixValue));
}

void UniformBinding::setTexture(GLuint unit, GLuint textureName) {
    dropCallback();
    _value.texture.textureName = textureName;
    _value.texture.unit = unit;
}

void UniformBinding::setCallback(const Callback& callback) {
    // The copy is made before the old callback is dropped, so a failed allocation leaves the
    // previous value or callback in place.
    Callback* copy = new (std::nothrow) Callback(callback);
    if (!copy) {
        return;
    }
    dropCallback();
    _value.callback = copy;
    _useCallback = true;
}

void UniformBinding::apply() {
    if (!_uniform || !_program) {
        return;
    }
    if (_useCallback) {
        (*_value.callback)(_program, _uniform);
        return;
    }
    const GLint location = _uniform->location;
    switch (_uniform->type) {
    case GL_INT:
        _program->setUniform1i(location, _value.intValue);
        break;
    case GL_FLOAT:
        _program->setUniform1f(location, _value.floatValue);
        break;
    case GL_FLOAT_VEC2:
        _program->setUniform2f(location, _value.v2Value[0], _value.v2Value[1]);
        break;
    case GL_FLOAT_VEC3:
        _program->setUniform3f(location, _value.v3Value[0], _value.v3Value[1], _value.v3Value[2]);
        break;
    case GL_FLOAT_VEC4:
        _program->setUniform4f(location, _value.v4Value[0], _value.v4Value[1], _value.v4Value[2],
                               _value.v4Value[3]);
        break;
    case GL_FLOAT_MAT4:
        _program->setUniformMatrix4fv(location, _value.matrixValue, 1);
        break;
    case GL_SAMPLER_2D:
        // A sampler takes the unit number while the texture is bound on that unit: unit 1 with
        // texture 7 sets the sampler to 1 and binds 7 on unit 1.
        _program->setUniform1i(location, static_cast<GLint>(_value.texture.unit));
        GLStateCache::bindTexture2DOnUnit(_value.texture.unit, _value.texture.textureName);
        break;
    default:
        break;
    }
}

} // namespace lark
