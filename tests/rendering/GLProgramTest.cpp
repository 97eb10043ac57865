/*
 * Tests GLProgram against the live GL context that GLFixture provides. The tests cover how compile
 * and link failures are reported, how attributes and user uniforms are recorded, which built-in
 * uniform locations and use flags are found, and how the per-location value cache keeps repeated
 * uniform uploads away from GL. They also check the matrix, time and random built-ins that
 * setBuiltinUniforms derives from the director. Programs made through build follow the cache's
 * order of initWithSources, linkProgram, then resolveBuiltinUniforms, and are kept in _programs so
 * TearDown can release them. Each GLCallLog records the GL calls made while it exists, so a test
 * can count exactly what reached the driver.
 */
#include "rendering/GLProgram.h"

#include "rendering/GLFixture.h"
#include "support/GLCallLog.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lark::GLProgram;
using lark::Mat4;
using lark::test::GLCallLog;

// Fixture that owns the programs a test creates, so they are released even when an assertion ends
// the test early.
class GLProgramTest : public lark::test::GLFixture {
protected:
    // Runs after the test body even when an ASSERT returned from it, so every tracked program is
    // released before the base fixture's teardown.
    void TearDown() override {
        for (GLProgram* program : _programs) {
            program->release();
        }
        GLFixture::TearDown();
    }

    /// Builds a program the way the program cache does; expects success.
    GLProgram* build(const char* vertex, const char* fragment) {
        auto* program = new GLProgram();
        _programs.push_back(program);
        // EXPECT rather than ASSERT: a failure is reported, but the program is still returned, and
        // TearDown still releases it.
        EXPECT_TRUE(program->initWithSources(vertex, fragment));
        EXPECT_TRUE(program->linkProgram());
        program->resolveBuiltinUniforms();
        return program;
    }

    // Programs pushed here by build or directly by a test; TearDown releases each one once.
    std::vector<GLProgram*> _programs;
};

// Fragment stage with no inputs, shared by tests that only care about the vertex stage.
const char* const kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

// Each case gives the expected result of compiling and of linking, plus a fragment of the message
// GLProgram must print, followed by the driver's own info log.
TEST_F(GLProgramTest, CompileAndLinkFailuresAreReportedWithTheDriverLog) {
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        bool compiles;
        bool links;
        const char* logged;
    };
    // The third case compiles both stages, but linking fails because the fragment stage reads a
    // varying that the vertex stage never declares or writes.
    const Case cases[] = {
        {"vertex stage does not compile", "void main() { gl_Position = undeclared; }\n", kPlainFragment,
         false, false, "GLProgram: the vertex shader does not compile:\n"},
        {"fragment stage does not compile", "void main() { gl_Position = vec4(0.0); }\n",
         "void main() { gl_FragColor = vec3(1.0); }\n", false, false,
         "GLProgram: the fragment shader does not compile:\n"},
        {"a varying the vertex stage does not write", "void main() { gl_Position = vec4(0.0); }\n",
         "varying lowp vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n", true, false,
         "does not link:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not added to _programs: it is released at the end of each iteration instead.
        auto* program = new GLProgram();
        // GLProgram prints its failure text to stdout, so stdout is captured across all three
        // calls.
        testing::internal::CaptureStdout();
        EXPECT_EQ(program->initWithSources(c.vertex, c.fragment), c.compiles);
        // A program whose stage failed is still linked, as the cache does.
        EXPECT_EQ(program->linkProgram(), c.links);
        program->resolveBuiltinUniforms();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        // The driver's own words follow the line: more than our text alone.
        EXPECT_GT(output.size() - output.find(c.logged), std::string(c.logged).size() + 2) << output;
        // A failed program still has a GL program object, but its shader names read zero and
        // nothing was recorded. Lookups therefore come back empty or -1.
        EXPECT_NE(program->getProgramName(), 0u);
        EXPECT_EQ(program->getVertexShader(), 0u);
        EXPECT_EQ(program->getFragmentShader(), 0u);
        EXPECT_TRUE(program->getUserUniforms().empty());
        EXPECT_TRUE(program->getAttributes().empty());
        for (int i = 0; i < GLProgram::UNIFORM_MAX; ++i) {
            EXPECT_EQ(program->getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(i)), -1);
        }
        // Setters on the absent locations send nothing.
        GLCallLog log;
        // The uniform lookup on the failed program yields a location the setter skips, so no
        // glUniform4f is logged.
        program->setUniform4f(program->getUniformLocation("u_color"), 1, 2, 3, 4);
        program->setBuiltinUniforms(Mat4::IDENTITY);
        EXPECT_TRUE(log.calls().empty());
        // Released here rather than in TearDown, because the program was never added to _programs.
        program->release();
        // Drains any GL error flag the failed program left, so the next case and the fixture start
        // clean.
        glGetError();
    }
}

