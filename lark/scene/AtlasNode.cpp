/*
 * Draws a texture atlas as a grid of equally sized items. Initialising creates the atlas, then
 * takes the blending, the opacity-into-colour flag and the item grid from its texture. Draw
 * submits the first _quadsToDraw quads as one quad command, and getColor returns the colour as
 * set, kept in _colorUnmodified.
 */
#include "scene/AtlasNode.h"

#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"

#include <new>

namespace lark {

AtlasNode::~AtlasNode() {
    if (_textureAtlas) {
        _textureAtlas->release();
    }
}

bool AtlasNode::initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int64_t itemsToRender) {
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas) {
        return false;
    }
    // The old atlas is released only after the new one has been allocated.
    if (_textureAtlas) {
        _textureAtlas->release();
    }
    _textureAtlas = atlas;
    // On failure the new atlas stays held, and the destructor releases it.
    if (!_textureAtlas->initWithTextureAndCapacity(texture, itemsToRender)) {
        return false;
    }
    updateBlendFunc();
    _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
    computeItemGrid();
    _quadsToDraw = itemsToRender;
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

void AtlasNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void AtlasNode::computeItemGrid() {
    Texture2D* texture = getTexture();
    // A missing texture, or an item size of zero or less, gives an empty grid and avoids dividing
    // by zero.
    if (!texture || _itemWidth <= 0 || _itemHeight <= 0) {
        _itemsPerRow = _itemsPerColumn = 0;
        return;
    }
    const Size size = _useTexturePixelSize ? texture->getContentSizeInPixels() : texture->getContentSize();
    // For example, a 100x64 texture with 32x16 items gives 4 items per column and int(3.125) = 3
    // per row, so partial items are dropped.
    _itemsPerColumn = int(size.height / float(_itemHeight));
    _itemsPerRow = int(size.width / float(_itemWidth));
}

Texture2D* AtlasNode::getTexture() const {
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture) {
    // Before init there is no atlas, so a texture set then is ignored.
    if (!_textureAtlas) {
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

// The quads take the displayed opacity into their colours in updateColor,
// once; the node keeps the colour as set.
void AtlasNode::setColor(const Color3B& color) {
    _colorUnmodified = color;
    Node::setColor(color);
}

const Color3B& AtlasNode::getColor() const {
    return _colorUnmodified;
}

void AtlasNode::setOpacity(uint8_t opacity) {
    Node::setOpacity(opacity);
}

void AtlasNode::setOpacityModifyRGB(bool modify) {
    // The colour is read before the flag changes, then set again, so that it passes through
    // setColor under the new flag.
    const Color3B color = getColor();
    _isOpacityModifyRGB = modify;
    setColor(color);
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Nothing is drawn without an atlas, a texture or a positive quad count.
    if (!_textureAtlas || !_textureAtlas->getTexture() || _quadsToDraw <= 0) {
        return;
    }
    // _quadCommand is a member that is initialised again on each draw, and its address goes to the
    // renderer.
    _quadCommand.init(_globalZOrder, _textureAtlas->getTexture()->getName(), getGLProgramState(), _blendFunc,
                      _textureAtlas->getQuads(), _quadsToDraw, transform, flags);
    renderer->addCommand(&_quadCommand);
}

} // namespace lark
