#pragma once

#include "core/Ref.h"
#include "core/Value.h"

#include <string>

namespace lark {

/// The engine's version text, "lark 3.4".
const char* engineVersion();

/// The store of build facts and GPU capabilities, created on first use. The
/// GPU facts are read once a GL context is current (the director does so when
/// it installs a GL view); until then every capability answers false or 0,
/// except the light counts, which answer 1.
class Configuration : public Ref {
public:
    static Configuration* getInstance();
    /// Releases the singleton; the next getInstance makes a fresh store.
    static void destroyInstance();

    ~Configuration() override;

    /// The stored value under `key`, or `defaultValue` itself when the key is
    /// absent. The result may refer to the caller's default: read it before
    /// that object goes away.
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    /// The description text of the whole store.
    std::string describeValues() const;

    /// Queries the current GL context: vendor, renderer, version, limits and
    /// extensions. A second call overwrites the first one's answers.
    void readGpuCapabilities();
    /// Whether `name` occurs anywhere in the extension text (a substring
    /// test, so "vertex_array_object" matches the OES and APPLE extensions).
    bool hasGlExtension(const std::string& name) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    bool supportsNPOT() const { return _npotSupported; }
    bool supportsPVRTC() const { return _pvrtcSupported; }
    /// Always false: ETC1 data is decoded in software. "gl.supports_ETC1"
    /// still records the extension test.
    bool supportsETC1() const { return false; }
    bool supportsS3TC() const { return _s3tcSupported; }
    bool supportsATITC() const { return _atitcSupported; }
    bool supportsBGRA8888() const { return _bgra8888Supported; }
    bool supportsVertexArrayObject() const { return _vaoSupported; }
    int getMaxDirectionalLightNum() const { return _maxDirectionalLights; }
    int getMaxPointLightNum() const { return _maxPointLights; }
    int getMaxSpotLightNum() const { return _maxSpotLights; }
    /// The extension text read from GL, or null before readGpuCapabilities
    /// (or when GL gave none). The store keeps its own copy of the text.
    const char* getGlExtensions() const { return _hasGlExtensions ? _glExtensions.c_str() : nullptr; }

private:
    Configuration();
    bool init();

    int _maxTextureSize = 0;
    bool _pvrtcSupported = false;
    bool _etc1Supported = false;
    bool _s3tcSupported = false;
    bool _atitcSupported = false;
    bool _npotSupported = false;
    bool _bgra8888Supported = false;
    bool _discardFramebufferSupported = false;
    bool _vaoSupported = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    std::string _glExtensions;
    bool _hasGlExtensions = false;
    int _maxDirectionalLights = 1;
    int _maxPointLights = 1;
    int _maxSpotLights = 1;
    ValueMap _values;
};

} // namespace lark