// The vertex shader uses LK_MVPMatrix, LK_Time and LK_Texture1 without declaring them, so
// initWithSources must supply their declarations. LK_alpha_value is declared by the fragment
// shader itself.
TEST_F(GLProgramTest, RecordsAttributesAndUserUniforms) {
    const char* vertex =
        "attribute vec4 a_position;\n"
        "attribute vec4 a_color;\n"
        "attribute vec3 a_normal;\n"
        "attribute vec2 a_custom;\n"
        "attribute float a_bound;\n"
        "uniform vec4 u_list[3];\n"
        "uniform mat4 u_matrices[2];\n"
        "uniform float u_scalar;\n"
        "varying lowp vec4 v_color;\n"
        "void main() {\n"
        "    gl_Position = LK_MVPMatrix * u_matrices[1] * a_position + u_list[2] * u_scalar\n"
        "        + vec4(a_normal, a_bound) + vec4(a_custom, 0.0, 0.0) * LK_Time.y;\n"
        "    v_color = a_color;\n"
        "}\n";
    const char* fragment = "varying lowp vec4 v_color;\n"
                           "uniform float LK_alpha_value;\n"
                           "void main() { gl_FragColor = v_color * texture2D(LK_Texture1, v_color.xy)"
                           " * LK_alpha_value; }\n";
    auto* program = new GLProgram();
    _programs.push_back(program);
    ASSERT_TRUE(program->initWithSources(vertex, fragment));
    // Must come before linkProgram: GL only applies attribute bindings at link time.
    program->bindAttributeLocation("a_bound", 9);
    ASSERT_TRUE(program->linkProgram());
    program->resolveBuiltinUniforms();

    // Standard names sit at their fixed locations, an extra binding is kept,
    // any other name gets the linker's choice.
    struct AttributeCase {
        const char* name;
        GLint location;
        GLenum type;
    };
    // a_custom has no fixed slot, so its expected location is asked of GL after the link.
    const AttributeCase attributes[] = {
        {"a_position", 0, GL_FLOAT_VEC4},
        {"a_color", 1, GL_FLOAT_VEC4},
        {"a_normal", 6, GL_FLOAT_VEC3},
        {"a_bound", 9, GL_FLOAT},
        {"a_custom", glGetAttribLocation(program->getProgramName(), "a_custom"), GL_FLOAT_VEC2},
    };
    EXPECT_EQ(program->getAttributes().size(), std::size(attributes));
    for (const AttributeCase& a : attributes) {
        SCOPED_TRACE(a.name);
        const lark::ProgramAttribute* record = program->findAttribute(a.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, a.name);
        EXPECT_EQ(record->location, a.location);
        EXPECT_GE(record->location, 0);
        EXPECT_EQ(record->type, a.type);
        // None of the attributes is an array, so each records a size of 1.
        EXPECT_EQ(record->size, 1);
    }
    // Declared nowhere in the shaders, so it has no record.
    EXPECT_EQ(program->findAttribute("a_texCoord"), nullptr);

    // User uniforms: arrays under their bare names, no "LK_" names at all.
    struct UniformCase {
        const char* name;
        GLint size;
        GLenum type;
    };
    // GL reports arrays as "u_list[0]" and so on. The record keeps the bare name and sets size to
    // the element count.
    const UniformCase uniforms[] = {
        {"u_list", 3, GL_FLOAT_VEC4},
        {"u_matrices", 2, GL_FLOAT_MAT4},
        {"u_scalar", 1, GL_FLOAT},
    };
    EXPECT_EQ(program->getUserUniforms().size(), std::size(uniforms));
    for (const UniformCase& u : uniforms) {
        SCOPED_TRACE(u.name);
        const lark::Uniform* record = program->findUniform(u.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, u.name);
        EXPECT_EQ(record->size, u.size);
        EXPECT_EQ(record->type, u.type);
        // The recorded location must match what the uncached lookup returns for the same name.
        EXPECT_EQ(record->location, program->getUniformLocation(u.name));
        EXPECT_GE(record->location, 0);
    }
    // Array element names and every LK_-prefixed name, whether injected or declared by the shader,
    // are kept out of the user table.
    for (const char* absent : {"u_list[0]", "LK_alpha_value", "LK_MVPMatrix", "LK_Time", "LK_Texture1"}) {
        EXPECT_EQ(program->findUniform(absent), nullptr) << absent;
    }
    // Built-in names still resolve through the uncached lookup.
    EXPECT_GE(program->getUniformLocation("LK_alpha_value"), 0);

    // The built-in locations and the groups they switch on.
    EXPECT_EQ(program->getUseFlags(), GLProgram::USES_MVP_MATRIX | GLProgram::USES_TIME);
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
              program->getUniformLocation("LK_MVPMatrix"));
    // Declared among the built-ins but unused by these shaders, so the driver drops them and they
    // stay -1.
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_P_MATRIX), -1);
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_AMBIENT_COLOR), -1);
    // A sampler is pointed at its own unit when the locations are resolved.
    const GLint sampler = program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER1);
    ASSERT_GE(sampler, 0);
    GLint unit = -1;
    glGetUniformiv(program->getProgramName(), sampler, &unit);
    EXPECT_EQ(unit, 1);
    GLint current = 0;
    // glUniform targets the current program, so resolving the samplers leaves this program
    // current.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, static_cast<GLint>(program->getProgramName()));

    // Expected description: the object address as 8 uppercase hex digits, zero-padded, then the GL
    // names. After a successful link, both shader names read 0.
    std::ostringstream expected;
    expected << "<GLProgram = " << std::uppercase << std::hex << std::setw(8) << std::setfill('0')
             << reinterpret_cast<size_t>(program) << std::dec << " | Program = " << program->getProgramName()
             << ", VertexShader = 0, FragmentShader = 0>";
    EXPECT_EQ(program->description(), expected.str());
}

