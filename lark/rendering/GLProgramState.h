#pragma once

#include "core/Mat4.h"
#include "core/Ref.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "core/Vec4.h"
#include "rendering/AttributeBinding.h"
#include "rendering/UniformBinding.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace lark {

class GLProgram;

/// A program together with the values for its user uniforms and vertex
/// attributes. There is one shared state per program (see
/// GLProgramStateCache), so a value stored here is seen by every node that
/// draws with the program.
class GLProgramState : public Ref {
public:
    /// The shared state of the built-in program under `key` (the program
    /// cache is built on first use), or null when no program has that key.
    /// No reference is added for the caller.
    static GLProgramState* getOrCreateForProgramKey(const std::string& key);
    /// The shared state of `program`, made on first request. No reference is
    /// added for the caller.
    static GLProgramState* getOrCreateForProgram(GLProgram* program);

    GLProgramState();
    ~GLProgramState() override;

    /// Retains the program and makes a zero-valued binding for each of its
    /// user uniforms and a disabled binding for each of its attributes.
    bool initWithProgram(GLProgram* program);

    /// Everything for one draw: the program, its built-in uniforms for the
    /// given model-view matrix, the attributes (enabling their arrays) and
    /// the uniforms, in that order.
    void apply(const Mat4& modelView);
    /// The program and its built-in uniforms only.
    void applyProgram(const Mat4& modelView);
    /// Enables the arrays of the enabled attribute bindings (when
    /// `enableArrays`) and applies those bindings; nothing when none is
    /// enabled.
    void applyAttributes(bool enableArrays = true);
    void applyUniforms();

    /// The binding of a user uniform, or null.
    UniformBinding* findUniformBinding(const std::string& name);

    // Values for user uniforms; a name the program does not have is ignored.
    void setUniformInt(const std::string& name, GLint value);
    void setUniformFloat(const std::string& name, GLfloat value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformMat4(const std::string& name, const Mat4& value);
    /// A sampler uniform: the GL texture `textureName` on texture unit `unit`.
    void setUniformTexture(const std::string& name, GLuint unit, GLuint textureName);
    void setUniformCallback(const std::string& name, const UniformBinding::Callback& callback);

    // Sources for vertex attributes; enabling one adds its array to those
    // enabled for each draw. A name the program does not have is ignored.
    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, const GLvoid* pointer);
    void setVertexAttribCallback(const std::string& name, const AttributeBinding::Callback& callback);

    /// What the state sends for a draw beyond the vertices: its program, the
    /// values of its user uniforms, and whether the program reads the clock
    /// or random numbers. False when the look of a draw cannot be told in
    /// advance (a uniform set by a callback, a program that reads the clock or
    /// random numbers); otherwise `*signature` is set.
    bool contentSignature(uint64_t* signature);

    GLProgram* getGLProgram() const { return _program; }
    /// The number of user-uniform bindings (one per user uniform of the program).
    size_t getUniformCount() const { return _uniformBindings.size(); }
    /// Bit n is set when the enabled attribute binding of location n exists.
    uint32_t getVertexAttribsFlags() const { return _attributeMask; }

private:
    void refreshBindings();
    AttributeBinding* findAttributeBinding(const std::string& name);
    void addToAttributeMask(const AttributeBinding* binding);

    bool _dirty = true;
    // While the bindings are applied: their callbacks may not change them
    // (a callback's own, or the maps the walk goes over).
    bool _applying = false;
    std::unordered_map<std::string, GLint> _uniformNames;
    std::map<GLint, UniformBinding> _uniformBindings;
    std::unordered_map<std::string, AttributeBinding> _attributeBindings;
    uint32_t _attributeMask = 0;
    GLProgram* _program = nullptr;
};

} // namespace lark
