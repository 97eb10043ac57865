/*
 * Compiles, links and drives a GLSL ES program. The calls go in this order: initWithSources, then
 * optionally bindAttributeLocation, then linkProgram, then resolveBuiltinUniforms. initWithSources
 * compiles each given stage behind a precision prefix and the built-in uniform declarations, then
 * attaches it. linkProgram binds the standard attribute slots, links, records the active
 * attributes and user uniforms, and deletes the shaders. resolveBuiltinUniforms looks up the LK_
 * uniforms and points the samplers at units 0-3. The setUniform methods send a value only when it
 * differs from the last one sent to that location, as kept in _lastValues; setBuiltinUniforms
 * supplies matrices, time and random values from the director.
 */
#include "rendering/GLProgram.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "rendering/GLStateCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lark {

// linkProgram binds these attribute names to fixed slots, so shaders must use exactly these names
// to receive them.
const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";

// Indexed by the UNIFORM_ enumerators, so the order must match them.
const char* const GLProgram::BUILTIN_UNIFORM_NAMES[UNIFORM_MAX] = {
    "LK_AmbientColor", "LK_PMatrix",  "LK_MVMatrix", "LK_MVPMatrix", "LK_NormalMatrix",
    "LK_Time",         "LK_SinTime",  "LK_CosTime",  "LK_Random01",  "LK_Texture0",
    "LK_Texture1",     "LK_Texture2", "LK_Texture3",
};

// Put before every vertex shader; fragment shaders get the mediump prefix below.
const char* const GLProgram::VERTEX_PRECISION_PREFIX = "precision highp float;\n precision highp int;\n";
const char* const GLProgram::FRAGMENT_PRECISION_PREFIX =
    "precision mediump float;\n precision mediump int;\n";
// Compiled into every shader, so user sources can use these uniforms without declaring them.
const char* const GLProgram::BUILTIN_UNIFORM_PREAMBLE = "uniform mat4 LK_PMatrix;\n"
                                                        "uniform mat4 LK_MVMatrix;\n"
                                                        "uniform mat4 LK_MVPMatrix;\n"
                                                        "uniform mat3 LK_NormalMatrix;\n"
                                                        "uniform vec4 LK_Time;\n"
                                                        "uniform vec4 LK_SinTime;\n"
                                                        "uniform vec4 LK_CosTime;\n"
                                                        "uniform vec4 LK_Random01;\n"
                                                        "uniform sampler2D LK_Texture0;\n"
                                                        "uniform sampler2D LK_Texture1;\n"
                                                        "uniform sampler2D LK_Texture2;\n"
                                                        "uniform sampler2D LK_Texture3;\n"
                                                        "//LK INCLUDES END\n\n";

namespace {

struct StandardAttribute {
    const char* name;
    GLuint location;
};

// Bound by linkProgram before every link.
const StandardAttribute kStandardAttributes[] = {
    {GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION},
    {GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD2, GLProgram::VERTEX_ATTRIB_TEX_COORD2},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD3, GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {GLProgram::ATTRIBUTE_NAME_NORMAL, GLProgram::VERTEX_ATTRIB_NORMAL},
};

/// rand() scaled into [0, 1): rand() x 2^-31.
float randomUnit() {
    return static_cast<float>(rand()) * 4.656613e-10f;
}

// length includes the terminator, so 1 or less means an empty log.
std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) {
        return std::string();
    }
    std::vector<char> text(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return std::string(text.data());
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) {
        return std::string();
    }
    std::vector<char> text(static_cast<size_t>(length));
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return std::string(text.data());
}

/// Reads and discards the program's info log, as GL expects after a query
/// that found nothing.
void discardProgramInfoLog(GLuint program) {
    char text[1024];
    glGetProgramInfoLog(program, sizeof(text), nullptr, text);
}

} // namespace

// Holds the director from construction on; the setBuiltinUniforms overloads do nothing while it is
// null.
GLProgram::GLProgram() : _director(Director::getInstance()) {}

GLProgram::~GLProgram() {
    // Shaders can still exist here if linkProgram was never called.
    deleteShaders();
    if (_program) {
        GLStateCache::deleteProgram(_program);
    }
    _lastValues.clear();
    _userUniforms.clear();
    _attributes.clear();
}

std::string GLProgram::description() const {
    return formatString("<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                        reinterpret_cast<size_t>(this), static_cast<int>(_program),
                        static_cast<int>(_vertexShader), static_cast<int>(_fragmentShader));
}

