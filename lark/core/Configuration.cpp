/*
 * Holds the engine's build facts and GPU capabilities in a singleton created on first use.
 * getInstance builds the store and runs init, which fills the value map with version and build
 * entries. readGpuCapabilities must run later, with a GL context current; it queries strings,
 * limits and extensions, and writes each answer both into a typed field and under a "gl." key in
 * the same map. Every extension check searches the one extension text cached by that read, so
 * hasGlExtension answers false until it has run.
 */
#include "core/Configuration.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <new>

namespace lark {

namespace {

Configuration* g_configuration = nullptr;

// glGetString may answer null, for example on a GL error; that becomes an empty text instead of a
// null passed to the string constructor.
std::string glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string(text) : std::string();
}

// Starts at 0 because glGetIntegerv leaves its output untouched on an error such as an unknown
// enum, so a refused query reads as 0.
int glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

const char* engineVersion() {
    return "lark 3.4";
}

// When the allocation fails, the result is null and the next call tries again; the result of init
// is not checked.
Configuration* Configuration::getInstance() {
    if (!g_configuration) {
        g_configuration = new (std::nothrow) Configuration();
        if (g_configuration) {
            g_configuration->init();
        }
    }
    return g_configuration;
}

void Configuration::destroyInstance() {
    safeRelease(g_configuration);
}

Configuration::Configuration() {
    // A load factor of 1 lets the map rehash once it holds more entries than buckets.
    _values.max_load_factor(1.0f);
}

Configuration::~Configuration() = default;

bool Configuration::init() {
    _values["lark.version"] = Value(engineVersion());
    _values["lark.compiled_with_profiler"] = Value(false);
    _values["lark.compiled_with_gl_state_cache"] = Value(true);
    _values["lark.build_type"] = Value("RELEASE");
    return true;
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto found = _values.find(key);
    return found != _values.end() ? found->second : defaultValue;
}

std::string Configuration::describeValues() const {
    return Value(_values).describe();
}

bool Configuration::hasGlExtension(const std::string& name) const {
    return _hasGlExtensions && _glExtensions.find(name) != std::string::npos;
}

void Configuration::readGpuCapabilities() {
    _values["gl.vendor"] = Value(glText(GL_VENDOR));
    _values["gl.renderer"] = Value(glText(GL_RENDERER));
    _values["gl.version"] = Value(glText(GL_VERSION));

    // Read directly rather than through glText, so that a null answer can be told apart from an
    // empty list; getGlExtensions then stays null.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    _hasGlExtensions = extensions != nullptr;
    _glExtensions = extensions ? extensions : "";

    _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    _values["gl.max_texture_size"] = Value(_maxTextureSize);
    _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _values["gl.max_texture_units"] = Value(_maxTextureUnits);
    _maxSamplesAllowed = glInteger(GL_MAX_SAMPLES_APPLE);
    _values["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    _etc1Supported = hasGlExtension("GL_OES_compressed_ETC1_RGB8_texture");
    _values["gl.supports_ETC1"] = Value(_etc1Supported);
    _s3tcSupported = hasGlExtension("GL_EXT_texture_compression_s3tc");
    _values["gl.supports_S3TC"] = Value(_s3tcSupported);
    _atitcSupported = hasGlExtension("GL_AMD_compressed_ATC_texture");
    _values["gl.supports_ATITC"] = Value(_atitcSupported);
    _pvrtcSupported = hasGlExtension("GL_IMG_texture_compression_pvrtc");
    _values["gl.supports_PVRTC"] = Value(_pvrtcSupported);
    // Set without any query: every context is treated as supporting non-power-of-two textures.
    _npotSupported = true;
    _values["gl.supports_NPOT"] = Value(true);
    _bgra8888Supported = hasGlExtension("GL_IMG_texture_format_BGRA888");
    _values["gl.supports_BGRA8888"] = Value(_bgra8888Supported);
    _discardFramebufferSupported = hasGlExtension("GL_EXT_discard_framebuffer");
    _values["gl.supports_discard_framebuffer"] = Value(_discardFramebufferSupported);
    _vaoSupported = hasGlExtension("vertex_array_object");
    _values["gl.supports_vertex_array_object"] = Value(_vaoSupported);
}

} // namespace lark
