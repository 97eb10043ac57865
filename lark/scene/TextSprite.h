#pragma once

#include "core/BlendFunc.h"
#include "rendering/QuadCommand.h"
#include "rendering/TexturedQuad.h"
#include "scene/Node.h"

namespace lark {

class Texture2D;

/// The sprite through which a system-font label shows its rendered text:
/// one textured quad of the texture's content size, drawn with the sprite
/// program and a quad command, tinted by the displayed colour and opacity.
/// Its operations are the sprite's that labels use.
///
/// Text is mostly clear pixels: when drawing them could not change the
/// target (the sprite's own program, a blend that keeps the destination
/// under a zero colour), only the texture's inked part and a one-pixel clear
/// border are drawn, which samples the same texels as the whole quad there.
class TextSprite : public Node {
public:
    /// A sprite showing the whole texture (null: nothing to show); null only
    /// when allocation fails.
    static TextSprite* createWithTexture(Texture2D* texture);

    TextSprite();
    ~TextSprite() override;

    /// "<TextSprite | Tag = %d, TextureID = %u>".
    std::string description() const override;

    /// Takes the texture (retained) and its content size; the blend pair and
    /// the opacity-modifies-RGB flag follow its premultiplied alpha.
    bool initWithTexture(Texture2D* texture);

    Texture2D* getTexture() const { return _texture; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    /// The quad of the whole texture (what is drawn may be its inked part).
    const TexturedQuad& getQuad() const { return _quad; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    void updateColor() override;

private:
    bool drawsInkOnly() const;

    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifyRGB = true;
    bool _insideBounds = true;
    TexturedQuad _quad;
    /// The inked part's quad; `_hasInk` false when nothing is inked.
    TexturedQuad _inkQuad;
    bool _hasInk = false;
    GLProgramState* _inkProgramState = nullptr;
    QuadCommand _quadCommand;
};

} // namespace lark
