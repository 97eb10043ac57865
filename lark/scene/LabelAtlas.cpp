/*
 * Turns a byte string into one textured quad per character in an AtlasNode's texture atlas.
 * initWithString sizes the atlas for the text and then calls setString. setString stores the text,
 * growing the atlas or cutting the text, and calls updateAtlasValues to write each quad's position
 * and texture rectangle. It then sets the content size and the draw count. updateColor later
 * rewrites only the vertex colours of quads the atlas already counts. _mapStartChar must be set
 * before setString, since every item index is measured from it.
 */
#include "scene/LabelAtlas.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/StringUtils.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"

#include <algorithm>
#include <new>

namespace lark {

LabelAtlas* LabelAtlas::create() {
    return makeRef(new (std::nothrow) LabelAtlas(), [](LabelAtlas*) { return true; });
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    // The atlas gets room for the initial text; a later, longer string grows it in setString.
    if (!initWithTexture(texture, itemWidth, itemHeight, int64_t(text.size()))) {
        return false;
    }
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

std::string LabelAtlas::description() const {
    return formatString("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

void LabelAtlas::setString(const std::string& text) {
    if (!_textureAtlas) {
        return;
    }
    std::string shown = text;
    const int64_t length = int64_t(text.size());
    // Growth is tried only when the text is longer than the quads already counted. If setCapacity
    // fails, the string is cut to the current capacity: 40 characters with a capacity of 32 keep
    // the first 32.
    if (length > _textureAtlas->getTotalQuads() && !_textureAtlas->setCapacity(length)) {
        // Only what the atlas can hold is shown.
        shown.resize(size_t(std::max<int64_t>(_textureAtlas->getCapacity(), 0)));
        log("LabelAtlas: %lld characters do not fit; %zu are shown", static_cast<long long>(length),
            shown.size());
    }
    _string = shown;
    // The atlas step and the size are overridable: a subclass's may let go
    // of the label.
    const RetainGuard self(this);
    updateAtlasValues();
    setContentSize(Size(float(_string.size()) * float(_itemWidth), float(_itemHeight)));
    _quadsToDraw = int64_t(_string.size());
}

void LabelAtlas::updateAtlasValues() {
    if (_itemsPerRow == 0 || !_textureAtlas || !_textureAtlas->getTexture()) {
        return;
    }
    Texture2D* texture = _textureAtlas->getTexture();
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float itemWidthInPixels = _useTexturePixelSize ? float(_itemWidth) : _itemWidth * scale;
    const float itemHeightInPixels = _useTexturePixelSize ? float(_itemHeight) : _itemHeight * scale;
    const float textureWide = float(texture->getPixelWidth());
    const float textureHigh = float(texture->getPixelHeight());
    // Bounded by capacity, so no quad past the atlas buffer is written.
    const int64_t count = std::min<int64_t>(int64_t(_string.size()), _textureAtlas->getCapacity());
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

    TexturedQuad* quads = _textureAtlas->getQuads();
    for (int64_t i = 0; i < count; ++i) {
        // The item index is the byte minus the first mapped character. With _mapStartChar 48, '3'
        // (51) gives 3, which with 10 items per row is column 3, row 0.
        const uint8_t a = uint8_t(static_cast<unsigned char>(_string[size_t(i)]) - _mapStartChar);
        const int column = a % _itemsPerRow;
        const int row = a / _itemsPerRow;
        // Texture coordinates are item pixels over texture pixels. An item 16 points wide at scale
        // 2 on a 256-pixel texture gives column 3 the range 0.375 to 0.5. With
        // _useTexturePixelSize the item sizes are already taken as pixels.
        const float left = column * itemWidthInPixels / textureWide;
        const float right = left + itemWidthInPixels / textureWide;
        const float top = row * itemHeightInPixels / textureHigh;
        const float bottom = top + itemHeightInPixels / textureHigh;

        TexturedQuad& quad = quads[i];
        // Geometry stays in points: character i spans x from i × item width to (i + 1) × item
        // width, and y from 0 to the item height.
        const float x0 = float(i * _itemWidth);
        const float x1 = x0 + float(_itemWidth);
        const float y1 = float(_itemHeight);
        quad.tl = {Vec3(x0, y1, 0), color, {left, top}};
        quad.bl = {Vec3(x0, 0, 0), color, {left, bottom}};
        quad.tr = {Vec3(x1, y1, 0), color, {right, top}};
        quad.br = {Vec3(x1, 0, 0), color, {right, bottom}};
    }
    // The atlas's quad total is only ever raised here; setString sets _quadsToDraw from the string
    // length afterwards.
    if (count > _textureAtlas->getTotalQuads()) {
        _textureAtlas->addToTotalQuads(count - _textureAtlas->getTotalQuads());
    }
}

void LabelAtlas::updateColor() {
    if (!_textureAtlas) {
        return;
    }
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // With opacity folded into RGB, each channel is scaled: red 200 at opacity 128 becomes 100.
    if (_isOpacityModifyRGB) {
        color.r = uint8_t(color.r * _displayedOpacity / 255.0f);
        color.g = uint8_t(color.g * _displayedOpacity / 255.0f);
        color.b = uint8_t(color.b * _displayedOpacity / 255.0f);
    }
    // Only quads the atlas already counts are recoloured, each through updateQuad on a copy.
    const int64_t count = std::min<int64_t>(int64_t(_string.size()), _textureAtlas->getTotalQuads());
    TexturedQuad* quads = _textureAtlas->getQuads();
    for (int64_t i = 0; i < count; ++i) {
        TexturedQuad quad = quads[i];
        quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = color;
        _textureAtlas->updateQuad(&quad, i);
    }
}

} // namespace lark
