/*
 * Exercises GLProgramState, which holds one program's attribute and uniform bindings, against a GL
 * fixture whose GLCallLog records each GL call by name with its integer arguments. States come
 * from getOrCreateForProgramKey or getOrCreateForProgram, and the tests check that these share one
 * state per program and how reference counts move, including after the state and program caches
 * are destroyed. Applying a state is checked call by call: glUseProgram, the built-in matrix,
 * attribute arrays and pointers, then user uniforms, with repeat applies resending only the
 * attribute pointer and changed values. Callbacks stand in for values, and callbacks that try to
 * change bindings during apply are refused.
 */
#include "rendering/GLProgramState.h"

#include "rendering/GLFixture.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "support/GLCallLog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::GLProgram;
using lark::GLProgramCache;
using lark::GLProgramState;
using lark::GLProgramStateCache;
using lark::Mat4;
using lark::Vec4;
using lark::test::GLCall;
using lark::test::GLCallLog;

class GLProgramStateTest : public lark::test::GLFixture {
protected:
    // The program built by programWithEveryKind is released here, before the fixture's own
    // teardown runs.
    void TearDown() override {
        lark::safeRelease(_program);
        GLFixture::TearDown();
    }

    /// A program with a user uniform of every kind a binding can hold.
    GLProgram* programWithEveryKind() {
        // Every uniform feeds gl_Position or gl_FragColor, so the linker keeps it active and it
        // gets a real location; u_flag is a bool, a type the binding table has no setter for.
        const char* vertex =
            "attribute vec4 a_position;\n"
            "attribute vec4 a_color;\n"
            "uniform mat4 u_matrix;\n"
            "uniform vec2 u_offset;\n"
            "uniform vec3 u_shift;\n"
            "uniform int u_count;\n"
            "uniform bool u_flag;\n"
            "varying lowp vec4 v_color;\n"
            "void main() {\n"
            "    gl_Position = LK_MVPMatrix * u_matrix * a_position\n"
            "        + vec4(u_offset, u_shift.x + float(u_count) + (u_flag ? 1.0 : 0.0), 0.0);\n"
            "    v_color = a_color;\n"
            "}\n";
        const char* fragment = "varying lowp vec4 v_color;\n"
                               "uniform lowp vec4 u_color;\n"
                               "uniform float u_scale;\n"
                               "uniform sampler2D u_picture;\n"
                               "void main() { gl_FragColor = v_color * u_color * u_scale"
                               " * texture2D(u_picture, v_color.xy); }\n";
        // The program is kept in _program only so TearDown can release it; the returned pointer is
        // not retained again.
        _program = new GLProgram();
        EXPECT_TRUE(_program->initWithSources(vertex, fragment));
        EXPECT_TRUE(_program->linkProgram());
        // Built-in uniform locations are resolved after linking, because uniform locations only
        // exist in a linked program.
        _program->resolveBuiltinUniforms();
        return _program;
    }

    GLProgram* _program = nullptr;
};

GLint locationOf(GLProgram* program, const char* name) {
    return program->getUniformLocation(name);
}

/// The position of the first call that matches, or -1.
long indexOf(const std::vector<GLCall>& calls, const std::string& name,
             const std::vector<long long>& args = {}) {
    // A call matches when its name is equal and its leading arguments equal args; an empty args
    // matches any call of that name, and {0} matches glVertexAttribPointer(0, 2, GL_FLOAT, ...).
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == name && std::equal(args.begin(), args.end(), calls[i].args.begin())) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