// No LK_ name is used, so every built-in location is -1 and no use flag is set.
TEST_F(GLProgramTest, ProgramWithoutUniformsHasUnusedBuiltins) {
    GLProgram* program =
        build("attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n", kPlainFragment);
    EXPECT_TRUE(program->getUserUniforms().empty());
    EXPECT_EQ(program->getUseFlags(), 0u);
    for (int i = 0; i < GLProgram::UNIFORM_MAX; ++i) {
        EXPECT_EQ(program->getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(i)), -1) << i;
    }
}

// Each type is set with value 0 twice, value 1 twice, then 0 and 1 again. Repeats are skipped and
// each change is sent, giving running counts of 1, 2, 3 and 4.
TEST_F(GLProgramTest, UniformSettersSendOnlyChangedValues) {
    const char* vertex =
        "attribute vec4 a_position;\n"
        "uniform vec2 u_v2;\n"
        "uniform vec3 u_v3;\n"
        "uniform vec4 u_v4;\n"
        "uniform float u_f;\n"
        "uniform float u_floats[2];\n"
        "uniform vec3 u_v3s[2];\n"
        "uniform vec4 u_v4s[2];\n"
        "uniform mat3 u_m3;\n"
        "uniform mat4 u_m4;\n"
        "uniform int u_i;\n"
        "void main() {\n"
        "    vec3 s = u_m3 * (u_v3 + u_v3s[0] + u_v3s[1]);\n"
        "    gl_Position = u_m4 * a_position + u_v4 + u_v4s[0] + u_v4s[1]\n"
        "        + vec4(u_v2, u_f + u_floats[0] + u_floats[1] + float(u_i), 0.0) + vec4(s, 0.0);\n"
        "}\n";
    GLProgram* program = build(vertex, kPlainFragment);
    const GLuint name = program->getProgramName();
    // Uncached location lookup, used both for the setter and for reading a value back.
    auto at = [&](const char* uniform) { return program->getUniformLocation(uniform); };

    struct Case {
        const char* name;
        const char* glCall;
        const char* uniform;
        std::function<void(GLint, int)> set; // the second argument picks one of two values
        const char* readBack;                // the uniform (or array element) read back
        std::vector<float> second;           // what GL holds there after the second value
    };
    // Each pair of values differs in a single element, sometimes the last and sometimes the first.
    // A change anywhere in the array must therefore cause an upload.
    const float m4a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float m4b[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};
    const float m3a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float m3b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const float pairs[2][2] = {{0.5f, 1.5f}, {0.5f, 2.5f}};
    const float vec3s[2][6] = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 7}};
    const float vec4s[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {0, 2, 3, 4, 5, 6, 7, 8}};
    // The int case sets 3 + v, so the second value is 4. The vec4 array reads back u_v4s, meaning
    // element 0, whose first component changed to 0.
    const Case cases[] = {
        {"int", "glUniform1i", "u_i", [&](GLint l, int v) { program->setUniform1i(l, 3 + v); }, "u_i", {4}},
        {"float",
         "glUniform1f",
         "u_f",
         [&](GLint l, int v) { program->setUniform1f(l, 0.25f * v); },
         "u_f",
         {0.25f}},
        {"vec2",
         "glUniform2f",
         "u_v2",
         [&](GLint l, int v) { program->setUniform2f(l, 1, 2.0f + v); },
         "u_v2",
         {1, 3}},
        {"vec3",
         "glUniform3f",
         "u_v3",
         [&](GLint l, int v) { program->setUniform3f(l, 1, 2, 3.0f + v); },
         "u_v3",
         {1, 2, 4}},
        {"vec4",
         "glUniform4f",
         "u_v4",
         [&](GLint l, int v) { program->setUniform4f(l, 1.0f + v, 2, 3, 4); },
         "u_v4",
         {2, 2, 3, 4}},
        {"float array",
         "glUniform1fv",
         "u_floats",
         [&](GLint l, int v) { program->setUniform1fv(l, pairs[v], 2); },
         "u_floats[1]",
         {2.5f}},
        {"vec3 array",
         "glUniform3fv",
         "u_v3s",
         [&](GLint l, int v) { program->setUniform3fv(l, vec3s[v], 2); },
         "u_v3s[1]",
         {4, 5, 7}},
        {"vec4 array",
         "glUniform4fv",
         "u_v4s",
         [&](GLint l, int v) { program->setUniform4fv(l, vec4s[v], 2); },
         "u_v4s",
         {0, 2, 3, 4}},
        {"mat3",
         "glUniformMatrix3fv",
         "u_m3",
         [&](GLint l, int v) { program->setUniformMatrix3fv(l, v ? m3b : m3a, 1); },
         "u_m3",
         {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"mat4",
         "glUniformMatrix4fv",
         "u_m4",
         [&](GLint l, int v) { program->setUniformMatrix4fv(l, v ? m4b : m4a, 1); },
         "u_m4",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLint location = at(c.uniform);
        ASSERT_GE(location, 0);
        GLCallLog log;
        c.set(location, 0);
        c.set(location, 0);
        EXPECT_EQ(log.count(c.glCall), 1);
        c.set(location, 1);
        c.set(location, 1);
        EXPECT_EQ(log.count(c.glCall), 2);
        c.set(location, 0);
        EXPECT_EQ(log.count(c.glCall), 3);
        c.set(location, 1);
        EXPECT_EQ(log.count(c.glCall), 4);
        // The four calls counted are the only GL calls made for the case.
        EXPECT_EQ(log.calls().size(), 4u);

        // The value that was sent last is what GL holds.
        std::vector<float> held(16, -1.0f);
        // An int uniform must be read with glGetUniformiv; glGetUniformfv is used for every float
        // type.
        if (c.uniform == std::string("u_i")) {
            GLint value = 0;
            glGetUniformiv(name, at(c.readBack), &value);
            held[0] = static_cast<float>(value);
        } else {
            glGetUniformfv(name, at(c.readBack), held.data());
        }
        held.resize(c.second.size());
        EXPECT_EQ(held, c.second);
    }

    // A negative location sends nothing and remembers nothing.
    GLCallLog log;
    program->setUniform4f(-1, 1, 2, 3, 4);
    program->setUniformMatrix4fv(-1, m4a, 1);
    EXPECT_TRUE(log.calls().empty());
    const float bytes[4] = {1, 2, 3, 4};
    // Returns false on both calls for a negative location, so nothing was remembered by the first
    // call.
    EXPECT_FALSE(program->cacheUniformValue(-1, bytes, sizeof(bytes)));
    EXPECT_FALSE(program->cacheUniformValue(-1, bytes, sizeof(bytes)));
    // A negative count or no values sends nothing and reads nothing.
    program->setUniform4fv(at("u_v4s"), bytes, -1);
    program->setUniformMatrix4fv(at("u_m4"), nullptr, 1);
    EXPECT_TRUE(log.calls().empty());
}

// The remembered bytes for a location grow to fit the longest upload. A shorter value is then
// compared with the start of the stored copy.
TEST_F(GLProgramTest, LongerArrayValueGrowsTheRememberedBytes) {
    GLProgram* program = build("attribute vec4 a_position;\nuniform vec4 u_v4s[2];\n"
                               "void main() { gl_Position = a_position + u_v4s[0] + u_v4s[1]; }\n",
                               kPlainFragment);
    const GLint location = program->getUniformLocation("u_v4s");
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GLCallLog log;
    // First upload for the location: it is sent, and 16 bytes are remembered.
    program->setUniform4fv(location, two, 1);
    // Two vectors after one: the remembered copy is shorter, so it is sent.
    program->setUniform4fv(location, two, 2);
    // Same 32 bytes as just remembered, so skipped.
    program->setUniform4fv(location, two, 2);
    // The first vector alone matches the start of the grown copy.
    program->setUniform4fv(location, two, 1);
    // log.count with an argument list only counts calls whose leading arguments match, here the
    // location and the vector count.
    EXPECT_EQ(log.count("glUniform4fv", {location, 1}), 1);
    EXPECT_EQ(log.count("glUniform4fv", {location, 2}), 1);
    EXPECT_EQ(log.calls().size(), 2u);
    float second[4] = {};
    glGetUniformfv(program->getProgramName(), program->getUniformLocation("u_v4s[1]"), second);
    // The last component of the second vector is the 8th float of the two-vector upload, so that
    // upload reached GL.
    EXPECT_EQ(second[3], 8.0f);
}

// Vertex stage that uses every matrix, time and random built-in, but no sampler.
const char* const kAllBuiltinsVertex =
    "attribute vec4 a_position;\n"
    "void main() {\n"
    "    gl_Position = LK_PMatrix * LK_MVMatrix * a_position + LK_MVPMatrix * a_position\n"
    "        + vec4(LK_NormalMatrix * a_position.xyz, 0.0) + LK_Time + LK_SinTime + LK_CosTime + "
    "LK_Random01;\n"
    "}\n";

// Reads up to 16 floats of a uniform, found by its uncached location, and keeps the first count
// values.
std::vector<float> uniformValues(GLProgram* program, const char* name, size_t count) {
    std::vector<float> values(16, 0.0f);
    glGetUniformfv(program->getProgramName(), program->getUniformLocation(name), values.data());
    values.resize(count);
    return values;
}

// The projection comes from the director's projection stack. The model-view comes from the
// argument or, when there is none, from the top of the director's model-view stack.
TEST_F(GLProgramTest, BuiltinMatricesComeFromTheDirectorAndTheModelView) {
    GLProgram* program = build(kAllBuiltinsVertex, kPlainFragment);
    EXPECT_EQ(program->getUseFlags(), GLProgram::USES_TIME | GLProgram::USES_NORMAL_MATRIX |
                                          GLProgram::USES_MVP_MATRIX | GLProgram::USES_MV_MATRIX |
                                          GLProgram::USES_P_MATRIX | GLProgram::USES_RANDOM);

    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 64, 0, 32, -1, 1, &projection);
    _director->loadMatrix(lark::MatrixStackKind::MATRIX_STACK_PROJECTION, projection);
    // A quarter turn with scale (2, 4, 1) and a translation: the normal
    // matrix is the inverse transpose of the upper 3 x 3 block, without the
    // translation.
    const Mat4 modelView(0, -4, 0, 5, //
                         2, 0, 0, 6,  //
                         0, 0, 1, 7,  //
                         0, 0, 0, 1);
    program->setBuiltinUniforms(modelView);

    const std::vector<float> p(projection.m, projection.m + 16);
    const std::vector<float> mv(modelView.m, modelView.m + 16);
    // LK_MVPMatrix is projection times model-view, in that order.
    const Mat4 product = projection * modelView;
    EXPECT_EQ(uniformValues(program, "LK_PMatrix", 16), p);
    EXPECT_EQ(uniformValues(program, "LK_MVMatrix", 16), mv);
    EXPECT_EQ(uniformValues(program, "LK_MVPMatrix", 16), std::vector<float>(product.m, product.m + 16));
    EXPECT_EQ(uniformValues(program, "LK_NormalMatrix", 9),
              (std::vector<float>{0, 0.5f, 0, -0.25f, 0, 0, 0, 0, 1}));

    // Without an argument the top of the director's model-view stack is used.
    Mat4 top;
    // A pure translation has an identity upper block, so the normal matrix becomes identity.
    Mat4::createTranslation(3, 2, 1, &top);
    _director->loadMatrix(lark::MatrixStackKind::MATRIX_STACK_MODELVIEW, top);
    program->setBuiltinUniforms();
    EXPECT_EQ(uniformValues(program, "LK_MVMatrix", 16), std::vector<float>(top.m, top.m + 16));
    EXPECT_EQ(uniformValues(program, "LK_NormalMatrix", 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Unchanged matrices and time are not sent again; the random values are.
    GLCallLog log;
    // No frame was drawn since the last call and the matrices are unchanged. Only LK_Random01 is
    // sent, so the single glUniform4f is the random vector and the time vectors were skipped.
    program->setBuiltinUniforms();
    EXPECT_EQ(log.count("glUniformMatrix4fv"), 0);
    EXPECT_EQ(log.count("glUniformMatrix3fv"), 0);
    EXPECT_EQ(log.count("glUniform4f"), 1);
    EXPECT_EQ(log.count("glUniform4f", {program->getUniformLocation("LK_Random01")}), 1);
}

// Time is total frames times the animation interval: 90 frames at 1/30 gives 3.0. The last case
// draws no new frames, so only the changed interval moves t from 1.5 to 3.0.
TEST_F(GLProgramTest, TimeFollowsTheFrameCountAndInterval) {
    GLProgram* program = build(kAllBuiltinsVertex, kPlainFragment);
    struct Case {
        double interval;
        uint32_t frames;
        float t;
    };
    const Case cases[] = {
        {1.0 / 60.0, 0, 0.0f},
        {1.0 / 60.0, 60, 1.0f},
        {1.0 / 60.0, 90, 1.5f},
        {1.0 / 30.0, 90, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.interval);
        _director->setAnimationInterval(c.interval);
        while (_director->getTotalFrames() < c.frames) {
            _director->drawFrame();
        }
        ASSERT_EQ(_director->getTotalFrames(), c.frames);
        program->setBuiltinUniforms(Mat4::IDENTITY);
        const float t = c.t;
        // LK_Time is (t/10, t, 2t, 4t); LK_SinTime and LK_CosTime are (t/8, t/4, t/2, sin or cos
        // of t). For t = 1.5, LK_Time is (0.15, 1.5, 3, 6).
        EXPECT_EQ(uniformValues(program, "LK_Time", 4), (std::vector<float>{t / 10, t, 2 * t, 4 * t}));
        EXPECT_EQ(uniformValues(program, "LK_SinTime", 4),
                  (std::vector<float>{t / 8, t / 4, t / 2, sinf(t)}));
        EXPECT_EQ(uniformValues(program, "LK_CosTime", 4),
                  (std::vector<float>{t / 8, t / 4, t / 2, cosf(t)}));
    }
}

TEST_F(GLProgramTest, RandomValuesAreDrawnOnlyByProgramsThatUseThem) {
    GLProgram* withRandom = build(kAllBuiltinsVertex, kPlainFragment);
    GLProgram* withoutRandom = build("attribute vec4 a_position;\n"
                                     "void main() { gl_Position = LK_MVPMatrix * a_position + LK_Time; }\n",
                                     kPlainFragment);
    EXPECT_EQ(withoutRandom->getUseFlags(), GLProgram::USES_MVP_MATRIX | GLProgram::USES_TIME);

    // Reproduces the four draws, scaled as GLProgram is expected to scale them, that LK_Random01
    // should receive after seeding with 1234.
    srand(1234);
    std::vector<float> expected;
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<float>(rand()) * 4.656613e-10f);
    }
    // The fifth draw in the seeded sequence. It is still next only if no other program consumed a
    // draw.
    const int fifth = rand();

    // Reseeds so the programs' draws start from the same point as the expected values.
    srand(1234);
    // Each program is made current before its built-ins are set, since glUniform writes to the
    // current program.
    withRandom->use();
    withRandom->setBuiltinUniforms(Mat4::IDENTITY);
    withoutRandom->use();
    withoutRandom->setBuiltinUniforms(Mat4::IDENTITY);
    EXPECT_EQ(uniformValues(withRandom, "LK_Random01", 4), expected);
    for (float value : expected) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    // The program without "LK_Random01" drew nothing.
    EXPECT_EQ(rand(), fifth);
}

} // namespace
