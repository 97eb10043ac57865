/*
 * Draws an indexed mesh from GL buffers with its own cull and depth state, colour, optional matrix
 * palette and the lights of the running scene. init stores the draw and hashes a material id; the
 * renderer then either brackets drawInBatch calls with beginBatch and endBatch, or calls
 * drawAlone. enableRenderState records the current GL cull and depth state before changing it, and
 * resetRenderState restores what it recorded, so the two must bracket every draw. When
 * vertex-array objects are supported, the vertex source is recorded once into a VAO and reused
 * until init sees a different vertex buffer, index buffer or program state. Light values are
 * gathered into function-static arrays that all commands share.
 */
#include "rendering/MeshCommand.h"

#include "core/Color3B.h"
#include "core/Configuration.h"
#include "core/Director.h"
#include "core/Vec3.h"
#include "rendering/GLExtensions.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"
#include "scene/BaseLight.h"
#include "scene/DirectionalLight.h"
#include "scene/Scene.h"
#include "scene/SpotLight.h"

#include <xxhash.h>

#include <algorithm>
#include <vector>

namespace lark {

namespace {

// The light values of one draw, shared by every mesh command.
struct LightArrays {
    // The arrays of one light kind run in parallel: slot i of each describes the same light.
    std::vector<Vec3> dirColors;
    std::vector<Vec3> dirDirections;
    std::vector<Vec3> pointColors;
    std::vector<Vec3> pointPositions;
    std::vector<float> pointRangeInverses;
    std::vector<Vec3> spotColors;
    std::vector<Vec3> spotPositions;
    std::vector<Vec3> spotDirections;
    std::vector<float> spotInnerAngleCos;
    std::vector<float> spotOuterAngleCos;
    std::vector<float> spotRangeInverses;
};

// A function-local static, built on first use and reused by every command.
LightArrays& lightArrays() {
    static LightArrays arrays;
    return arrays;
}

// A negative count becomes an empty vector. assign resets every element, not just new ones.
template <typename T> void zeroFill(std::vector<T>& values, int count) {
    values.assign(static_cast<size_t>(std::max(count, 0)), T());
}

// Null when no scene is running.
const std::vector<BaseLight*>* runningSceneLights() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? &scene->getLights() : nullptr;
}

// Scales the 0-255 colour to 0-1, then multiplies by intensity. Example: (255, 0, 51) at intensity
// 2 gives (2, 0, 0.4).
Vec3 lightColor(const BaseLight* light) {
    const Color3B& color = light->getDisplayedColor();
    const float intensity = light->getIntensity();
    return Vec3(color.r / 255.0f * intensity, color.g / 255.0f * intensity, color.b / 255.0f * intensity);
}

// The world position is the translation part of the node-to-world matrix, elements 12 to 14.
Vec3 translationOf(const BaseLight* light) {
    const Mat4 world = light->getNodeToWorldTransform();
    return Vec3(world.m[12], world.m[13], world.m[14]);
}

Vec3 normalized(Vec3 v) {
    v.normalize();
    return v;
}

// Passes the first vector's x as the start of the float array. Callers only reach this when the
// configured maximum is at least 1, so the vector has a first element.
void setVec3Array(GLProgram* program, const char* name, const std::vector<Vec3>& values) {
    program->setUniform3fv(program->getUniformLocation(name), &values[0].x,
                           static_cast<GLsizei>(values.size()));
}

void setFloatArray(GLProgram* program, const char* name, const std::vector<float>& values) {
    program->setUniform1fv(program->getUniformLocation(name), values.data(),
                           static_cast<GLsizei>(values.size()));
}

} // namespace

MeshCommand::MeshCommand() {
    _type = Type::MESH_COMMAND;
}

MeshCommand::~MeshCommand() {
    deleteVAO();
}

