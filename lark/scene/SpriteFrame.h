#pragma once

#include "core/Clonable.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"

#include <string>

namespace lark {

class Texture2D;

/// A region of a texture: where it lies (in pixels and in points), whether
/// it is stored turned by 90 degrees, and how it sits in the untrimmed
/// picture it was cut from. Point values are the pixel values divided by
/// the director's content scale factor at initialisation.
class SpriteFrame : public Ref, public Clonable {
public:
    /// A frame over `texture` (retained; may be null), autoreleased.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                         const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);
    /// As initWithTexture without a texture: getTexture loads `fileName`
    /// through the texture cache when asked.
    bool initWithTextureFilename(const std::string& fileName, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

    /// A new frame with the same values and texture, autoreleased.
    SpriteFrame* clone() const override;

    const Vec2& getOffset() const { return _offset; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    const Size& getOriginalSize() const { return _originalSize; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    const Rect& getRect() const { return _rect; }
    const Rect& getRectInPixels() const { return _rectInPixels; }
    bool isRotated() const { return _rotated; }
    const std::string& getTextureFilename() const { return _textureFilename; }

    /// The texture given, else the one the texture cache loads for the file
    /// name (not kept; null when it cannot be loaded), else null.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);

private:
    void store(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
               const Size& untrimmedSizeInPixels);

    Vec2 _offset;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
};

} // namespace lark
