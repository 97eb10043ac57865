#pragma once

#include "core/Mat4.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "core/Vec4.h"

#include <GLES2/gl2.h>

#include <functional>

namespace lark {

class GLProgram;
struct Uniform;

/// The value a program state holds for one user uniform: an int, a float, 2,
/// 3 or 4 floats, a 4 x 4 matrix, a texture on a unit, or a callback that
/// sets the uniform itself. Applied by the uniform's GL type through the
/// program's cached setters, so an unchanged value costs no GL call.
class UniformBinding {
public:
    using Callback = std::function<void(GLProgram*, Uniform*)>;

    UniformBinding() = default;
    ~UniformBinding();
    UniformBinding(const UniformBinding&) = delete;
    UniformBinding& operator=(const UniformBinding&) = delete;

    /// Points the binding at a uniform record of `program` (not retained),
    /// with no callback and an all-zero value.
    void init(GLProgram* program, Uniform* uniform);

    void setInt(GLint value);
    void setFloat(GLfloat value);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    /// A texture for a sampler uniform: the sampler is set to `unit` and the
    /// texture bound there through the GL state cache.
    void setTexture(GLuint unit, GLuint textureName);
    /// Replaces any value or earlier callback with a callback.
    void setCallback(const Callback& callback);

    /// Sends the value (or calls the callback) for one draw.
    void apply();

    Uniform* getUniform() const { return _uniform; }
    void setUniform(Uniform* uniform) { _uniform = uniform; }
    GLProgram* getProgram() const { return _program; }
    bool usesCallback() const { return _useCallback; }
    /// The raw 64 bytes of the value.
    const unsigned char* valueBytes() const { return _value.bytes; }

private:
    void dropCallback();

    Uniform* _uniform = nullptr;
    GLProgram* _program = nullptr;
    bool _useCallback = false;
    union Value {
        GLint intValue;
        GLfloat floatValue;
        GLfloat v2Value[2];
        GLfloat v3Value[3];
        GLfloat v4Value[4];
        GLfloat matrixValue[16];
        struct {
            GLuint textureName;
            GLuint unit;
        } texture;
        Callback* callback;
        unsigned char bytes[64];
    } _value = {};
};

} // namespace lark
