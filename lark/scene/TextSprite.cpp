/*
 * Builds the sprite that draws a label's rendered text texture as one tinted quad. initWithTexture
 * retains the texture and picks the blend pair and program from its alpha mode. It then builds two
 * quads: one over the whole texture, and one over only its inked pixels plus a clear border.
 * updateColor writes the displayed colour into both quads. draw submits one quad command per
 * frame, using the ink quad whenever clear texels could not change the target.
 */
#include "scene/TextSprite.h"

#include "core/StringUtils.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"

#include <algorithm>

namespace lark {

TextSprite* TextSprite::createWithTexture(Texture2D* texture) {
    // The lambda runs initWithTexture on the new sprite; makeRef is given only the result of that
    // call.
    return makeRef<TextSprite>([texture](TextSprite* sprite) { return sprite->initWithTexture(texture); });
}

TextSprite::TextSprite() = default;

TextSprite::~TextSprite() {
    // Balances the retain taken in initWithTexture; a sprite that was never initialised holds
    // null.
    if (_texture) {
        _texture->release();
    }
}

std::string TextSprite::description() const {
    return formatString("<TextSprite | Tag = %d, TextureID = %u>", _tag, _texture ? _texture->getName() : 0u);
}

// Retaining the new texture before releasing the old one keeps it alive when the same texture is
// passed in again.
bool TextSprite::initWithTexture(Texture2D* texture) {
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
    // A null texture counts as premultiplied, so an empty sprite gets the premultiplied blend pair
    // and opacity-modifies-RGB.
    const bool premultiplied = !texture || texture->hasPremultipliedAlpha();
    _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _opacityModifyRGB = premultiplied;
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));

    // With no texture, the size and all texture coordinates are zero, so draw skips the sprite.
    const Size size = texture ? texture->getContentSize() : Size::ZERO;
    setContentSize(size);
    // The texture's top row is the text's top: v runs down from the quad's top.
    const float maxS = texture ? texture->getMaxS() : 0.0f;
    const float maxT = texture ? texture->getMaxT() : 0.0f;
    _quad.tl.vertices = Vec3(0, size.height, 0);
    _quad.tl.texCoords = {0, 0};
    _quad.bl.vertices = Vec3(0, 0, 0);
    _quad.bl.texCoords = {0, maxT};
    _quad.tr.vertices = Vec3(size.width, size.height, 0);
    _quad.tr.texCoords = {maxS, 0};
    _quad.br.vertices = Vec3(size.width, 0, 0);
    _quad.br.texCoords = {maxS, maxT};

    // The ink, grown by one clear pixel so that linear filtering at its edge
    // blends with the same neighbours as in the whole quad.
    _inkProgramState = getGLProgramState();
    _hasInk = false;
    // Starts as a copy of the whole quad, so its fields stay defined when the texture has no ink.
    _inkQuad = _quad;
    if (texture && texture->getPixelWidth() > 0 && texture->getPixelHeight() > 0) {
        const Rect ink = texture->getInkRectInPixels();
        _hasInk = ink.size.width > 0 && ink.size.height > 0;
        if (_hasInk) {
            const float pixelsWide = float(texture->getPixelWidth());
            const float pixelsHigh = float(texture->getPixelHeight());
            const float left = std::max(ink.getMinX() - 1, 0.0f);
            const float right = std::min(ink.getMaxX() + 1, pixelsWide);
            const float top = std::max(ink.getMinY() - 1, 0.0f);
            const float bottom = std::min(ink.getMaxY() + 1, pixelsHigh);
            // Pixel edges map linearly to points and texture coordinates. Example: a 100x50-pixel
            // texture, 50x25 points, maxS = maxT = 1, ink x 10..40 and y 5..20 grow to 9..41 and
            // 4..21. That gives x 4.5..20.5, y 14.5..23, s 0.09..0.41 and t 0.08..0.42.
            const float x0 = size.width * left / pixelsWide;
            const float x1 = size.width * right / pixelsWide;
            // Pixel rows count down from the top, while quad y counts up, hence the 1 - row/height
            // flip.
            const float y0 = size.height * (1 - bottom / pixelsHigh);
            const float y1 = size.height * (1 - top / pixelsHigh);
            const float s0 = maxS * left / pixelsWide;
            const float s1 = maxS * right / pixelsWide;
            const float t0 = maxT * top / pixelsHigh;
            const float t1 = maxT * bottom / pixelsHigh;
            _inkQuad.tl.vertices = Vec3(x0, y1, 0);
            _inkQuad.tl.texCoords = {s0, t0};
            _inkQuad.bl.vertices = Vec3(x0, y0, 0);
            _inkQuad.bl.texCoords = {s0, t1};
            _inkQuad.tr.vertices = Vec3(x1, y1, 0);
            _inkQuad.tr.texCoords = {s1, t0};
            _inkQuad.br.vertices = Vec3(x1, y0, 0);
            _inkQuad.br.texCoords = {s1, t1};
        }
    }
    // Fills the colours of both freshly built quads.
    updateColor();
    return true;
}

void TextSprite::setOpacityModifyRGB(bool modify) {
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

void TextSprite::updateColor() {
    // With opacity-modifies-RGB on, each channel is scaled by opacity using integer division.
    // Example: red 200 at opacity 128 gives 200*128/255 = 100.
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        color.r = uint8_t(color.r * _displayedOpacity / 255);
        color.g = uint8_t(color.g * _displayedOpacity / 255);
        color.b = uint8_t(color.b * _displayedOpacity / 255);
    }
    _quad.tl.colors = color;
    _quad.bl.colors = color;
    _quad.tr.colors = color;
    _quad.br.colors = color;
    // The ink quad is tinted the same way so that both draw paths look alike.
    _inkQuad.tl.colors = color;
    _inkQuad.bl.colors = color;
    _inkQuad.tr.colors = color;
    _inkQuad.br.colors = color;
}

bool TextSprite::drawsInkOnly() const {
    // A zero texel gives a zero colour in the sprite program; these keep the
    // destination as it is under it.
    const bool keepsDestination = _blendFunc.dst == GL_ONE || _blendFunc.dst == GL_ONE_MINUS_SRC_ALPHA ||
                                  _blendFunc.dst == GL_ONE_MINUS_SRC_COLOR;
    // True only if the program is still the one set in initWithTexture. A program set after
    // initialisation always gets the whole quad drawn.
    return keepsDestination && _inkProgramState && getGLProgramState() == _inkProgramState;
}

void TextSprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Nothing is drawn without a live GL texture name or a positive content size.
    if (!_texture || _texture->getName() == 0 || _contentSize.width <= 0 || _contentSize.height <= 0) {
        return;
    }
    // The window test is redone only when the transform has changed; otherwise the last result is
    // reused.
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        _insideBounds = renderer->isVisibleInWindow(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    const TexturedQuad* quad = &_quad;
    if (drawsInkOnly()) {
        // In the ink-only case, a texture with no inked pixels draws nothing at all.
        if (!_hasInk) {
            return;
        }
        quad = &_inkQuad;
    }
    // One quad is submitted, either the whole one or the ink one; the command is a member, so it
    // must outlive the frame it is added to.
    _quadCommand.init(_globalZOrder, _texture->getName(), getGLProgramState(), _blendFunc, quad, 1, transform,
                      flags);
    renderer->addCommand(&_quadCommand);
}

} // namespace lark
