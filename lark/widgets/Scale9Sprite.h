#pragma once

#include "core/Rect.h"
#include "core/Size.h"
#include "core/Vec2.h"
#include "core/Vector.h"
#include "scene/Node.h"

#include <string>

namespace lark {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
} // namespace lark

namespace lark::ui {

/// A picture stretched to any size with an undistorted border. Cap insets
/// cut the picture into a 3 x 3 grid: corners keep their size, the top and
/// bottom edges stretch across, the left and right edges up and down, the
/// centre both ways. Each cell is a sprite over part of the same texture,
/// kept in a protected list beside the normal children. With slicing off
/// the whole picture is drawn once, unstretched.
class Scale9Sprite : public Node {
public:
    /// An empty node; null when allocation fails.
    static Scale9Sprite* create();

    Scale9Sprite();
    ~Scale9Sprite() override;

    // Scale: the sign stored in the node follows the flip flags; the getters
    // answer the unflipped scale.
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override { return getScaleX(); }
    void setScale(float scaleX, float scaleY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExit() override;
    void onExitTransitionStarted() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    bool init() override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // Initialisers: all answer true whether or not a picture was found,
    // except the frame-name forms, which answer false for an unknown frame.
    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFileAndRect(const std::string& file, const Rect& rect);
    virtual bool initWithFileAndInsets(const Rect& capInsets, const std::string& file);
    virtual bool initWithFileOnly(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteFrameOnly(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    virtual bool initWithSpriteFrameNameOnly(const std::string& name);
    virtual bool initWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool initWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets);
    virtual bool initWithBatchNodeRotated(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                          const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);

    /// Slices the picture again with the given region (zero: the whole
    /// texture), offset, untrimmed size (zero: the region's) and insets (zero:
    /// thirds). False when there is no picture; the old pieces are gone then.
    virtual bool updateWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated,
                                         const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    virtual bool setSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const { return _flippedY; }
    /// Lays the pieces out again when the size changed, and sorts them.
    virtual void refreshIfDirty();

    /// Slices again with new insets, keeping the content size.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return _preferredSize; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    const Size& getOriginalSize() const { return _originalSize; }
    /// The whole picture, or null.
    Sprite* getSprite() const { return _scale9Image; }
    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    // The border and centre sizes of the unstretched grid.
    float getInsetLeft() const { return _topLeftSize.width; }
    float getInsetTop() const { return _topLeftSize.height; }
    float getInsetRight() const { return _bottomRightSize.width; }
    float getInsetBottom() const { return _bottomRightSize.height; }

    enum Piece { TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTRE, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT, PIECES };
    /// The sprite of one cell, or null when the cell is empty or slicing is off.
    Sprite* getPiece(Piece piece) const { return _pieces[piece]; }

protected:
    void cleanupSlicedSprites();
    void createSlicedSprites();
    void updatePositions();
    void adjustScale9ImagePosition();

    bool _spritesGenerated = false;
    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsetsInternal;
    bool _positionsAreDirty = true;
    Sprite* _scale9Image = nullptr;
    Sprite* _pieces[PIECES] = {};
    bool _scale9Enabled = true;
    Size _topLeftSize;
    Size _centerSize;
    Size _bottomRightSize;
    Vec2 _centerOffset;
    Size _originalSize;
    Vec2 _offset;
    Size _preferredSize;
    Rect _capInsets;
    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
    bool _flippedX = false;
    bool _flippedY = false;
};

} // namespace lark::ui
