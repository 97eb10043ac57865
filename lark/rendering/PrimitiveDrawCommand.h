#pragma once

#include "core/BlendFunc.h"
#include "core/Mat4.h"
#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

namespace lark {

class DrawPrimitive;
class GLProgramState;

/// Draws one primitive with a texture, a program state and a blend pair.
/// Nothing is retained: the owner keeps them alive until the render is done.
class PrimitiveDrawCommand : public RenderCommand {
public:
    PrimitiveDrawCommand();
    ~PrimitiveDrawCommand() override = default;

    void init(float globalZOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blend,
              DrawPrimitive* primitive, const Mat4& modelView, uint32_t flags);

    /// Binds the texture on unit 0, sets the blend pair, applies the program
    /// state with the model-view and draws the primitive.
    void draw();

    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _programState; }
    const BlendFunc& getBlendType() const { return _blend; }
    DrawPrimitive* getPrimitive() const { return _primitive; }
    const Mat4& getModelView() const { return _mv; }

private:
    GLuint _textureID = 0;
    GLProgramState* _programState = nullptr;
    BlendFunc _blend = BlendFunc::DISABLE;
    DrawPrimitive* _primitive = nullptr;
    Mat4 _mv;
};

} // namespace lark