void MeshCommand::init(float globalZOrder, GLuint textureID, GLProgramState* programState,
                       const BlendFunc& blend, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
                       GLenum indexFormat, int64_t indexCount, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalZOrder, modelView, flags);
    // A VAO captures buffer bindings and attribute pointers, so a changed source makes it stale.
    // beginBatch records a new one.
    if (_vao &&
        (vertexBuffer != _vertexBuffer || indexBuffer != _indexBuffer || programState != _programState)) {
        // The recorded vertex source no longer matches.
        deleteVAO();
    }
    _textureID = textureID;
    _programState = programState;
    _blend = blend;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = modelView;
    GLProgram* program = programState ? programState->getGLProgram() : nullptr;
    // Six values, not the four of computeMaterialID: the buffers are included and there is no
    // uniform check. setMaterialID can override the result.
    const uint32_t key[6] = {
        program ? program->getProgramName() : 0u, textureID, blend.src, blend.dst, vertexBuffer, indexBuffer};
    _materialID = XXH32(key, sizeof(key), 0);
}

void MeshCommand::enableRenderState() {
    // The state is recorded before any change, so resetRenderState can restore it.
    _recordedCullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    _recordedDepthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _recordedDepthWrite = depthWrite == GL_TRUE;

    // State is only ever switched on here. A mesh that does not want culling or depth leaves them
    // as it found them, but glCullFace is always set.
    if (_cullFaceEnabled && !_recordedCullFace) {
        glEnable(GL_CULL_FACE);
    }
    glCullFace(_cullFace);
    if (_depthTestEnabled && !_recordedDepthTest) {
        glEnable(GL_DEPTH_TEST);
    }
    if (_depthWriteEnabled && !_recordedDepthWrite) {
        glDepthMask(GL_TRUE);
    }
}

// All three are restored, including any that enableRenderState left alone.
void MeshCommand::resetRenderState() {
    if (_recordedCullFace) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (_recordedDepthTest) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(_recordedDepthWrite ? GL_TRUE : GL_FALSE);
}

void MeshCommand::deleteVAO() {
    if (_vao) {
        GLExtensions::deleteVertexArray(_vao);
        _vao = 0;
        // The state cache is unbound after the delete, so it does not keep the deleted name as
        // current.
        GLStateCache::bindVertexArray(0);
    }
}

