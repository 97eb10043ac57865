/*
 * Tests GLProgramCache inside a fresh GL context per test, which GLFixture supplies. They cover
 * lazy building on the first getProgram, bulk loading, teardown while a program is still held, the
 * light-count defines, and each program's use flags, uniforms and attributes. The last test draws
 * once with every built-in program and reads the pixels back. GLCallLog records GL calls so tests
 * can count links, deletes and attribute bindings. For each draw, a 2 x 2 texture and a quad or
 * point of interleaved Vertex records are built, and the builtin uniforms are set with a
 * half-scale model-view. The probes then compare against colours worked out by rgba, mul and
 * smooth, which repeat the shader arithmetic on the CPU.
 */
#include "rendering/GLProgramCache.h"

#include "rendering/GLFixture.h"
#include "rendering/GLProgram.h"
#include "support/GLCallLog.h"
#include "support/Pixels.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using lark::GLProgram;
using lark::GLProgramCache;
using lark::Mat4;
using lark::test::GLCallLog;
using lark::test::Rgba;

// GLFixture's teardown destroys this cache, so each test starts with no programs built.
class GLProgramCacheTest : public lark::test::GLFixture {};

// getInstance alone links nothing; each program is built only when its key is first asked for.
TEST_F(GLProgramCacheTest, BuildsEachProgramWhenFirstAskedForUntilDestroyed) {
    GLCallLog log;
    GLProgramCache* cache = GLProgramCache::getInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(GLProgramCache::getInstance(), cache);
    EXPECT_EQ(log.count("glLinkProgram"), 0);

    // Each built-in key, in an order unlike the table's, links its program
    // once; asking again returns the same program and links nothing.
    std::set<GLuint> names;
    for (int i = 0; i < GLProgramCache::TYPE_MAX; ++i) {
        // Stepping by 5 modulo TYPE_MAX visits every index exactly once, because 5 shares no
        // factor with 22. For example i = 0, 1, 2 give 3, 8, 13.
        const char* key = GLProgramCache::PROGRAM_KEYS[(i * 5 + 3) % GLProgramCache::TYPE_MAX];
        SCOPED_TRACE(key);
        log.clear();
        GLProgram* program = cache->getProgram(key);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(log.count("glLinkProgram"), 1);
        EXPECT_EQ(cache->getProgram(key), program);
        EXPECT_EQ(log.count("glLinkProgram"), 1);
        GLint linked = GL_FALSE;
        glGetProgramiv(program->getProgramName(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        names.insert(program->getProgramName());
        // Only the cache holds the program.
        EXPECT_EQ(program->getReferenceCount(), 1u);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(GLProgramCache::TYPE_MAX));
    log.clear();
    // Keys match exactly. "_NoMVP" differs from the real "_noMVP" only in case and finds nothing,
    // as does the empty key. Neither one creates a GL program.
    EXPECT_EQ(cache->getProgram("ShaderPositionTextureColor_NoMVP"), nullptr);
    EXPECT_EQ(cache->getProgram(""), nullptr);
    EXPECT_EQ(log.count("glCreateProgram"), 0);

    // Loading all at once keeps the stored programs and drops the new ones.
    GLProgram* sprite = cache->getProgram("ShaderPositionTextureColor_noMVP");
    log.clear();
    // The bulk load links a new program for every type and then deletes each new one, because
    // every key is already stored. The stored programs, sprite among them, stay in place with a
    // count of 1.
    cache->loadBuiltinPrograms();
    EXPECT_EQ(log.count("glLinkProgram"), GLProgramCache::TYPE_MAX);
    EXPECT_EQ(log.count("glDeleteProgram"), GLProgramCache::TYPE_MAX);
    EXPECT_EQ(log.count("glDeleteProgram", {sprite->getProgramName()}), 0);
    EXPECT_EQ(cache->getProgram("ShaderPositionTextureColor_noMVP"), sprite);
    EXPECT_EQ(sprite->getReferenceCount(), 1u);

    // A type outside the table builds nothing.
    auto* stray = new GLProgram();
    // An index of TYPE_MAX or -1 is out of range and leaves the program unlinked, with name 0.
    cache->loadBuiltinProgram(stray, GLProgramCache::TYPE_MAX);
    cache->loadBuiltinProgram(stray, -1);
    EXPECT_EQ(stray->getProgramName(), 0u);
    stray->release();

    // A program someone still holds outlives the cache.
    sprite->retain();
    log.clear();
    GLProgramCache::destroyInstance();
    EXPECT_EQ(log.count("glDeleteProgram"), GLProgramCache::TYPE_MAX - 1);
    EXPECT_EQ(log.count("glDeleteProgram", {sprite->getProgramName()}), 0);
    EXPECT_TRUE(glIsProgram(sprite->getProgramName()));
    sprite->release();

    // The next cache builds its programs anew, again one at a time.
    log.clear();
    // After destroyInstance, getInstance makes a new, empty cache.
    cache = GLProgramCache::getInstance();
    EXPECT_EQ(log.count("glLinkProgram"), 0);
    GLProgram* texture = cache->getProgram("ShaderPositionTexture");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(log.count("glLinkProgram"), 1);
    GLint linked = GL_FALSE;
    glGetProgramiv(texture->getProgramName(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
}

// Loading everything into an empty cache stores all 22, and asking for any
// of them afterwards builds nothing more.
TEST_F(GLProgramCacheTest, LoadingAllAtOnceLeavesNothingToBuildLater) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // The log starts after getInstance, so it counts only what the bulk load and the lookups do.
    GLCallLog log;
    cache->loadBuiltinPrograms();
    EXPECT_EQ(log.count("glLinkProgram"), GLProgramCache::TYPE_MAX);
    log.clear();
    for (const char* key : GLProgramCache::PROGRAM_KEYS) {
        EXPECT_NE(cache->getProgram(key), nullptr) << key;
    }
    EXPECT_EQ(log.count("glLinkProgram"), 0);
}

TEST_F(GLProgramCacheTest, LightCountsComeFromTheConfiguration) {
    // The string is compared byte for byte, newlines and spaces included. Each light kind gets its
    // own define with a count of 1.
    EXPECT_EQ(GLProgramCache::getInstance()->makeLightCountDefines(),
              "\n#define MAX_DIRECTIONAL_LIGHT_NUM 1 \n\n#define MAX_POINT_LIGHT_NUM 1 \n\n#define "
              "MAX_SPOT_LIGHT_NUM 1 \n");
}

// Every type is checked in table order. PROGRAM_KEYS[type] must equal the case's key, the use
// flags must match exactly, the user uniforms must match as an exact set, and the listed
// attributes must be present at least.
TEST_F(GLProgramCacheTest, ProgramsDeclareWhatTheirSourcesUse) {
    constexpr uint32_t MVP = GLProgram::USES_MVP_MATRIX;
    constexpr uint32_t P = GLProgram::USES_P_MATRIX;
    constexpr uint32_t LIT =
        GLProgram::USES_MV_MATRIX | GLProgram::USES_P_MATRIX | GLProgram::USES_NORMAL_MATRIX;
    const std::set<std::string> none;
    const std::set<std::string> lights = {
        "u_color",
        "u_AmbientLightSourceColor",
        "u_DirLightSourceColor",
        "u_DirLightSourceDirection",
        "u_PointLightSourceColor",
        "u_PointLightSourceRangeInverse",
        "u_PointLightSourcePosition",
        "u_SpotLightSourceColor",
        "u_SpotLightSourceDirection",
        "u_SpotLightSourceInnerAngleCos",
        "u_SpotLightSourceOuterAngleCos",
        "u_SpotLightSourceRangeInverse",
        "u_SpotLightSourcePosition",
    };
    std::set<std::string> skinnedLights = lights;
    skinnedLights.insert("u_matrixPalette");
    // ShaderPositionLengthTextureColor is listed with "a_texcoord" in lower case, and draw accepts
    // both spellings.
    const std::vector<std::string> textured = {"a_position", "a_color", "a_texCoord"};
    struct Case {
        const char* key;
        uint32_t useFlags;
        std::set<std::string> uniforms;
        std::vector<std::string> attributes; // at least these
    };
    const Case cases[] = {
        {"ShaderPositionTextureColor", MVP, none, textured},
        {"ShaderPositionTextureColor_noMVP", P, none, textured},
        {"ShaderPositionTextureColorAlphaTest", MVP, none, textured},
        {"ShaderPositionTextureColorAlphaTest_NoMV", P, none, textured},
        {"ShaderPositionColor", MVP, none, {"a_position", "a_color"}},
        {"ShaderPositionColorTexAsPointsize", MVP, none, textured},
        {"ShaderPositionColor_noMVP", P, none, {"a_position", "a_color"}},
        {"ShaderPositionTexture", MVP, none, {"a_position", "a_texCoord"}},
        {"ShaderPositionTexture_uColor", MVP, {"u_color"}, {"a_position", "a_texCoord"}},
        {"ShaderPositionTextureA8Color", MVP, none, textured},
        {"ShaderPosition_uColor", MVP, {"u_color", "u_pointSize"}, {"a_position"}},
        {"ShaderPositionLengthTextureColor", MVP, none, {"a_position", "a_color", "a_texcoord"}},
        {"ShaderLabelDFNormal", MVP, {"u_textColor"}, textured},
        {"ShaderLabelDFGlow", MVP, {"u_effectColor", "u_textColor"}, textured},
        {"ShaderLabelNormal", MVP, {"u_textColor"}, textured},
        {"ShaderLabelOutline", MVP, {"u_effectColor", "u_textColor"}, textured},
        {"Shader3DPosition", MVP, {"u_color"}, {"a_position"}},
        {"Shader3DPositionTexture", MVP, {"u_color"}, {"a_position", "a_texCoord"}},
        {"Shader3DSkinPositionTexture",
         MVP,
         {"u_color", "u_matrixPalette"},
         {"a_position", "a_texCoord", "a_blendWeight", "a_blendIndex"}},
        {"Shader3DPositionNormal", LIT, lights, {"a_position", "a_normal"}},
        {"Shader3DPositionNormalTexture", LIT, lights, {"a_position", "a_normal", "a_texCoord"}},
        {"Shader3DSkinPositionNormalTexture",
         LIT,
         skinnedLights,
         {"a_position", "a_normal", "a_texCoord", "a_blendWeight", "a_blendIndex"}},
    };
    // One case per type, so adding a built-in program without a case fails here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(GLProgramCache::TYPE_MAX));

    GLCallLog log;
    GLProgramCache* cache = GLProgramCache::getInstance();
    for (size_t type = 0; type < std::size(cases); ++type) {
        const Case& c = cases[type];
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(GLProgramCache::PROGRAM_KEYS[type], c.key);
        GLProgram* program = cache->getProgram(c.key);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->getUseFlags(), c.useFlags);

        std::set<std::string> uniforms;
        for (const auto& entry : program->getUserUniforms()) {
            uniforms.insert(entry.first);
        }
        EXPECT_EQ(uniforms, c.uniforms);

        for (const std::string& name : c.attributes) {
            EXPECT_NE(program->findAttribute(name), nullptr) << name;
        }
        // Standard names sit at their fixed locations in every program.
        const std::pair<const char*, GLint> standard[] = {
            {"a_position", 0},  {"a_color", 1},     {"a_texCoord", 2}, {"a_texCoord1", 3},
            {"a_texCoord2", 4}, {"a_texCoord3", 5}, {"a_normal", 6}};
        // Only the standard names a program actually declares are checked against their fixed
        // slots.
        for (const auto& [name, location] : standard) {
            if (const lark::ProgramAttribute* attribute = program->findAttribute(name)) {
                EXPECT_EQ(attribute->location, location) << name;
            }
        }
    }

    // The skinning palette holds three rows for each of 60 joints.
    EXPECT_EQ(cache->getProgram("Shader3DSkinPositionTexture")->findUniform("u_matrixPalette")->size, 180);
    // The plain-colour program also binds "aVertex" to the position slot.
    const GLuint uColor = cache->getProgram("ShaderPosition_uColor")->getProgramName();
    int aVertexBindings = 0;
    // The log has run since before the loop, so it covers every program's bindings. Exactly one
    // binds "aVertex", and it binds it to location 0 of the plain-colour program.
    for (const auto& call : log.calls()) {
        if (call.name == "glBindAttribLocation" && call.text == "aVertex") {
            ++aVertexBindings;
            EXPECT_EQ(call.args, (std::vector<long long>{uColor, 0}));
        }
    }
    EXPECT_EQ(aVertexBindings, 1);
    // "LK_alpha_value" is found only through the uncached lookup.
    GLProgram* alphaTest = cache->getProgram("ShaderPositionTextureColorAlphaTest_NoMV");
    // findUniform returns null for this name, while GL still reports a location of at least 0.
    EXPECT_EQ(alphaTest->findUniform("LK_alpha_value"), nullptr);
    EXPECT_GE(alphaTest->getUniformLocation("LK_alpha_value"), 0);
}

// ---------------------------------------------------------------------------
// Each built-in program draws once and its output is read back.

struct Vertex {
    // Interleaved layout with stride sizeof(Vertex). The colour bytes are fed normalised, so 255
    // reads as 1.0 in the shader.
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

struct Probe {
    int x;
    int y;
    Rgba expected;
};

// Matches GLFixture::kSize, the side of the framebuffer that is read back.
constexpr int kS = 64;
const Rgba kClear{10, 20, 30, 40};

// Clamps to [0, 1], then rounds to the nearest byte. For example 0.5 gives lround(127.5) = 128.
uint8_t channel(float value) {
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}
Rgba rgba(float r, float g, float b, float a) {
    return {channel(r), channel(g), channel(b), channel(a)};
}
float unit(uint8_t value) {
    return value / 255.0f;
}
// Channel-wise product. For example, the tint's g of 128 times green's g of 255 gives 128 / 255 *
// 1, back to 128.
Rgba mul(const Rgba& x, const Rgba& y) {
    return rgba(unit(x.r) * unit(y.r), unit(x.g) * unit(y.g), unit(x.b) * unit(y.b), unit(x.a) * unit(y.a));
}
// The same curve as GLSL smoothstep. With edges 0.46 and 0.54, x = 0.5 gives t = 0.5 and a result
// of 0.5.
float smooth(float edge0, float edge1, float x) {
    const float t = std::fmin(std::fmax((x - edge0) / (edge1 - edge0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

using Quad = std::array<Rgba, 4>; // bottom left, bottom right, top left, top right

/// The quad drawn through the model-view (scaled by one half): its four
/// quarters, and the clear colour around it.
std::vector<Probe> halfQuad(const Quad& q) {
    // At half scale the quad covers pixels 16 to 48 on each axis. The quarter centres are near 24
    // and 40, and (4, 4) and (59, 59) lie outside it.
    return {{24, 24, q[0]}, {40, 24, q[1]}, {24, 40, q[2]}, {40, 40, q[3]}, {4, 4, kClear}, {59, 59, kClear}};
}
/// The quad drawn with the projection only: it fills the frame.
std::vector<Probe> fullQuad(const Quad& q) {
    // The quad fills the frame, so even the frame's corners read the nearest quarter.
    return {{16, 16, q[0]}, {48, 16, q[1]}, {16, 48, q[2]}, {48, 48, q[3]}, {4, 4, q[0]}, {59, 59, q[3]}};
}
/// The half quad moved right by the skinning joint (x from 24 to 56).
std::vector<Probe> skinnedQuad(const Quad& q) {
    // The joint adds 0.5 to x and the model-view then halves it. So x = -1 goes to (-1 + 0.5) *
    // 0.5 = -0.25 and x = 1 to 0.75, which are pixels 24 and 56. The probes at 20 and 60 fall
    // outside.
    return {{32, 24, q[0]}, {48, 24, q[1]},   {32, 40, q[2]},
            {48, 40, q[3]}, {20, 32, kClear}, {60, 32, kClear}};
}
/// The picture turned upside down, as the 3D programs sample it.
Quad flipped(const Quad& q) {
    // Swaps the bottom pair with the top pair.
    return {q[2], q[3], q[0], q[1]};
}
Quad each(const Quad& q, const std::function<Rgba(const Rgba&)>& f) {
    return {f(q[0]), f(q[1]), f(q[2]), f(q[3])};
}
Quad all(const Rgba& c) {
    return {c, c, c, c};
}

struct DrawCase {
    const char* key;
    GLenum mode; // a quad as a triangle strip, or one point in the middle
    Rgba vertexColor;
    float texMin; // texture coordinates run from texMin to 1 across the quad
    Quad texels;  // the 2 x 2 picture: bottom left, bottom right, top left, top right
    std::function<void(GLProgram*)> uniforms;
    std::vector<Probe> probes;
};

// Uniforms are set by name through getUniformLocation, so the program must already be in use.
void setLights(GLProgram* p) {
    auto at = [p](const char* name) { return p->getUniformLocation(name); };
    auto vec3 = [&](const char* name, float x, float y, float z) {
        const float v[3] = {x, y, z};
        p->setUniform3fv(at(name), v, 1);
    };
    auto scalar = [&](const char* name, float x) { p->setUniform1fv(at(name), &x, 1); };
    p->setUniform4f(at("u_color"), 1, 1, 1, 1);
    p->setUniform3f(at("u_AmbientLightSourceColor"), 0.2f, 0.2f, 0.2f);
    // Head-on directional red, a point light in green straight ahead, a spot
    // light in blue there too whose range takes a quarter of it away. (The
    // fragment stage works in medium precision, so the lights stay near.)
    vec3("u_DirLightSourceColor", 0.5f, 0, 0);
    vec3("u_DirLightSourceDirection", 0, 0, -1);
    vec3("u_PointLightSourceColor", 0, 0.4f, 0);
    vec3("u_PointLightSourcePosition", 0, 0, 10);
    scalar("u_PointLightSourceRangeInverse", 0);
    vec3("u_SpotLightSourceColor", 0, 0, 0.4f);
    vec3("u_SpotLightSourcePosition", 0, 0, 10);
    vec3("u_SpotLightSourceDirection", 0, 0, -1);
    scalar("u_SpotLightSourceInnerAngleCos", 0.9f);
    scalar("u_SpotLightSourceOuterAngleCos", 0.8f);
    scalar("u_SpotLightSourceRangeInverse", 0.05f);
}
// Ambient 0.2 on each channel, plus 0.5 red, 0.4 green and 0.4 blue reduced by a quarter to 0.3.
// That gives (0.7, 0.6, 0.5).
const Rgba kLit = rgba(0.7f, 0.6f, 0.5f, 1.0f);

void setSkinningPalette(GLProgram* p) {
    // Joint 0 collapses everything; joint 1, the one the vertices name,
    // moves them right by one half.
    const float palette[6 * 4] = {0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, //
                                  1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0};
    // Six vec4 rows, three for each of joints 0 and 1.
    p->setUniform4fv(p->getUniformLocation("u_matrixPalette"), palette, 6);
}

// The texels are uploaded bottom row first, so texel 0 sits at texture coordinate (0, 0), the
// bottom left. Nearest filtering and clamping make each quarter of the quad show a single texel.
GLuint makeTexture(const Quad& texels) {
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i) {
        bytes[i * 4 + 0] = texels[i].r;
        bytes[i * 4 + 1] = texels[i].g;
        bytes[i * 4 + 2] = texels[i].b;
        bytes[i * 4 + 3] = texels[i].a;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    lark::GLStateCache::bindTexture2D(texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

/// Feeds the program's attributes from the vertices (position, colour,
/// texture coordinate) or from constants (normal, blend weights and
/// indices), then draws.
void draw(GLProgram* program, const std::vector<Vertex>& vertices, GLenum mode) {
    // `arrays` collects the locations fed from vertex arrays. Normals and blend data get constant
    // values through glVertexAttrib4f, which GL uses only while that location's array is disabled.
    // So enableVertexAttribArrays(arrays) must leave those locations out.
    uint32_t arrays = 0;
    for (const auto& [name, attribute] : program->getAttributes()) {
        const GLuint location = static_cast<GLuint>(attribute.location);
        if (name == "a_position") {
            glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].x);
            arrays |= 1u << location;
        } else if (name == "a_color") {
            glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), &vertices[0].r);
            arrays |= 1u << location;
        } else if (name == "a_texCoord" || name == "a_texcoord") {
            glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].u);
            arrays |= 1u << location;
        } else if (name == "a_normal") {
            glVertexAttrib4f(location, 0, 0, 1, 0);
        } else if (name == "a_blendWeight" || name == "a_blendIndex") {
            glVertexAttrib4f(location, 1, 0, 0, 0);
        } else {
            // Any attribute this helper cannot feed fails the case, rather than being drawn with
            // an undefined value.
            ADD_FAILURE() << "unexpected attribute " << name;
        }
    }
    lark::GLStateCache::enableVertexAttribArrays(arrays);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

TEST_F(GLProgramCacheTest, EveryProgramDrawsWhatItsSourcesSay) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    // The top-right texel has alpha 128. Blending is ONE, ZERO, so that alpha reaches the
    // framebuffer unchanged and is probed.
    const Quad picture = {red, green, blue, Rgba{255, 255, 255, 128}};
    const Rgba tint{255, 128, 64, 255};
    const Rgba white{255, 255, 255, 255};
    auto tinted = [&](const Quad& q) { return each(q, [&](const Rgba& c) { return mul(tint, c); }); };
    auto at = [](GLProgram* p, const char* name) { return p->getUniformLocation(name); };

    const Quad alphaTexels = {red, Rgba{0, 255, 0, 200}, Rgba{0, 0, 255, 100}, Rgba{255, 255, 255, 0}};
    // With LK_alpha_value at 0.5, alphas 255 and 200 (about 0.78) are drawn. Alphas 100 (about
    // 0.39) and 0 leave the clear colour in the top quarters.
    const Quad alphaTested = {mul(tint, alphaTexels[0]), mul(tint, alphaTexels[1]), kClear, kClear};
    auto alphaValue = [&](GLProgram* p) { p->setUniform1f(at(p, "LK_alpha_value"), 0.5f); };

    // Distance-field texels: inside, outside, on the edge, just inside.
    const Quad distances = {Rgba{255, 255, 255, 255}, Rgba{255, 255, 255, 0}, Rgba{255, 255, 255, 128},
                            Rgba{255, 255, 255, 140}};
    auto distanceNormal = [&](const Rgba& texel) {
        // For example, texel alpha 128 gives d of about 0.502 and t of about 0.52. smooth gives
        // about 0.537, and halving it gives alpha 68.
        return rgba(1, 0.5f, 1, smooth(0.46f, 0.54f, unit(texel.a)) * 0.5f);
    };
    const Quad glowTexels = {Rgba{255, 255, 255, 255}, Rgba{255, 255, 255, 0}, Rgba{255, 255, 255, 125},
                             Rgba{255, 255, 255, 200}};
    auto glow = [&](const Rgba& texel) {
        const float d = unit(texel.a);
        const float a = smooth(0.46f, 0.54f, d);
        const float mu = smooth(0.5f, 1.0f, std::sqrt(d));
        // effect (0, 0, 1, 1) x (1 - a) + text (1, 0, 0, 1) x a
        return rgba(a, 0, 1 - a, std::fmax(a, mu));
    };
    // Outline texels: red is the outline's coverage, alpha the glyph's.
    const Quad outlineTexels = {Rgba{0, 0, 0, 0}, Rgba{255, 0, 0, 255}, Rgba{255, 0, 0, 0},
                                Rgba{128, 0, 0, 64}};
    const float font = 64 / 255.0f, outline = 128 / 255.0f;
    // In this outline expectation, a texel with full red and full alpha gives the text colour,
    // yellow. Red without alpha gives the effect colour, blue. The partial texel gives rgb (font,
    // font, 1 - font) with alpha equal to its outline coverage of 128 / 255.
    const Quad outlined = {kClear, rgba(1, 1, 0, 1), rgba(0, 0, 1, 1), rgba(font, font, 1 - font, outline)};
    auto glowColors = [&](GLProgram* p) {
        p->setUniform4f(at(p, "u_effectColor"), 0, 0, 1, 1);
        p->setUniform4f(at(p, "u_textColor"), 1, 0, 0, 1);
    };
    auto outlineColors = [&](GLProgram* p) {
        p->setUniform4f(at(p, "u_effectColor"), 0, 0, 1, 1);
        p->setUniform4f(at(p, "u_textColor"), 1, 1, 0, 1);
    };

    const DrawCase cases[] = {
        {"ShaderPositionTextureColor", GL_TRIANGLE_STRIP, tint, 0, picture, nullptr, halfQuad(tinted(picture))},
        {"ShaderPositionTextureColor_noMVP", GL_TRIANGLE_STRIP, tint, 0, picture, nullptr, fullQuad(tinted(picture))},
        {"ShaderPositionTextureColorAlphaTest", GL_TRIANGLE_STRIP, tint, 0, alphaTexels, alphaValue,
         halfQuad(alphaTested)},
        {"ShaderPositionTextureColorAlphaTest_NoMV", GL_TRIANGLE_STRIP, tint, 0, alphaTexels, alphaValue,
         fullQuad(alphaTested)},
        {"ShaderPositionColor", GL_TRIANGLE_STRIP, tint, 0, picture, nullptr, halfQuad(all(tint))},
        // One point whose size (8) is its texture coordinate's x.
        {"ShaderPositionColorTexAsPointsize", GL_POINTS, tint, 8, picture, nullptr,
         {{29, 29, tint}, {34, 34, tint}, {26, 32, kClear}, {37, 32, kClear}, {32, 26, kClear}, {32, 37, kClear}}},
        {"ShaderPositionColor_noMVP", GL_TRIANGLE_STRIP, tint, 0, picture, nullptr, fullQuad(all(tint))},
        {"ShaderPositionTexture", GL_TRIANGLE_STRIP, tint, 0, picture, nullptr, halfQuad(picture)},
        {"ShaderPositionTexture_uColor", GL_TRIANGLE_STRIP, white, 0, picture,
         [&](GLProgram* p) { p->setUniform4f(at(p, "u_color"), 1, 128 / 255.0f, 64 / 255.0f, 1); },
         halfQuad(tinted(picture))},
        {"ShaderPositionTextureA8Color", GL_TRIANGLE_STRIP, Rgba{255, 128, 64, 200}, 0,
         {Rgba{0, 0, 0, 255}, Rgba{0, 255, 0, 128}, Rgba{255, 0, 0, 64}, Rgba{255, 255, 255, 0}}, nullptr,
         halfQuad({rgba(1, 128 / 255.0f, 64 / 255.0f, 200 / 255.0f), Rgba{255, 128, 64, 100},
                   Rgba{255, 128, 64, 50}, Rgba{255, 128, 64, 0}})},
        // One point of the uniform colour and size (6).
        {"ShaderPosition_uColor", GL_POINTS, tint, 0, picture,
         [&](GLProgram* p) {
             p->setUniform4f(at(p, "u_color"), 0, 1, 0, 1);
             // A size-6 point covers pixels 29 to 34, so the probes at 30 and 33 are lit and those
             // at 27 and 36 are not.
             p->setUniform1f(at(p, "u_pointSize"), 6);
         },
         {{30, 30, green}, {33, 33, green}, {27, 32, kClear}, {36, 32, kClear}}},
        // Texture coordinates from -1 to 1: premultiplied colour inside the
        // unit circle, transparent black in the quad's corners.
        {"ShaderPositionLengthTextureColor", GL_TRIANGLE_STRIP, Rgba{255, 128, 0, 128}, -1, picture, nullptr,
         {{24, 24, Rgba{128, 64, 0, 128}},
          {40, 40, Rgba{128, 64, 0, 128}},
          {32, 32, Rgba{128, 64, 0, 128}},
          {17, 17, Rgba{0, 0, 0, 0}},
          {46, 46, Rgba{0, 0, 0, 0}},
          {17, 46, Rgba{0, 0, 0, 0}},
          {4, 4, kClear}}},
        {"ShaderLabelDFNormal", GL_TRIANGLE_STRIP, white, 0, distances,
         [&](GLProgram* p) { p->setUniform4f(at(p, "u_textColor"), 1, 0.5f, 1, 0.5f); },
         halfQuad(each(distances, distanceNormal))},
        {"ShaderLabelDFGlow", GL_TRIANGLE_STRIP, white, 0, glowTexels, glowColors, halfQuad(each(glowTexels, glow))},
        {"ShaderLabelNormal", GL_TRIANGLE_STRIP, Rgba{255, 128, 255, 255}, 0, alphaTexels,
         [&](GLProgram* p) { p->setUniform4f(at(p, "u_textColor"), 0, 1, 1, 1); },
         halfQuad(each(alphaTexels, [](const Rgba& t) { return Rgba{0, 128, 255, t.a}; }))},
        {"ShaderLabelOutline", GL_TRIANGLE_STRIP, white, 0, outlineTexels, outlineColors, halfQuad(outlined)},
        {"Shader3DPosition", GL_TRIANGLE_STRIP, white, 0, picture,
         [&](GLProgram* p) { p->setUniform4f(at(p, "u_color"), 0.2f, 0.4f, 0.6f, 0.8f); },
         halfQuad(all(rgba(0.2f, 0.4f, 0.6f, 0.8f)))},
        {"Shader3DPositionTexture", GL_TRIANGLE_STRIP, white, 0, picture,
         [&](GLProgram* p) { p->setUniform4f(at(p, "u_color"), 1, 128 / 255.0f, 64 / 255.0f, 1); },
         halfQuad(flipped(tinted(picture)))},
        {"Shader3DSkinPositionTexture", GL_TRIANGLE_STRIP, white, 0, picture,
         [&](GLProgram* p) {
             p->setUniform4f(at(p, "u_color"), 1, 1, 1, 1);
             setSkinningPalette(p);
         },
         skinnedQuad(flipped(picture))},
        {"Shader3DPositionNormal", GL_TRIANGLE_STRIP, white, 0, picture, setLights, halfQuad(all(kLit))},
        {"Shader3DPositionNormalTexture", GL_TRIANGLE_STRIP, white, 0, picture, setLights,
         halfQuad(each(flipped(picture), [&](const Rgba& c) { return mul(c, kLit); }))},
        {"Shader3DSkinPositionNormalTexture", GL_TRIANGLE_STRIP, white, 0, picture,
         [&](GLProgram* p) {
             setLights(p);
             setSkinningPalette(p);
         },
         skinnedQuad(each(flipped(picture), [&](const Rgba& c) { return mul(c, kLit); }))},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(GLProgramCache::TYPE_MAX));

    // Everything is drawn through a model-view that halves the quad; the
    // director's projection is the identity.
    const Mat4 half(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    GLProgramCache* cache = GLProgramCache::getInstance();
    // With ONE, ZERO the shader's output, alpha included, replaces the clear colour, so the
    // expectations need no blending step.
    lark::GLStateCache::setBlendFunc(GL_ONE, GL_ZERO);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.key);
        GLProgram* program = cache->getProgram(c.key);
        ASSERT_NE(program, nullptr);
        const GLuint texture = makeTexture(c.texels);

        std::vector<Vertex> vertices;
        const Rgba& k = c.vertexColor;
        // One vertex at the origin. Its u carries texMin, which the point-size program reads as
        // its size.
        if (c.mode == GL_POINTS) {
            vertices.push_back({0, 0, 0, k.r, k.g, k.b, k.a, c.texMin, 0});
        } else {
            // texMin is -1 only for the length program, so its corners reach a length past 1.
            const float t0 = c.texMin;
            vertices = {{-1, -1, 0, k.r, k.g, k.b, k.a, t0, t0},
                        {1, -1, 0, k.r, k.g, k.b, k.a, 1, t0},
                        {-1, 1, 0, k.r, k.g, k.b, k.a, t0, 1},
                        {1, 1, 0, k.r, k.g, k.b, k.a, 1, 1}};
        }

        glClearColor(kClear.r / 255.0f, kClear.g / 255.0f, kClear.b / 255.0f, kClear.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        program->use();
        program->setBuiltinUniforms(half);
        if (c.uniforms) {
            c.uniforms(program);
        }
        draw(program, vertices, c.mode);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // The whole frame is read back, and every probe allows a difference of 2 per channel.
        const lark::test::PixelImage image = lark::test::readPixels(0, 0, kS, kS);
        const std::string name = std::string("GLProgramCache_") + c.key;
        for (const Probe& probe : c.probes) {
            EXPECT_TRUE(lark::test::pixelNear(image, probe.x, probe.y, probe.expected, 2, name))
                << "at (" << probe.x << ", " << probe.y << ")";
        }
        // Each case's texture is deleted through the state cache before the next case makes its
        // own.
        lark::GLStateCache::deleteTexture(texture);
    }
}

} // namespace