// A null source skips that stage. A compile failure returns false, leaving the program and any
// compiled shader for the destructor to delete.
bool GLProgram::initWithSources(const char* vertexSource, const char* fragmentSource) {
    _program = glCreateProgram();
    _vertexShader = 0;
    _fragmentShader = 0;
    if (vertexSource && !compileShaderSource(&_vertexShader, GL_VERTEX_SHADER, vertexSource)) {
        return false;
    }
    if (fragmentSource && !compileShaderSource(&_fragmentShader, GL_FRAGMENT_SHADER, fragmentSource)) {
        return false;
    }
    if (_vertexShader) {
        glAttachShader(_program, _vertexShader);
    }
    if (_fragmentShader) {
        glAttachShader(_program, _fragmentShader);
    }
    // Clears the value cache, because a new program starts with default uniform values.
    _lastValues.clear();
    return true;
}

bool GLProgram::compileShaderSource(GLuint* shader, GLenum type, const char* source) {
    if (!source) {
        return false;
    }
    *shader = glCreateShader(type);
    // GL joins the three strings in order: precision prefix, built-in declarations, then the user
    // source.
    const GLchar* texts[] = {
        type == GL_VERTEX_SHADER ? VERTEX_PRECISION_PREFIX : FRAGMENT_PRECISION_PREFIX,
        BUILTIN_UNIFORM_PREAMBLE,
        source,
    };
    glShaderSource(*shader, 3, texts, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        return true;
    }
    // The failed shader stays in *shader; deleteShaders removes it later.
    log("GLProgram: the %s shader does not compile:\n%s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
        shaderInfoLog(*shader).c_str());
    return false;
}

void GLProgram::bindAttributeLocation(const std::string& name, GLuint index) {
    // Takes effect only at the next linkProgram, because GL applies attribute bindings when
    // linking.
    glBindAttribLocation(_program, index, name.c_str());
}

bool GLProgram::linkProgram() {
    // Runs on every link. If bindAttributeLocation gave a standard name another slot, this binding
    // overrides it.
    for (const StandardAttribute& attribute : kStandardAttributes) {
        glBindAttribLocation(_program, attribute.location, attribute.name);
    }
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    const bool linked = status == GL_TRUE;
    if (!linked) {
        log("GLProgram: program %u does not link:\n%s", _program, programInfoLog(_program).c_str());
    }
    // Both collections and the shader deletion run even after a failed link.
    collectAttributes();
    collectUserUniforms();
    // Once linked, the program no longer needs its shader objects.
    deleteShaders();
    return linked;
}

void GLProgram::collectAttributes() {
    _attributes.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count <= 0) {
        discardProgramInfoLog(_program);
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (maxLength <= 0) {
        return;
    }
    // One extra byte, so the name is terminated even at the maximum length.
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        ProgramAttribute attribute;
        GLsizei length = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, &length, &attribute.size,
                          &attribute.type, name.data());
        name[static_cast<size_t>(maxLength)] = '\0';
        attribute.name = name.data();
        // glGetActiveAttrib gives only the attribute's index in the active list, so the location
        // is queried separately.
        attribute.location = glGetAttribLocation(_program, attribute.name.c_str());
        _attributes[attribute.name] = attribute;
    }
}

void GLProgram::collectUserUniforms() {
    _userUniforms.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) {
        discardProgramInfoLog(_program);
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength < 1) {
        return;
    }
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        GLsizei length = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, &length, &uniform.size, &uniform.type,
                           name.data());
        name[static_cast<size_t>(maxLength)] = '\0';
        // Built-in LK_ uniforms are skipped, since resolveBuiltinUniforms handles them by fixed
        // index.
        if (strncmp(name.data(), "LK_", 3) == 0) {
            continue;
        }
        if (maxLength > 3) {
            // GL may report an array as "name[0]"; it is kept under its bare name.
            char* bracket = strrchr(name.data(), '[');
            if (bracket) {
                *bracket = '\0';
            }
        }
        uniform.name = name.data();
        uniform.location = glGetUniformLocation(_program, uniform.name.c_str());
        // Clears any GL error the location query raised, so later checks don't pick it up.
        glGetError();
        _userUniforms[uniform.name] = uniform;
    }
}

void GLProgram::deleteShaders() {
    if (_vertexShader) {
        glDeleteShader(_vertexShader);
    }
    if (_fragmentShader) {
        glDeleteShader(_fragmentShader);
    }
    _vertexShader = 0;
    _fragmentShader = 0;
}