TEST_F(GLProgramStateTest, OneSharedStatePerProgram) {
    GLProgramState* sprite = GLProgramState::getOrCreateForProgramKey("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(sprite, nullptr);
    GLProgram* program = GLProgramCache::getInstance()->getProgram("ShaderPositionTextureColor_noMVP");
    EXPECT_EQ(sprite->getGLProgram(), program);
    // The state cache holds the state's only reference; the program's count of 2 is the program
    // cache's reference plus the state's.
    EXPECT_EQ(sprite->getReferenceCount(), 1u);
    EXPECT_EQ(program->getReferenceCount(), 2u);

    // Two holders of the same key share one state: the cache's reference
    // plus one per holder.
    GLProgramState* first = GLProgramState::getOrCreateForProgramKey("ShaderPositionTextureColor_noMVP");
    first->retain();
    GLProgramState* second = GLProgramState::getOrCreateForProgram(program);
    second->retain();
    EXPECT_EQ(first, sprite);
    EXPECT_EQ(second, sprite);
    // 3 is the cache's reference plus the retains by first and second, so both lookups returned
    // the same object.
    EXPECT_EQ(sprite->getReferenceCount(), 3u);
    EXPECT_EQ(GLProgramStateCache::getInstance()->getOrCreate(program), sprite);

    GLProgramState* batch = GLProgramState::getOrCreateForProgramKey("ShaderPositionTextureColor");
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(batch, sprite);

    // A key the program cache does not know, or a null program, yields no state rather than an
    // empty one.
    EXPECT_EQ(GLProgramState::getOrCreateForProgramKey("ShaderSprite"), nullptr);
    EXPECT_EQ(GLProgramState::getOrCreateForProgram(nullptr), nullptr);
    // The count drops back to 2: the cache plus first.
    second->release();

    // The caches go; the held state and its program stay usable.
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    // With both caches gone, first's retain keeps the state alive at 1, and the state's own
    // reference keeps the program alive at 1.
    EXPECT_EQ(sprite->getReferenceCount(), 1u);
    EXPECT_EQ(program->getReferenceCount(), 1u);
    {
        GLCallLog log;
        // The orphaned state still makes its program current and uploads the MVP matrix exactly
        // once.
        sprite->apply(Mat4::IDENTITY);
        EXPECT_EQ(log.count("glUseProgram", {program->getProgramName()}), 1);
        EXPECT_EQ(log.count("glUniformMatrix4fv"), 1);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A new cache starts empty: a fresh state for a freshly built program.
    GLProgramState* again = GLProgramState::getOrCreateForProgramKey("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(again, nullptr);
    // The rebuilt cache compiles a new program for the same key, so the new state is a different
    // object from the one still held.
    EXPECT_NE(again->getGLProgram(), program);
    // This drops the last reference to the old state.
    first->release();
}

TEST_F(GLProgramStateTest, StartsWithZeroValuesForEveryUserUniform) {
    struct Case {
        const char* key;
        std::vector<std::string> uniforms;
        std::vector<std::string> absent;
    };
    // Each case lists the names that must have a binding, with their count equal to the program's
    // user uniforms, and names that must not: built-ins such as LK_MVPMatrix, array element names,
    // and attribute names.
    const Case cases[] = {
        {"ShaderLabelOutline", {"u_effectColor", "u_textColor"}, {"u_color", "LK_MVPMatrix"}},
        {"Shader3DSkinPositionTexture", {"u_color", "u_matrixPalette"}, {"u_matrixPalette[0]"}},
        {"ShaderPosition_uColor", {"u_color", "u_pointSize"}, {"aVertex"}},
        {"ShaderPositionTextureColorAlphaTest", {}, {"LK_alpha_value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GLProgramState* state = GLProgramState::getOrCreateForProgramKey(c.key);
        ASSERT_NE(state, nullptr);
        GLProgram* program = state->getGLProgram();
        EXPECT_EQ(program->getUserUniforms().size(), c.uniforms.size());
        for (const std::string& name : c.uniforms) {
            SCOPED_TRACE(name);
            lark::UniformBinding* binding = state->findUniformBinding(name);
            ASSERT_NE(binding, nullptr);
            EXPECT_EQ(binding->getUniform(), program->findUniform(name));
            EXPECT_EQ(binding->getProgram(), program);
            EXPECT_FALSE(binding->usesCallback());
            // 64 bytes is the size of the largest value a binding holds, a 4x4 float matrix (16
            // floats of 4 bytes), so every kind is checked as all zero.
            const unsigned char zero[64] = {};
            EXPECT_EQ(memcmp(binding->valueBytes(), zero, sizeof(zero)), 0);
        }
        for (const std::string& name : c.absent) {
            EXPECT_EQ(state->findUniformBinding(name), nullptr) << name;
        }
        // A name the program does not have changes nothing.
        state->setUniformVec4("u_missing", Vec4(1, 2, 3, 4));
        state->setUniformCallback("u_missing", [](GLProgram*, lark::Uniform*) { FAIL(); });
    }

    // Applying a fresh state sends those zero values once.
    GLProgramState* label = GLProgramState::getOrCreateForProgramKey("ShaderLabelOutline");
    GLProgram* program = label->getGLProgram();
    GLCallLog log;
    label->apply(Mat4::IDENTITY);
    // A fresh state uploads its zero values once, since nothing has yet been sent to those
    // locations.
    EXPECT_EQ(log.count("glUniform4f", {locationOf(program, "u_effectColor")}), 1);
    EXPECT_EQ(log.count("glUniform4f", {locationOf(program, "u_textColor")}), 1);
    log.clear();
    label->apply(Mat4::IDENTITY);
    // Nothing changed since the last apply, so no value is sent again.
    EXPECT_EQ(log.count("glUniform4f"), 0);
}

TEST_F(GLProgramStateTest, DisabledAttributesTouchNoArrays) {
    GLProgramState* state = GLProgramState::getOrCreateForProgramKey("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(state, nullptr);
    // No attribute pointer or callback has been set, so no attribute bit is set.
    EXPECT_EQ(state->getVertexAttribsFlags(), 0u);
    // Arrays 0, 1 and 2 are left enabled in the state cache as by an earlier draw; with no
    // attribute bits, applying must neither enable nor disable any of them.
    lark::GLStateCache::enableVertexAttribArrays(0b111);
    // Another program is current, as after some other draw.
    lark::GLStateCache::useProgram(0);
    GLCallLog log;
    state->apply(Mat4::IDENTITY);
    state->applyAttributes(true);
    EXPECT_EQ(log.count("glEnableVertexAttribArray"), 0);
    EXPECT_EQ(log.count("glDisableVertexAttribArray"), 0);
    EXPECT_EQ(log.count("glVertexAttribPointer"), 0);
    EXPECT_EQ(log.count("glUseProgram"), 1);
}

TEST_F(GLProgramStateTest, AppliesProgramBuiltinsAttributesThenUniforms) {
    GLProgram* program = programWithEveryKind();
    GLProgramState* state = GLProgramState::getOrCreateForProgram(program);
    ASSERT_NE(state, nullptr);
    GLuint picture = 0;
    glGenTextures(1, &picture);

    const float positions[8] = {};
    state->setVertexAttribPointer("a_position", 2, GL_FLOAT, GL_FALSE, 0, positions);
    // a_position is at attribute location 0, so setting its pointer sets bit 0.
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u << 0);

    Mat4 matrix;
    Mat4::createTranslation(1, 2, 3, &matrix);
    state->setUniformMat4("u_matrix", matrix);
    state->setUniformVec2("u_offset", lark::Vec2(0.5f, 0.25f));
    state->setUniformVec3("u_shift", lark::Vec3(1, 2, 3));
    state->setUniformInt("u_count", 7);
    state->setUniformVec4("u_color", Vec4(0.25f, 0.5f, 0.75f, 1));
    state->setUniformFloat("u_scale", 2);
    state->setUniformTexture("u_picture", 2, picture);

    // Another program is current, as after some other draw.
    lark::GLStateCache::useProgram(0);
    GLCallLog log;
    // A scale by 2 in x and y, so the MVP upload is not just the identity.
    const Mat4 modelView(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    state->apply(modelView);
    // The calls are copied now so indices stay fixed while log.count is used later.
    const std::vector<GLCall> calls = log.calls();

    const long use = indexOf(calls, "glUseProgram", {program->getProgramName()});
    const long builtin = indexOf(calls, "glUniformMatrix4fv",
                                 {program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX)});
    const long enable = indexOf(calls, "glEnableVertexAttribArray", {0});
    const long pointer = indexOf(calls, "glVertexAttribPointer", {0, 2, GL_FLOAT, GL_FALSE, 0});
    ASSERT_GE(use, 0);
    EXPECT_LT(use, builtin);
    EXPECT_LT(builtin, enable);
    // The required order is: use the program, upload the built-in matrix, enable attribute arrays,
    // then set the attribute pointers.
    EXPECT_LT(enable, pointer);

    // Each user uniform goes out through the setter of its type, after the
    // attributes.
    struct Sent {
        const char* uniform;
        const char* call;
        std::vector<float> held;
    };
    const Sent sent[] = {
        {"u_matrix", "glUniformMatrix4fv", std::vector<float>(matrix.m, matrix.m + 16)},
        {"u_offset", "glUniform2f", {0.5f, 0.25f}},
        {"u_shift", "glUniform3f", {1, 2, 3}},
        {"u_count", "glUniform1i", {7}},
        {"u_color", "glUniform4f", {0.25f, 0.5f, 0.75f, 1}},
        {"u_scale", "glUniform1f", {2}},
        {"u_picture", "glUniform1i", {2}},
    };
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.uniform);
        const GLint location = locationOf(program, s.uniform);
        EXPECT_EQ(log.count(s.call, {location}), 1);
        EXPECT_GT(indexOf(calls, s.call, {location}), pointer);
        // Slots start at -1 so an unwritten slot shows up; the vector is cut to the expected
        // length before comparing.
        std::vector<float> held(16, -1.0f);
        // Ints and samplers are both sent with glUniform1i, so they are read back as integers.
        if (std::string(s.call) == "glUniform1i") {
            GLint value = -1;
            glGetUniformiv(program->getProgramName(), location, &value);
            held[0] = static_cast<float>(value);
        } else {
            glGetUniformfv(program->getProgramName(), location, held.data());
        }
        held.resize(s.held.size());
        EXPECT_EQ(held, s.held);
    }
    // The texture is bound on its unit through the state cache.
    EXPECT_GT(indexOf(calls, "glActiveTexture", {GL_TEXTURE2}), pointer);
    EXPECT_EQ(log.count("glBindTexture", {GL_TEXTURE_2D, picture}), 1);
    // A uniform type outside the binding table (bool) sends nothing.
    EXPECT_EQ(log.count("glUniform1i", {locationOf(program, "u_flag")}), 0);

    // The same draw again: only the attribute pointer is set anew.
    log.clear();
    state->apply(modelView);
    // The program is still current and no uniform changed, so only the client-side pointer is set
    // again.
    EXPECT_EQ(log.names(), std::vector<std::string>{"glVertexAttribPointer"});

    // The program part alone, and attributes without enabling arrays.
    log.clear();
    state->setUniformFloat("u_scale", 3);
    state->applyProgram(Mat4::IDENTITY);
    // applyProgram sends the built-in matrix but not the changed u_scale, which waits for
    // applyUniforms.
    EXPECT_EQ(log.names(), std::vector<std::string>{"glUniformMatrix4fv"});
    log.clear();
    // Disabling all arrays is itself logged, so the log is cleared again after it.
    lark::GLStateCache::enableVertexAttribArrays(0);
    log.clear();
    // With false, the pointer is set but no array is enabled, even though all were just disabled.
    state->applyAttributes(false);
    EXPECT_EQ(log.names(), std::vector<std::string>{"glVertexAttribPointer"});
    log.clear();
    state->applyUniforms();
    // Only u_scale changed, from 2 to 3, so it alone is sent.
    EXPECT_EQ(log.names(), std::vector<std::string>{"glUniform1f"});

    lark::GLStateCache::deleteTexture(picture);
}

TEST_F(GLProgramStateTest, CallbacksStandInForValues) {
    GLProgram* program = programWithEveryKind();
    GLProgramState* state = GLProgramState::getOrCreateForProgram(program);
    const GLint color = locationOf(program, "u_color");

    std::vector<std::pair<GLProgram*, lark::Uniform*>> uniformCalls;
    state->setUniformCallback("u_color", [&](GLProgram* p, lark::Uniform* u) {
        uniformCalls.push_back({p, u});
    });
    // A second callback replaces the first.
    int replaced = 0;
    state->setUniformCallback("u_color", [&](GLProgram* p, lark::Uniform* u) {
        uniformCalls.push_back({p, u});
        ++replaced;
    });
    std::vector<lark::ProgramAttribute*> attributeCalls;
    state->setVertexAttribCallback("a_color",
                                   [&](lark::ProgramAttribute* a) { attributeCalls.push_back(a); });
    // a_color is at attribute location 1, so a callback on it sets bit 1 just as a pointer would.
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u << 1);

    GLCallLog log;
    state->apply(Mat4::IDENTITY);
    ASSERT_EQ(uniformCalls.size(), 1u);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(uniformCalls[0].first, program);
    EXPECT_EQ(uniformCalls[0].second, program->findUniform("u_color"));
    // The callback replaces the upload: glUniform4f is never issued for u_color while a callback
    // is set.
    EXPECT_EQ(log.count("glUniform4f", {color}), 0);
    ASSERT_EQ(attributeCalls.size(), 1u);
    EXPECT_EQ(attributeCalls[0], program->findAttribute("a_color"));
    EXPECT_EQ(log.count("glEnableVertexAttribArray", {1}), 1);
    // An attribute callback still enables its array, but the pointer is left to the callback, so
    // no glVertexAttribPointer is issued.
    EXPECT_EQ(log.count("glVertexAttribPointer"), 0);

    // A value after the callback: the value is sent and the callback is gone.
    state->setUniformVec4("u_color", Vec4(1, 0, 1, 0));
    // Setting a value drops the callback, so the next apply sends the value and the callback does
    // not run.
    EXPECT_FALSE(state->findUniformBinding("u_color")->usesCallback());
    log.clear();
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(uniformCalls.size(), 1u);
    EXPECT_EQ(log.count("glUniform4f", {color}), 1);
    float held[4] = {};
    glGetUniformfv(program->getProgramName(), color, held);
    EXPECT_EQ(std::vector<float>(held, held + 4), (std::vector<float>{1, 0, 1, 0}));
}

} // namespace

namespace {

// A binding's callback runs while the bindings are walked: one that gives its
// own binding another callback (which would destroy the one running), or
// changes a value or an attribute (which may rebuild the maps the walk goes
// over), is refused with a line, and the walk goes on.
TEST_F(GLProgramStateTest, ACallbackChangesNoBindingWhileTheyAreApplied) {
    GLProgram* program = programWithEveryKind();
    GLProgramState* state = GLProgramState::getOrCreateForProgram(program);
    const std::function<void()> changes[] = {
        [state] { state->setUniformCallback("u_color", [](GLProgram*, lark::Uniform*) {}); },
        [state] { state->setUniformVec4("u_color", Vec4(1, 1, 1, 1)); },
        [state] { state->setVertexAttribCallback("a_color", [](lark::ProgramAttribute*) {}); },
    };
    // Each change runs from inside both a uniform callback and an attribute callback, so each kind
    // of change is tried during both walks.
    for (const std::function<void()>& change : changes) {
        int uniformCalls = 0;
        int attributeCalls = 0;
        // Both lambdas capture the counters and change by reference; they are replaced on the next
        // pass, before those locals go out of scope.
        state->setUniformCallback("u_color", [&](GLProgram*, lark::Uniform*) {
            ++uniformCalls;
            change();
        });
        state->setVertexAttribCallback("a_color", [&](lark::ProgramAttribute*) {
            ++attributeCalls;
            change();
        });
        state->apply(Mat4::IDENTITY);
        // Each callback ran once even though its change was refused, so the walk finished.
        EXPECT_EQ(uniformCalls, 1);
        EXPECT_EQ(attributeCalls, 1);
        // Both callbacks are still the ones set, and run again.
        state->apply(Mat4::IDENTITY);
        EXPECT_EQ(uniformCalls, 2);
        EXPECT_EQ(attributeCalls, 2);
        // The refused change left the callback in place rather than a value or another callback.
        EXPECT_TRUE(state->findUniformBinding("u_color")->usesCallback());
    }
}

} // namespace
