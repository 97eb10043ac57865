#include "scene/TextSprite.h"

#include "core/StringUtils.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"

namespace lark {

TextSprite* TextSprite::createWithTexture(Texture2D* texture) {
    return makeRef<TextSprite>([texture](TextSprite* sprite) { return sprite->initWithTexture(texture); });
}

TextSprite::TextSprite() = default;

TextSprite::~TextSprite() {
    if (_texture) {
        _texture->release();
    }
}

std::string TextSprite::description() const {
    return formatString("<TextSprite | Tag = %d, TextureID = %u>", _tag, _texture ? _texture->getName() : 0u);
}

bool TextSprite::initWithTexture(Texture2D* texture) {
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
    const bool premultiplied = !texture || texture->hasPremultipliedAlpha();
    _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _opacityModifyRGB = premultiplied;
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));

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
}

void TextSprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_texture || _texture->getName() == 0 || _contentSize.width <= 0 || _contentSize.height <= 0) {
        return;
    }
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        _insideBounds = renderer->isVisibleInWindow(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    _quadCommand.init(_globalZOrder, _texture->getName(), getGLProgramState(), _blendFunc, &_quad, 1,
                      transform, flags);
    renderer->addCommand(&_quadCommand);
}

} // namespace lark