// Must follow a successful link. It sets _useFlags so setBuiltinUniforms computes only what the
// program reads; a program using only LK_MVPMatrix gets USES_MVP_MATRIX alone.
void GLProgram::resolveBuiltinUniforms() {
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        _builtinLocations[i] = glGetUniformLocation(_program, BUILTIN_UNIFORM_NAMES[i]);
    }
    _useFlags = 0;
    if (_builtinLocations[UNIFORM_TIME] != -1 || _builtinLocations[UNIFORM_SIN_TIME] != -1 ||
        _builtinLocations[UNIFORM_COS_TIME] != -1) {
        _useFlags |= USES_TIME;
    }
    if (_builtinLocations[UNIFORM_NORMAL_MATRIX] != -1) {
        _useFlags |= USES_NORMAL_MATRIX;
    }
    if (_builtinLocations[UNIFORM_MVP_MATRIX] != -1) {
        _useFlags |= USES_MVP_MATRIX;
    }
    if (_builtinLocations[UNIFORM_MV_MATRIX] != -1) {
        _useFlags |= USES_MV_MATRIX;
    }
    if (_builtinLocations[UNIFORM_P_MATRIX] != -1) {
        _useFlags |= USES_P_MATRIX;
    }
    if (_builtinLocations[UNIFORM_RANDOM01] != -1) {
        _useFlags |= USES_RANDOM;
    }
    // The program must be current before its samplers can be set, so this leaves it bound.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        const GLint location = _builtinLocations[UNIFORM_SAMPLER0 + unit];
        if (location != -1) {
            // LK_TextureN reads texture unit N.
            setUniform1i(location, unit);
        }
    }
}

void GLProgram::use() {
    GLStateCache::useProgram(_program);
}

Uniform* GLProgram::findUniform(const std::string& name) {
    auto it = _userUniforms.find(name);
    return it == _userUniforms.end() ? nullptr : &it->second;
}

ProgramAttribute* GLProgram::findAttribute(const std::string& name) {
    auto it = _attributes.find(name);
    return it == _attributes.end() ? nullptr : &it->second;
}

GLint GLProgram::getUniformLocation(const std::string& name) const {
    return getUniformLocation(name.c_str());
}

GLint GLProgram::getUniformLocation(const char* name) const {
    // Asks GL every time, without caching.
    return glGetUniformLocation(_program, name);
}

// Returns true when the value must be sent. The first value at a location is always sent, and
// later values only when their bytes differ; calling setUniform1f(loc, 0.5f) twice sends once. A
// negative location is never sent.
bool GLProgram::cacheUniformValue(GLint location, const void* bytes, size_t count) {
    if (location < 0) {
        return false;
    }
    auto it = _lastValues.find(location);
    if (it == _lastValues.end()) {
        const uint8_t* first = static_cast<const uint8_t*>(bytes);
        _lastValues.emplace(location, std::vector<uint8_t>(first, first + count));
        return true;
    }
    std::vector<uint8_t>& last = it->second;
    // Compares only the first count bytes, so an entry stored by an earlier, longer call keeps its
    // tail.
    if (last.size() >= count && memcmp(last.data(), bytes, count) == 0) {
        return false;
    }
    // Entries only grow, never shrink.
    if (last.size() < count) {
        last.resize(count);
    }
    memcpy(last.data(), bytes, count);
    return true;
}

void GLProgram::setUniform1i(GLint location, GLint value) {
    if (cacheUniformValue(location, &value, sizeof(value))) {
        glUniform1i(location, value);
    }
}

void GLProgram::setUniform1f(GLint location, GLfloat value) {
    if (cacheUniformValue(location, &value, sizeof(value))) {
        glUniform1f(location, value);
    }
}

void GLProgram::setUniform2f(GLint location, GLfloat v1, GLfloat v2) {
    const GLfloat values[] = {v1, v2};
    if (cacheUniformValue(location, values, sizeof(values))) {
        glUniform2f(location, v1, v2);
    }
}

void GLProgram::setUniform3f(GLint location, GLfloat v1, GLfloat v2, GLfloat v3) {
    const GLfloat values[] = {v1, v2, v3};
    if (cacheUniformValue(location, values, sizeof(values))) {
        glUniform3f(location, v1, v2, v3);
    }
}

void GLProgram::setUniform4f(GLint location, GLfloat v1, GLfloat v2, GLfloat v3, GLfloat v4) {
    const GLfloat values[] = {v1, v2, v3, v4};
    if (cacheUniformValue(location, values, sizeof(values))) {
        glUniform4f(location, v1, v2, v3, v4);
    }
}

