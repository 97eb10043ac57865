#pragma once

#include "core/BlendFunc.h"
#include "core/Color4B.h"
#include "core/Color4F.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "rendering/CustomCommand.h"
#include "scene/BlendProtocol.h"
#include "scene/Layer.h"

#include <string>

namespace lark {

/// A layer that fills its content rectangle with one colour and opacity,
/// through one custom command per draw: a four-vertex strip whose corners
/// are transformed on the CPU and whose colours change only in updateColor.
class LayerColor : public Layer, public BlendProtocol {
public:
    /// Transparent black over the whole window.
    static LayerColor* create();
    /// The colour over the whole window.
    static LayerColor* create(const Color4B& color);
    /// The colour over width × height from the layer's position.
    static LayerColor* create(const Color4B& color, float width, float height);

    LayerColor();
    ~LayerColor() override;

    std::string description() const override;
    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool init() override;
    void updateColor() override;

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    /// Always true.
    virtual bool initWithColor(const Color4B& color, float width, float height);
    /// The colour over the whole window.
    virtual bool initWithColor(const Color4B& color);

    /// Corners in node space and their colours, in the order (0, 0),
    /// (width, 0), (0, height), (width, height).
    const Vec2* getCornerPositions() const { return _squareVertices; }
    const Color4F* getCornerColors() const { return _squareColors; }

protected:
    /// Runs inside the render pass: draws the strip.
    void onDraw(const Mat4& transform, uint32_t flags);
    /// Fills the layer by clearing a scissored rectangle instead of drawing,
    /// when that yields the same pixels: the layer's own program, one opaque colour that the blend
    /// pair lets replace what is there, no depth, stencil or scissor test,
    /// and corners that land on whole pixels of an upright rectangle. A
    /// clear needs no GL program, so a frame whose only coloured layers are
    /// such backgrounds compiles no colour program variant. False, nothing
    /// done, otherwise.
    bool fillByClearing() const;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];
};

} // namespace lark
