#pragma once

#include "core/BlendFunc.h"
#include "core/Color3B.h"
#include "rendering/QuadCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <cstdint>

namespace lark {

class TextureAtlas;

/// Draws a run of equal items cut from a texture laid out as a grid, one
/// quad per item in a texture atlas, with one quad command.
class AtlasNode : public Node, public TextureProtocol {
public:
    AtlasNode() = default;
    ~AtlasNode() override;

    /// Items of itemWidth x itemHeight points, room for itemsToRender quads.
    /// False when the texture atlas cannot be made.
    bool initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int64_t itemsToRender);

    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    /// Rewrites the quads; nothing in the atlas node itself.
    virtual void updateAtlasValues() {}
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    /// Measures the grid on the texture's pixels instead of its points; set
    /// it before init.
    void setUseTexturePixelSize(bool use) { _useTexturePixelSize = use; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    int64_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(int64_t count) { _quadsToDraw = count; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }

protected:
    void updateBlendFunc();
    void computeItemGrid();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified = Color3B::BLACK;
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc{0, 0};
    int64_t _quadsToDraw = 0;
    bool _useTexturePixelSize = false;
    QuadCommand _quadCommand;
};

} // namespace lark
