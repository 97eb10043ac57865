/*
 * Builds and holds sprite frames. Both init paths record the pixel rectangle, offset and untrimmed
 * size through store, which also works out point values by dividing by the director's content
 * scale factor as it stands at that moment. A frame either retains a texture directly or keeps
 * only a file name; with only a file name, getTexture asks the texture cache on each call. clone
 * copies the values through the file-name path and then attaches the same texture with setTexture,
 * so the copy ends up with both the file name and the texture.
 */
#include "scene/SpriteFrame.h"

#include "core/Director.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"

namespace lark {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    return makeRef<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    });
}

SpriteFrame::~SpriteFrame() {
    safeRelease(_texture);
}

void SpriteFrame::store(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                        const Size& untrimmedSizeInPixels) {
    // The scale is read on each store, so later changes to the factor do not reach frames already
    // made. With scale 2, a pixel rect {{10,20},{64,32}} becomes {{5,10},{32,16}} in points.
    const float scale = Director::getInstance()->getContentScaleFactor();
    _rectInPixels = rectInPixels;
    _rect = Rect(rectInPixels.origin.x / scale, rectInPixels.origin.y / scale,
                 rectInPixels.size.width / scale, rectInPixels.size.height / scale);
    _offsetInPixels = offsetInPixels;
    _offset = Vec2(offsetInPixels.x / scale, offsetInPixels.y / scale);
    _originalSizeInPixels = untrimmedSizeInPixels;
    _originalSize = Size(untrimmedSizeInPixels.width / scale, untrimmedSizeInPixels.height / scale);
    _rotated = rotated;
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    // Retaining before releasing means that re-initialising with the texture already held never
    // drops its count to zero in between.
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;
    _textureFilename.clear();
    store(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& fileName, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    // Any texture from an earlier init is let go. From here on, getTexture resolves the file name
    // lazily through the cache.
    safeRelease(_texture);
    _texture = nullptr;
    _textureFilename = fileName;
    store(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    return true;
}

SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* copy = makeRef<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels,
                                              _originalSizeInPixels);
    });
    // Only a copy that was created gets the texture. setTexture retains it, so the source and the
    // copy each hold a reference.
    if (copy) {
        copy->setTexture(_texture);
    }
    return copy;
}

Texture2D* SpriteFrame::getTexture() const {
    if (_texture) {
        return _texture;
    }
    if (!_textureFilename.empty()) {
        // The cached texture is returned without being retained or stored in the frame, so each
        // call goes back to the cache.
        return Director::getInstance()->getTextureCache()->loadTexture(_textureFilename);
    }
    return nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
    // Setting the texture already held returns early and skips a needless retain and release.
    if (_texture == texture) {
        return;
    }
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;
}

} // namespace lark
