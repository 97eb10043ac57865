#pragma once

#include "core/Mat4.h"
#include "core/Ref.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lark {

class Director;

/// An active uniform of a program, as GL reports it.
struct Uniform {
    GLint location = -1;
    /// Array length (1 for a plain uniform).
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

/// An active vertex attribute of a program, as GL reports it.
struct ProgramAttribute {
    GLint location = -1;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

/// One linked OpenGL ES 2.0 program. Every source gets a precision prefix and
/// the declarations of the built-in "LK_" uniforms in front of it; the seven
/// standard attribute names are bound to fixed locations before linking. The
/// program records its active attributes and its own (non-"LK_") uniforms,
/// sets the built-in uniforms before each draw, and its uniform setters skip a
/// GL call that would send the bytes last sent to the same location.
class GLProgram : public Ref {
public:
    /// The built-in uniforms, in the order of their location array.
    enum BuiltinUniform {
        UNIFORM_AMBIENT_COLOR,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    /// Bits of the use flags: which groups of built-in uniforms the program
    /// reads.
    enum UseFlag : uint32_t {
        USES_TIME = 1u << 0,
        USES_NORMAL_MATRIX = 1u << 1,
        USES_MVP_MATRIX = 1u << 2,
        USES_MV_MATRIX = 1u << 3,
        USES_P_MATRIX = 1u << 4,
        USES_RANDOM = 1u << 5,
    };

    /// Standard vertex attributes and their fixed locations.
    enum VertexAttrib {
        VERTEX_ATTRIB_POSITION,
        VERTEX_ATTRIB_COLOR,
        VERTEX_ATTRIB_TEX_COORD,
        VERTEX_ATTRIB_TEX_COORD1,
        VERTEX_ATTRIB_TEX_COORD2,
        VERTEX_ATTRIB_TEX_COORD3,
        VERTEX_ATTRIB_NORMAL,
        VERTEX_ATTRIB_MAX,
    };

    static const char* const ATTRIBUTE_NAME_POSITION;
    static const char* const ATTRIBUTE_NAME_COLOR;
    static const char* const ATTRIBUTE_NAME_TEX_COORD;
    static const char* const ATTRIBUTE_NAME_TEX_COORD1;
    static const char* const ATTRIBUTE_NAME_TEX_COORD2;
    static const char* const ATTRIBUTE_NAME_TEX_COORD3;
    static const char* const ATTRIBUTE_NAME_NORMAL;

    /// The names of the built-in uniforms, indexed by BuiltinUniform.
    static const char* const BUILTIN_UNIFORM_NAMES[UNIFORM_MAX];

    /// Texts put in front of every source.
    static const char* const VERTEX_PRECISION_PREFIX;
    static const char* const FRAGMENT_PRECISION_PREFIX;
    static const char* const BUILTIN_UNIFORM_PREAMBLE;

    GLProgram();
    ~GLProgram() override;
    virtual std::string description() const;

    /// Creates the program and compiles and attaches each given stage; a null
    /// source skips its stage. False, with the compiler's log written to the
    /// engine log, when a stage does not compile.
    bool initWithSources(const char* vertexSource, const char* fragmentSource);
    /// glBindAttribLocation on this program; takes effect at the next link.
    void bindAttributeLocation(const std::string& name, GLuint index);
    /// Binds the standard attributes, links, and records the active attributes
    /// and user uniforms. False, with the linker's log written to the engine
    /// log, when GL reports that the link failed.
    bool linkProgram();
    /// Looks up the built-in uniform locations, computes the use flags and
    /// points the four built-in samplers at units 0-3. Called once after
    /// linking.
    void resolveBuiltinUniforms();
    /// Makes the program current through the GL state cache.
    void use();

    /// The record of a user uniform, or null. Records live as long as the
    /// program.
    Uniform* findUniform(const std::string& name);
    /// The record of an active attribute, or null.
    ProgramAttribute* findAttribute(const std::string& name);
    const std::unordered_map<std::string, Uniform>& getUserUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, ProgramAttribute>& getAttributes() const { return _attributes; }

    /// glGetUniformLocation on the program, uncached; built-in names work too.
    GLint getUniformLocation(const std::string& name) const;
    GLint getUniformLocation(const char* name) const;
    GLuint getProgramName() const { return _program; }
    GLuint getVertexShader() const { return _vertexShader; }
    GLuint getFragmentShader() const { return _fragmentShader; }
    /// The location of a built-in uniform (-1 when the program does not use
    /// it, 0 before resolveBuiltinUniforms).
    GLint getBuiltinUniformLocation(BuiltinUniform uniform) const { return _builtinLocations[uniform]; }
    /// The UseFlag bits.
    uint32_t getUseFlags() const { return _useFlags; }

    // Cached setters: each sends its value only when it differs from the
    // bytes last sent to the location; a negative location does nothing.
    void setUniform1i(GLint location, GLint value);
    void setUniform1f(GLint location, GLfloat value);
    void setUniform2f(GLint location, GLfloat v1, GLfloat v2);
    void setUniform3f(GLint location, GLfloat v1, GLfloat v2, GLfloat v3);
    void setUniform4f(GLint location, GLfloat v1, GLfloat v2, GLfloat v3, GLfloat v4);
    void setUniform1fv(GLint location, const GLfloat* values, GLsizei count);
    void setUniform3fv(GLint location, const GLfloat* values, GLsizei count);
    void setUniform4fv(GLint location, const GLfloat* values, GLsizei count);
    void setUniformMatrix3fv(GLint location, const GLfloat* values, GLsizei count);
    void setUniformMatrix4fv(GLint location, const GLfloat* values, GLsizei count);

    /// Sets the built-in uniforms the program uses for one draw with the given
    /// model-view matrix; the projection, frame count and animation interval
    /// come from the director.
    void setBuiltinUniforms(const Mat4& modelView);
    /// The same with the top of the director's model-view stack.
    void setBuiltinUniforms();

    /// The last-value rule: whether `bytes` must be sent to `location`, and
    /// if so remembers them.
    bool cacheUniformValue(GLint location, const void* bytes, size_t count);

private:
    bool compileShaderSource(GLuint* shader, GLenum type, const char* source);
    void collectAttributes();
    void collectUserUniforms();
    void deleteShaders();

    GLuint _program = 0;
    GLuint _vertexShader = 0;
    GLuint _fragmentShader = 0;
    GLint _builtinLocations[UNIFORM_MAX] = {};
    uint32_t _useFlags = 0;
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, ProgramAttribute> _attributes;
    std::unordered_map<GLint, std::vector<uint8_t>> _lastValues;
    Director* _director = nullptr;
};

} // namespace lark
