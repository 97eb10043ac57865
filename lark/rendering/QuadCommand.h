#pragma once

#include "core/BlendFunc.h"
#include "core/Mat4.h"
#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

namespace lark {

class GLProgramState;
struct TexturedQuad;

/// Quads over one texture with one program and blend pair, drawn by the
/// renderer in a batch with the neighbouring quad commands of the same
/// material. The quads stay the owner's; the renderer transforms copies of
/// them by the command's model-view when the command is queued, so the quads
/// are read at Renderer::addCommand. An owner that has the transformed quads
/// at hand writes them itself (Renderer::addQuadCommandToFill).
class QuadCommand : public RenderCommand {
public:
    QuadCommand();
    ~QuadCommand() override = default;

    /// Stores the quads and the model-view. The material id is recomputed
    /// only when the texture, the blend pair or the program state changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const TexturedQuad* quads, int64_t quadCount, const Mat4& modelViewTransform, uint32_t flags) {
        _mv = modelViewTransform;
        init(globalOrder, textureID, glProgramState, blendType, quads, quadCount, nullptr, flags);
    }
    /// The same, with a model-view the command reads where it is (null: the
    /// one stored before): it must stay unchanged until the render, as the
    /// command does. Spares the copy to an owner that keeps its matrix.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const TexturedQuad* quads, int64_t quadCount, const Mat4* keptModelView, uint32_t flags) {
        _keptMV = keptModelView;
        RenderCommand::init(globalOrder, getModelView(), flags);
        _quads = quads;
        _quadsCount = quadCount;
        if (_textureID != textureID || _blendType.src != blendType.src || _blendType.dst != blendType.dst ||
            _glProgramState != glProgramState) {
            _textureID = textureID;
            _blendType = blendType;
            _glProgramState = glProgramState;
            updateMaterialID();
        }
    }

    /// Binds the texture on unit 0, sets the blend pair and applies the
    /// program state with the command's model-view.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    // The renderer's note of the last run of quad commands the command
    // started, and in which of its frames (between two queue resets).
    uint64_t getQueuedFrame() const { return _queuedFrame; }
    int64_t getQueuedRun() const { return _queuedRun; }
    void setQueued(uint64_t frame, int64_t run) {
        _queuedFrame = frame;
        _queuedRun = run;
    }
    GLuint getTextureID() const { return _textureID; }
    const TexturedQuad* getQuads() const { return _quads; }
    int64_t getQuadCount() const { return _quadsCount; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    const Mat4& getModelView() const { return _keptMV ? *_keptMV : _mv; }

protected:
    /// 0 when the program state has user uniforms (the command is never
    /// merged); otherwise the 32-bit xxHash of the program name, the texture
    /// name and the two blend factors.
    void updateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    const TexturedQuad* _quads = nullptr;
    int64_t _quadsCount = 0;
    uint64_t _queuedFrame = UINT64_MAX;
    int64_t _queuedRun = -1;
    const Mat4* _keptMV = nullptr;
    // Last: a command that keeps its model-view elsewhere never reads it.
    Mat4 _mv;
};

} // namespace lark