void MeshCommand::recordVAO() {
    deleteVAO();
    _vao = GLExtensions::genVertexArray();
    // The VAO is bound before the buffers, so the element buffer binding and the attribute
    // pointers are stored in it.
    GLStateCache::bindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    const uint32_t mask = _programState ? _programState->getVertexAttribsFlags() : 0;
    // Each set bit i of the attribute flags enables attribute location i.
    for (GLuint i = 0; i < 32; ++i) {
        if (mask & (1u << i)) {
            glEnableVertexAttribArray(i);
        }
    }
    if (_programState) {
        _programState->applyAttributes(false);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    // The VAO is unbound before the element buffer is unbound, so binding 0 does not clear the
    // binding stored in the VAO.
    GLStateCache::bindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::beginBatch() {
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blend.src, _blend.dst);
    // The VAO is recorded lazily, on the first batch after init or after it was dropped.
    if (Configuration::getInstance()->supportsVertexArrayObject() && !_vao) {
        recordVAO();
    }
    if (_vao) {
        GLStateCache::bindVertexArray(_vao);
    } else {
        // Without a VAO, the buffers and attributes are bound again for every batch.
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        if (_programState) {
            _programState->applyAttributes(true);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

// Callers check _programState before calling this.
void MeshCommand::setColorAndPalette() {
    _programState->setUniformVec4("u_color", _displayColor);
    if (_matrixPaletteSize && _matrixPalette) {
        // The callback stays in the shared program state after this command
        // is gone: it carries the palette itself, not the command.
        const float* palette = _matrixPalette;
        const int32_t size = _matrixPaletteSize;
        _programState->setUniformCallback("u_matrixPalette", [palette, size](GLProgram*, Uniform* uniform) {
            if (uniform) {
                glUniform4fv(uniform->location, size, palette);
            }
        });
    }
}

void MeshCommand::drawElements() {
    // The null offset means indices are read from the start of the bound element buffer. The
    // statistics count indices as vertices, and a negative count adds 0.
    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(static_cast<uint64_t>(std::max<int64_t>(_indexCount, 0)));
    }
}

// Relies on beginBatch having bound the texture, the blend function and the vertex source.
void MeshCommand::drawInBatch() {
    enableRenderState();
    if (_programState) {
        setColorAndPalette();
        _programState->applyProgram(_mv);
        _programState->applyUniforms();
        const std::vector<BaseLight*>* lights = runningSceneLights();
        if (lights && !lights->empty()) {
            // Lights are applied after applyUniforms, so the light uniforms, and the
            // ambient-tinted u_color, overwrite what the program state set.
            applyLightUniforms();
        }
    }
    drawElements();
}

// Undoes whichever vertex-source path beginBatch took.
void MeshCommand::endBatch() {
    resetRenderState();
    if (_vao) {
        GLStateCache::bindVertexArray(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

// Does the setup of beginBatch and the unbinding of endBatch itself, without a VAO.
void MeshCommand::drawAlone() {
    enableRenderState();
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blend.src, _blend.dst);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    if (_programState) {
        setColorAndPalette();
        _programState->apply(_mv);
        const std::vector<BaseLight*>* lights = runningSceneLights();
        if (lights && !lights->empty()) {
            applyLightUniforms();
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    drawElements();
    resetRenderState();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The same upload as the callback in setColorAndPalette, but it reads this command's fields at
// call time.
void MeshCommand::applyMatrixPalette(GLProgram* program, Uniform* uniform) {
    if (uniform && _matrixPalette) {
        glUniform4fv(uniform->location, _matrixPaletteSize, _matrixPalette);
    }
}

void MeshCommand::resetLightArrays() {
    Configuration* conf = Configuration::getInstance();
    const int dirs = conf->getMaxDirectionalLightNum();
    const int points = conf->getMaxPointLightNum();
    const int spots = conf->getMaxSpotLightNum();
    LightArrays& a = lightArrays();
    // Every slot is zeroed, so lights from an earlier draw do not remain in slots this draw leaves
    // unused.
    zeroFill(a.dirColors, dirs);
    zeroFill(a.dirDirections, dirs);
    zeroFill(a.pointColors, points);
    zeroFill(a.pointPositions, points);
    zeroFill(a.pointRangeInverses, points);
    zeroFill(a.spotColors, spots);
    zeroFill(a.spotPositions, spots);
    zeroFill(a.spotDirections, spots);
    zeroFill(a.spotInnerAngleCos, spots);
    zeroFill(a.spotOuterAngleCos, spots);
    zeroFill(a.spotRangeInverses, spots);
}

void MeshCommand::applyLightUniforms() {
    const std::vector<BaseLight*>* lights = runningSceneLights();
    GLProgram* program = _programState ? _programState->getGLProgram() : nullptr;
    if (!lights || !program) {
        return;
    }
    // A light acts when it is enabled and shares a bit with the light mask; the default mask has
    // all bits set.
    const auto acts = [this](const BaseLight* light) {
        return light->isEnabled() && (light->getLightFlag() & _lightMask) != 0;
    };
    // The ambient-only path is taken when the program state does not enable the normal attribute.
    const uint32_t normalBit = 1u << GLProgram::VERTEX_ATTRIB_NORMAL;
    if (!(_programState->getVertexAttribsFlags() & normalBit)) {
        // Without normals only ambient light can act: it tints the colour.
        Vec3 ambient;
        bool found = false;
        for (const BaseLight* light : *lights) {
            if (light->getLightType() == LightType::AMBIENT && acts(light)) {
                const Color3B& color = light->getDisplayedColor();
                const float intensity = light->getIntensity();
                // The sums are kept in the 0-255 scale and divided once. Example: (200, 0, 0) at
                // 0.5 plus (55, 0, 0) at 1 gives r = 155, which becomes about 0.61.
                ambient.x += color.r * intensity;
                ambient.y += color.g * intensity;
                ambient.z += color.b * intensity;
                found = true;
            }
        }
        if (found) {
            ambient.x /= 255.0f;
            ambient.y /= 255.0f;
            ambient.z /= 255.0f;
        }
        // Only the rgb of the display colour is tinted; alpha passes through unchanged.
        program->setUniform4f(program->getUniformLocation("u_color"), _displayColor.x * ambient.x,
                              _displayColor.y * ambient.y, _displayColor.z * ambient.z, _displayColor.w);
        return;
    }

    resetLightArrays();
    Configuration* conf = Configuration::getInstance();
    const int maxDirs = conf->getMaxDirectionalLightNum();
    const int maxPoints = conf->getMaxPointLightNum();
    const int maxSpots = conf->getMaxSpotLightNum();
    LightArrays& a = lightArrays();
    Vec3 ambient;
    int dirs = 0;
    int points = 0;
    int spots = 0;
    for (const BaseLight* light : *lights) {
        if (!acts(light)) {
            continue;
        }
        const Vec3 color = lightColor(light);
        switch (light->getLightType()) {
        case LightType::DIRECTIONAL:
            // Lights beyond the configured maximum of a kind are skipped, in scene order.
            if (dirs < maxDirs) {
                a.dirColors[dirs] = color;
                a.dirDirections[dirs] =
                    normalized(static_cast<const DirectionalLight*>(light)->getDirectionInWorld());
                ++dirs;
            }
            break;
        case LightType::POINT:
            if (points < maxPoints) {
                a.pointColors[points] = color;
                a.pointPositions[points] = translationOf(light);
                // The range is sent as its inverse. Example: a range of 50 sends 0.02.
                a.pointRangeInverses[points] = 1.0f / light->getRange();
                ++points;
            }
            break;
        case LightType::SPOT:
            if (spots < maxSpots) {
                a.spotColors[spots] = color;
                a.spotPositions[spots] = translationOf(light);
                a.spotDirections[spots] =
                    normalized(static_cast<const SpotLight*>(light)->getDirectionInWorld());
                a.spotInnerAngleCos[spots] = light->getCosInnerAngle();
                a.spotOuterAngleCos[spots] = light->getCosOuterAngle();
                a.spotRangeInverses[spots] = 1.0f / light->getRange();
                ++spots;
            }
            break;
        case LightType::AMBIENT:
            // Ambient colours are summed in the 0-1 scale of lightColor, with no clamp.
            ambient.x += color.x;
            ambient.y += color.y;
            ambient.z += color.z;
            break;
        }
    }

    // Whole arrays are uploaded, with unused slots left at zero.
    if (maxDirs >= 1) {
        setVec3Array(program, "u_DirLightSourceColor", a.dirColors);
        setVec3Array(program, "u_DirLightSourceDirection", a.dirDirections);
    }
    if (maxPoints >= 1) {
        setVec3Array(program, "u_PointLightSourceColor", a.pointColors);
        setVec3Array(program, "u_PointLightSourcePosition", a.pointPositions);
        setFloatArray(program, "u_PointLightSourceRangeInverse", a.pointRangeInverses);
    }
    if (maxSpots >= 1) {
        setVec3Array(program, "u_SpotLightSourceColor", a.spotColors);
        setVec3Array(program, "u_SpotLightSourcePosition", a.spotPositions);
        setVec3Array(program, "u_SpotLightSourceDirection", a.spotDirections);
        setFloatArray(program, "u_SpotLightSourceInnerAngleCos", a.spotInnerAngleCos);
        setFloatArray(program, "u_SpotLightSourceOuterAngleCos", a.spotOuterAngleCos);
        setFloatArray(program, "u_SpotLightSourceRangeInverse", a.spotRangeInverses);
    }
    // The ambient colour is sent even when no ambient light acts.
    program->setUniform3f(program->getUniformLocation("u_AmbientLightSourceColor"), ambient.x, ambient.y,
                          ambient.z);
}

} // namespace lark
