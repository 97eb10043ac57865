/*
 * Tests the configuration singleton. Before any GL context it stores only four engine keys and
 * reports no GPU capability. After readGpuCapabilities runs under a live test context, it stores
 * the vendor strings, limits and extension flags, and these still answer once the context is gone.
 * destroyInstance drops all of it. SetUp and TearDown destroy the singleton, so each test starts
 * from a fresh store.
 */
#include "core/Configuration.h"

#include "support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using lark::Configuration;
using lark::Value;

// The number of entries in the store, counted from its description text (one
// tab-indented line per scalar entry).
size_t entryCount(const Configuration* config) {
    // Each scalar entry in the description text starts a tab-indented line, so counting "\n\t"
    // counts entries; any change to that layout changes every count below.
    std::string text = config->describeValues();
    size_t lines = 0;
    for (size_t at = text.find("\n\t"); at != std::string::npos; at = text.find("\n\t", at + 1)) {
        ++lines;
    }
    return lines;
}

class ConfigurationTest : public testing::Test {
protected:
    // Destroying both before and after makes the tests independent of order, since the next
    // getInstance builds a new store.
    void SetUp() override { Configuration::destroyInstance(); }
    void TearDown() override { Configuration::destroyInstance(); }
};

TEST_F(ConfigurationTest, EngineKeysAndDefaultsBeforeAnyGlContext) {
    Configuration* config = Configuration::getInstance();
    ASSERT_NE(config, nullptr);
    // A second call must hand back the same object, not a new one.
    EXPECT_EQ(Configuration::getInstance(), config);
    EXPECT_STREQ(lark::engineVersion(), "lark 3.4");

    struct Key {
        const char* key;
        Value::Type type;
        std::string text;
    };
    const Key keys[] = {
        {"lark.version", Value::Type::STRING, "lark 3.4"},
        {"lark.compiled_with_profiler", Value::Type::BOOLEAN, "false"},
        {"lark.compiled_with_gl_state_cache", Value::Type::BOOLEAN, "true"},
        {"lark.build_type", Value::Type::STRING, "RELEASE"},
    };
    // With a fallback of "absent", a missing key shows as a wrong text instead of passing
    // silently.
    const Value fallback("absent");
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const Value& v = config->getValue(k.key, fallback);
        EXPECT_EQ(v.getType(), k.type);
        EXPECT_EQ(v.toString(), k.text);
    }
    // Four matches the table exactly, so nothing else is stored before the GPU is read.
    EXPECT_EQ(entryCount(config), 4u);
    EXPECT_NE(config->describeValues().find("\n\tlark.version: lark 3.4\n"), std::string::npos);
    // rfind from position 0 only tests that the description starts with "\n{\n".
    EXPECT_EQ(config->describeValues().rfind("\n{\n", 0), 0u);

    // The director's settings are never stored: their defaults answer, as the
    // caller's own objects.
    const Value fps(60);
    // Comparing addresses shows that a missing key returns a reference to the caller's own
    // default, which must therefore outlive the reference.
    EXPECT_EQ(&config->getValue("lark.fps", fps), &fps);
    EXPECT_EQ(config->getValue("lark.fps", fps).toInt(), 60);
    const Value projection("3d");
    EXPECT_EQ(config->getValue("lark.gl.projection", projection).toString(), "3d");
    // With no default given, a missing key answers a value of type NONE.
    EXPECT_EQ(config->getValue("gl.vendor").getType(), Value::Type::NONE);

    // Every GPU fact is zero or false before readGpuCapabilities, while each light limit defaults
    // to 1.
    EXPECT_EQ(config->getMaxTextureSize(), 0);
    EXPECT_FALSE(config->supportsNPOT());
    EXPECT_FALSE(config->supportsPVRTC());
    EXPECT_FALSE(config->supportsETC1());
    EXPECT_FALSE(config->supportsS3TC());
    EXPECT_FALSE(config->supportsATITC());
    EXPECT_FALSE(config->supportsBGRA8888());
    EXPECT_FALSE(config->supportsVertexArrayObject());
    EXPECT_FALSE(config->hasGlExtension("vertex_array_object"));
    EXPECT_EQ(config->getGlExtensions(), nullptr);
    EXPECT_EQ(config->getMaxDirectionalLightNum(), 1);
    EXPECT_EQ(config->getMaxPointLightNum(), 1);
    EXPECT_EQ(config->getMaxSpotLightNum(), 1);
}

