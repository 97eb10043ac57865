#pragma once

#include "core/BlendFunc.h"
#include "core/Mat4.h"
#include "core/Vec4.h"
#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

class GLProgram;
class GLProgramState;
struct Uniform;

/// An indexed mesh in GL buffers, drawn with its own cull and depth state, a
/// colour, an optional matrix palette and the lights of the running scene.
/// The renderer draws consecutive mesh commands of one material id as one
/// batch: beginBatch of the first sets up texture, blend and vertex source,
/// drawInBatch draws each, endBatch of the first closes it. Nothing is
/// retained: the owner keeps the program state and buffers alive.
class MeshCommand : public RenderCommand {
public:
    MeshCommand();
    /// Deletes the command's vertex-array object, if it made one.
    ~MeshCommand() override;
    MeshCommand(const MeshCommand&) = delete;
    MeshCommand& operator=(const MeshCommand&) = delete;

    /// Stores the draw. The material id is the hash of the program, the
    /// texture, the blend pair and the two buffers, so meshes that share all
    /// of them share a batch. A different vertex or index buffer drops the
    /// command's vertex-array object.
    void init(float globalZOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blend,
              GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive, GLenum indexFormat,
              int64_t indexCount, const Mat4& modelView, uint32_t flags);

    void setDisplayColor(const Vec4& color) { _displayColor = color; }
    const Vec4& getDisplayColor() const { return _displayColor; }
    /// Vec4 rows sent to "u_matrixPalette" when both the palette and its size are set.
    void setMatrixPalette(const float* palette) { _matrixPalette = palette; }
    void setMatrixPaletteSize(int32_t size) { _matrixPaletteSize = size; }
    void setLightMask(uint32_t mask) { _lightMask = mask; }
    uint32_t getLightMask() const { return _lightMask; }
    void setCullFaceEnabled(bool enabled) { _cullFaceEnabled = enabled; }
    void setCullFace(GLenum face) { _cullFace = face; }
    void setDepthTestEnabled(bool enabled) { _depthTestEnabled = enabled; }
    void setDepthWriteEnabled(bool enabled) { _depthWriteEnabled = enabled; }
    /// Overrides the derived material id (0 is a material of its own too).
    void setMaterialID(uint32_t id) { _materialID = id; }

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _programState; }
    const BlendFunc& getBlendType() const { return _blend; }
    GLuint getVertexArray() const { return _vao; }
    const Mat4& getModelView() const { return _mv; }

    // Called by the renderer.
    void beginBatch();
    void drawInBatch();
    void endBatch();
    void drawAlone();

    /// Records the GL cull and depth state, then turns on what the mesh wants.
    void enableRenderState();
    /// Puts back what enableRenderState recorded.
    void resetRenderState();
    void deleteVAO();
    /// Sends the lights of the running scene that share a bit with the light mask.
    void applyLightUniforms();
    /// The uniform callback of "u_matrixPalette".
    void applyMatrixPalette(GLProgram* program, Uniform* uniform);
    /// Resizes the shared light arrays to the configured maxima, all zero.
    static void resetLightArrays();

private:
    void recordVAO();
    void setColorAndPalette();
    void drawElements();

    GLuint _textureID = 0;
    GLProgramState* _programState = nullptr;
    BlendFunc _blend = BlendFunc::DISABLE;
    Vec4 _displayColor = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
    const float* _matrixPalette = nullptr;
    int32_t _matrixPaletteSize = 0;
    uint32_t _materialID = 0;
    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLenum _primitive = GL_TRIANGLES;
    GLenum _indexFormat = GL_UNSIGNED_SHORT;
    int64_t _indexCount = 0;
    bool _cullFaceEnabled = false;
    GLenum _cullFace = GL_BACK;
    bool _depthTestEnabled = false;
    bool _depthWriteEnabled = false;
    bool _recordedCullFace = false;
    bool _recordedDepthTest = false;
    bool _recordedDepthWrite = false;
    Mat4 _mv;
    uint32_t _lightMask = UINT32_MAX;
};

} // namespace lark