void GLProgram::setUniform1fv(GLint location, const GLfloat* values, GLsizei count) {
    // A negative count or a null pointer is ignored before the cache is touched.
    if (count < 0 || !values) {
        return;
    }
    if (cacheUniformValue(location, values, sizeof(GLfloat) * static_cast<size_t>(count))) {
        glUniform1fv(location, count, values);
    }
}

void GLProgram::setUniform3fv(GLint location, const GLfloat* values, GLsizei count) {
    if (count < 0 || !values) {
        return;
    }
    // Byte size: count vectors of 3 floats each, so count 2 gives 24 bytes.
    if (cacheUniformValue(location, values, sizeof(GLfloat) * 3 * static_cast<size_t>(count))) {
        glUniform3fv(location, count, values);
    }
}

void GLProgram::setUniform4fv(GLint location, const GLfloat* values, GLsizei count) {
    if (count < 0 || !values) {
        return;
    }
    if (cacheUniformValue(location, values, sizeof(GLfloat) * 4 * static_cast<size_t>(count))) {
        glUniform4fv(location, count, values);
    }
}

void GLProgram::setUniformMatrix3fv(GLint location, const GLfloat* values, GLsizei count) {
    if (count < 0 || !values) {
        return;
    }
    if (cacheUniformValue(location, values, sizeof(GLfloat) * 9 * static_cast<size_t>(count))) {
        glUniformMatrix3fv(location, count, GL_FALSE, values);
    }
}

void GLProgram::setUniformMatrix4fv(GLint location, const GLfloat* values, GLsizei count) {
    if (count < 0 || !values) {
        return;
    }
    if (cacheUniformValue(location, values, sizeof(GLfloat) * 16 * static_cast<size_t>(count))) {
        glUniformMatrix4fv(location, count, GL_FALSE, values);
    }
}

void GLProgram::setBuiltinUniforms() {
    if (!_director) {
        return;
    }
    // Uses the director's current model-view matrix.
    setBuiltinUniforms(_director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW));
}

// The values go to whichever program is bound, so this program must be current.
void GLProgram::setBuiltinUniforms(const Mat4& modelView) {
    if (!_director) {
        return;
    }
    const Mat4& projection = _director->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);

    if (_useFlags & USES_P_MATRIX) {
        setUniformMatrix4fv(_builtinLocations[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (_useFlags & USES_MV_MATRIX) {
        setUniformMatrix4fv(_builtinLocations[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (_useFlags & USES_MVP_MATRIX) {
        // Projection times model-view, so a vertex is transformed by model-view first.
        const Mat4 modelViewProjection = projection * modelView;
        setUniformMatrix4fv(_builtinLocations[UNIFORM_MVP_MATRIX], modelViewProjection.m, 1);
    }
    if (_useFlags & USES_NORMAL_MATRIX) {
        // Translation is dropped before the inverse-transpose; the upper-left 3 x 3 is then copied
        // column by column.
        Mat4 normal = modelView;
        normal.m[12] = 0.0f;
        normal.m[13] = 0.0f;
        normal.m[14] = 0.0f;
        normal.inverse();
        normal.transpose();
        const GLfloat normalMatrix[9] = {normal.m[0], normal.m[1], normal.m[2], normal.m[4], normal.m[5],
                                         normal.m[6], normal.m[8], normal.m[9], normal.m[10]};
        setUniformMatrix3fv(_builtinLocations[UNIFORM_NORMAL_MATRIX], normalMatrix, 1);
    }
    if (_useFlags & USES_TIME) {
        // Time in seconds, taken as frames x frame interval: 120 frames at 1/60 s give 2.
        const float time = static_cast<float>(static_cast<double>(_director->getTotalFrames()) *
                                              _director->getAnimationInterval());
        // At time 2, LK_Time is (0.2, 2, 4, 8) and LK_SinTime is (0.25, 0.5, 1, sin 2).
        setUniform4f(_builtinLocations[UNIFORM_TIME], time / 10.0f, time, time * 2.0f, time * 4.0f);
        setUniform4f(_builtinLocations[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f, sinf(time));
        setUniform4f(_builtinLocations[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f, cosf(time));
    }
    if (_useFlags & USES_RANDOM) {
        // Four fresh values on each call, so the cache nearly always resends LK_Random01.
        const float x = randomUnit();
        const float y = randomUnit();
        const float z = randomUnit();
        const float w = randomUnit();
        setUniform4f(_builtinLocations[UNIFORM_RANDOM01], x, y, z, w);
    }
}

} // namespace lark