TEST_F(ConfigurationTest, GpuFactsFromALiveContext) {
    Configuration* config = Configuration::getInstance();
    std::string extensions;
    GLint maxTextureSize = 0;
    GLint maxUnits = 0;
    {
        // The context lives only in this block, so all direct GL queries happen inside it.
        lark::test::GLTestContext gl;
        ASSERT_TRUE(gl.valid()) << gl.error();
        config->readGpuCapabilities();
        // The extension text is copied because the glGetString pointer is not kept past the
        // context.
        extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
        const std::pair<const char*, GLenum> texts[] = {
            {"gl.vendor", GL_VENDOR}, {"gl.renderer", GL_RENDERER}, {"gl.version", GL_VERSION}};
        for (const auto& [key, name] : texts) {
            SCOPED_TRACE(key);
            const Value& v = config->getValue(key);
            EXPECT_EQ(v.getType(), Value::Type::STRING);
            EXPECT_EQ(v.toString(), reinterpret_cast<const char*>(glGetString(name)));
            EXPECT_FALSE(v.toString().empty());
        }
    }
    // The context is gone; the store keeps its own answers.
    EXPECT_EQ(entryCount(config), 18u);
    // At least 2048 is demanded of the test context itself, not of the store.
    EXPECT_GE(maxTextureSize, 2048);
    EXPECT_EQ(config->getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(config->getValue("gl.max_texture_size").toInt(), maxTextureSize);
    EXPECT_EQ(config->getValue("gl.max_texture_units").toInt(), maxUnits);
    EXPECT_EQ(config->getValue("gl.max_samples_allowed").getType(), Value::Type::INTEGER);
    // STREQ compares contents: the store must hold its own copy of the extension list after the
    // context is gone.
    EXPECT_STREQ(config->getGlExtensions(), extensions.c_str());

    // Mesa offers the OES vertex-array objects.
    ASSERT_NE(extensions.find("GL_OES_vertex_array_object"), std::string::npos);
    EXPECT_TRUE(config->supportsVertexArrayObject());
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_TRUE(config->getValue("gl.supports_NPOT").toBool());
    EXPECT_FALSE(config->supportsETC1());

    struct Flag {
        const char* key;
        const char* extension;
        // A null getter marks a flag that is checked only through its stored value.
        bool (Configuration::*getter)() const;
    };
    const Flag flags[] = {
        {"gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture", nullptr},
        {"gl.supports_S3TC", "GL_EXT_texture_compression_s3tc", &Configuration::supportsS3TC},
        {"gl.supports_ATITC", "GL_AMD_compressed_ATC_texture", &Configuration::supportsATITC},
        {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", &Configuration::supportsPVRTC},
        {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", &Configuration::supportsBGRA8888},
        {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer", nullptr},
        {"gl.supports_vertex_array_object", "vertex_array_object", &Configuration::supportsVertexArrayObject},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.key);
        // The expected flag is a substring test on the whole extension list, so the last row's
        // "vertex_array_object" matches any extension containing that text.
        const bool present = extensions.find(f.extension) != std::string::npos;
        const Value& v = config->getValue(f.key);
        EXPECT_EQ(v.getType(), Value::Type::BOOLEAN);
        EXPECT_EQ(v.toBool(), present);
        if (f.getter) {
            EXPECT_EQ((config->*f.getter)(), present);
        }
    }
    // "GL_OES_vertex" is only a prefix of the extension asserted above, so hasGlExtension matches
    // on part of a name.
    EXPECT_TRUE(config->hasGlExtension("GL_OES_vertex"));
    EXPECT_FALSE(config->hasGlExtension("GL_NO_SUCH_extension"));

    // A fresh store after the purge holds only the engine keys again.
    Configuration::destroyInstance();
    Configuration* fresh = Configuration::getInstance();
    // Back to four entries: the purge also dropped every GPU key.
    EXPECT_EQ(entryCount(fresh), 4u);
    EXPECT_FALSE(fresh->supportsNPOT());
    EXPECT_EQ(fresh->getValue("gl.vendor").getType(), Value::Type::NONE);
}

} // namespace
