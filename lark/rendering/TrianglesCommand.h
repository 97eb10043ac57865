#pragma once

#include "core/BlendFunc.h"
#include "core/Mat4.h"
#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

class GLProgramState;
struct TexturedVertex;

/// Indexed triangles over one texture with one program and blend pair,
/// batched by the renderer with the neighbouring triangles commands of the
/// same material. Vertices and indices stay the owner's.
class TrianglesCommand : public RenderCommand {
public:
    /// The owner's geometry: indices refer to `verts`.
    struct Triangles {
        const TexturedVertex* verts = nullptr;
        const GLushort* indices = nullptr;
        int64_t vertCount = 0;
        int64_t indexCount = 0;
    };

    TrianglesCommand();
    ~TrianglesCommand() override = default;

    /// Stores the triangles and the model-view; the material id is
    /// recomputed only when the texture, blend pair or program state changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& modelViewTransform, uint32_t flags);

    /// Binds the texture on unit 0, sets the blend pair and applies the
    /// program state with the command's model-view.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    const TexturedVertex* getVertices() const { return _triangles.verts; }
    const GLushort* getIndices() const { return _triangles.indices; }
    int64_t getVertexCount() const { return _triangles.vertCount; }
    int64_t getIndexCount() const { return _triangles.indexCount; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    const Mat4& getModelView() const { return _mv; }

protected:
    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Triangles _triangles;
    Mat4 _mv;
};

} // namespace lark
