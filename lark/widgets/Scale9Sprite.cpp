/*
 * Draws a picture either whole or cut into nine pieces, so the corners keep their size while the
 * edges and centre stretch to the content size. updateWithSprite records the picture's region,
 * trim offset, rotation, untrimmed size and cap insets. createSlicedSprites cuts nine texture
 * cells and adds them as protected children. visit calls refreshIfDirty, which computes the
 * pieces' positions and scales whenever a setter has marked them dirty. Colour, opacity and tree
 * events are passed to the picture and pieces by hand, and many members hold a retain on the node
 * because overridable setters and the pieces' exit calls may release it mid-call.
 */
#include "widgets/Scale9Sprite.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "rendering/Texture2D.h"
#include "scene/ChildrenVisit.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

namespace lark::ui {

namespace {

/// The part of `cell` inside `bounds`; an empty overlap has zero size.
Rect clipTo(const Rect& cell, const Rect& bounds) {
    const float x = std::max(cell.origin.x, bounds.origin.x);
    const float y = std::max(cell.origin.y, bounds.origin.y);
    const float right = std::min(cell.origin.x + cell.size.width, bounds.origin.x + bounds.size.width);
    const float top = std::min(cell.origin.y + cell.size.height, bounds.origin.y + bounds.size.height);
    // Example: cell 0,0,30,30 against bounds 10,5,100,100 gives 10,5,20,25. A cell with no overlap
    // gets zero width or height, and createSlicedSprites makes no piece for it.
    return Rect(x, y, std::max(0.0f, right - x), std::max(0.0f, top - y));
}

} // namespace

Scale9Sprite* Scale9Sprite::create() {
    return makeRef<Scale9Sprite>();
}

Scale9Sprite::Scale9Sprite() {
    // Runs this class's own override; with no picture yet, only the node's anchor changes.
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scale9Sprite::~Scale9Sprite() {
    // Nothing runs calls out any more: the pieces only forget this node.
    for (Sprite*& piece : _pieces) {
        if (piece) {
            piece->setParent(nullptr);
            piece->release();
            piece = nullptr;
        }
    }
    _protectedChildren.clear();
    // Drops the retain taken when updateWithSprite first adopted the picture.
    safeRelease(_scale9Image);
}

bool Scale9Sprite::init() {
    // An empty node: with no picture, nothing is sliced and init succeeds.
    return initWithSprite(nullptr, Rect::ZERO, Rect::ZERO);
}

// Initialisers.

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    Sprite* sprite = Sprite::create(file);
    if (!sprite) {
        // A file that does not load still initialises an empty node; only the log shows it.
        log("Scale9Sprite: cannot load \"%s\"", shownInLog(file).c_str());
    }
    return initWithSprite(sprite, rect, capInsets);
}

bool Scale9Sprite::initWithFileAndRect(const std::string& file, const Rect& rect) {
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFileAndInsets(const Rect& capInsets, const std::string& file) {
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFileOnly(const std::string& file) {
    return initWithFileAndRect(file, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        // Nothing to show: the node stays empty, as with a file that does not load.
        log("Scale9Sprite: no sprite frame given");
        return initWithSprite(nullptr, Rect::ZERO, capInsets);
    }
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    // The frame's region, rotation, trim offset and untrimmed size go along so that slicing can
    // undo the trim.
    return initWithSpriteFull(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(),
                              frame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrameOnly(SpriteFrame* frame) {
    return initWithSpriteFrame(frame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("Scale9Sprite: no sprite frame \"%s\"", shownInLog(name).c_str());
        // Unlike a null frame passed directly, an unknown name makes the init fail.
        return false;
    }
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameNameOnly(const std::string& name) {
    return initWithSpriteFrameName(name, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated,
                                         const Rect& capInsets) {
    // Without frame data there is no trim offset, and the region's own size stands as the
    // untrimmed size.
    return initWithSpriteFull(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets) {
    return initWithSpriteRotated(sprite, rect, false, capInsets);
}

bool Scale9Sprite::initWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                      const Size& originalSize, const Rect& capInsets) {
    // Returns true whatever updateWithSprite returns, so a sprite without a frame leaves an empty
    // node.
    if (sprite) {
        updateWithSprite(sprite, rect, rotated, offset, originalSize, capInsets);
    }
    return true;
}

bool Scale9Sprite::initWithBatchNodeRotated(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                            const Rect& capInsets) {
    // Only the batch node's texture is used; with no batch node, the node stays empty.
    Sprite* sprite = batchNode ? Sprite::createWithTexture(batchNode->getTexture()) : nullptr;
    return initWithSpriteRotated(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets) {
    return initWithBatchNodeRotated(batchNode, rect, false, capInsets);
}

// Changing the picture or the grid.

bool Scale9Sprite::updateWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated,
                                           const Rect& capInsets) {
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets) {
    // The pieces' exit calls may let go of this node.
    const RetainGuard self(this);
    // Read before the pieces are cleared and set again once new pieces exist, so re-slicing keeps
    // the node's look.
    const uint8_t opacity = getOpacity();
    const Color3B colour = getColor();

    // The old pieces go first, even when the new sprite turns out to have no frame.
    cleanupSlicedSprites();

    if (sprite) {
        if (!sprite->getSpriteFrame()) {
            return false;
        }
        // The first picture is adopted and retained. Later ones only hand over their frame, so the
        // same sprite object stays the node's picture.
        if (!_scale9Image) {
            sprite->retain();
            _scale9Image = sprite;
        } else if (sprite != _scale9Image) {
            _scale9Image->setSpriteFrame(sprite->getSpriteFrame());
        }
    }
    if (!_scale9Image || !_scale9Image->getSpriteFrame()) {
        return false;
    }

    Rect region = rect;
    // A zero region means the whole texture: a 256x128 texture gives 0,0,256,128.
    if (region.equals(Rect::ZERO)) {
        Texture2D* texture = _scale9Image->getTexture();
        const Size size = texture ? texture->getContentSize() : Size::ZERO;
        region = Rect(0, 0, size.width, size.height);
    }
    // A zero original size means the region is untrimmed.
    const Size untrimmed = originalSize.equals(Size::ZERO) ? region.size : originalSize;

    _spriteRect = region;
    _offset = offset;
    _spriteFrameRotated = rotated;
    _originalSize = untrimmed;
    // Preferred size and content size both reset to the untrimmed size; setCapInsets puts the old
    // content size back afterwards.
    _preferredSize = untrimmed;
    _capInsetsInternal = capInsets;
    // createSlicedSprites may replace _capInsetsInternal with equal thirds, while _capInsets keeps
    // the caller's value.
    _capInsets = capInsets;

    // With scale 9 off, no pieces are made, and visit draws the picture whole.
    if (_scale9Enabled) {
        createSlicedSprites();
    }
    setContentSize(untrimmed);

    // Skipped on the first slicing: new pieces already take the displayed colour and opacity when
    // they are created.
    if (_spritesGenerated) {
        setOpacity(opacity);
        setColor(colour);
    }
    _spritesGenerated = true;
    return true;
}

bool Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        log("Scale9Sprite::setSpriteFrame: no frame given");
        return false;
    }
    // The frame's own region, rotation, offset and size choose the part of this texture to use.
    Sprite* sprite = Sprite::createWithTexture(frame->getTexture());
    return updateWithSprite(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(),
                            frame->getOriginalSize(), capInsets);
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    const RetainGuard self(this);
    const Size size = _contentSize;
    // Re-slices the current picture with the new insets. updateWithSprite resets the content size
    // to the untrimmed size, so the size from before is set again.
    updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    setContentSize(size);
}

void Scale9Sprite::setPreferredSize(const Size& size) {
    // The size setter may be a subclass's, which lets go of the sprite.
    const RetainGuard self(this);
    setContentSize(size);
    _preferredSize = size;
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) {
        return;
    }
    const RetainGuard self(this);
    _scale9Enabled = enabled;
    cleanupSlicedSprites();
    _transformUpdated = _transformDirty = _inverseDirty = true;
    // Turning scale 9 on re-slices the current picture; turning it off leaves no pieces.
    if (_scale9Enabled && _scale9Image) {
        updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, _capInsets);
    }
    _positionsAreDirty = true;
}

void Scale9Sprite::cleanupSlicedSprites() {
    // The pieces are forgotten before their exit calls run, and leave by
    // Node's removal of every child: a call that slices again meanwhile
    // finds none of them, and its own pieces stay.
    // Should an exit call throw, the pieces whose turn had not come stay
    // listed, and keep their places.
    Sprite* pieces[PIECES];
    std::copy(std::begin(_pieces), std::end(_pieces), std::begin(pieces));
    std::fill(std::begin(_pieces), std::end(_pieces), nullptr);
    const int uncaught = std::uncaught_exceptions();
    const ScopeExit release([this, &pieces, uncaught] {
        // An exception counts as thrown only when the count rose since entry, so a cleanup that
        // runs during some other unwinding does not put pieces back.
        const bool thrown = std::uncaught_exceptions() > uncaught;
        for (int i = 0; i < PIECES; ++i) {
            Sprite* piece = pieces[i];
            // A piece goes back only if no new slicing took its slot and it is still this node's
            // child.
            if (thrown && piece && !_pieces[i] && piece->getParent() == this) {
                _pieces[i] = piece;
            } else {
                // Every other piece loses the retain taken in createSlicedSprites.
                safeRelease(piece);
            }
        }
    });
    detachAllChildren(_protectedChildren, false);
}

void Scale9Sprite::createSlicedSprites() {
    // The old pieces' exit calls may slice again meanwhile, from settings
    // newer than this call's: their pieces stay, and this call has nothing
    // left to cut. Once only: an exit call that slices again each time,
    // every new piece given the same call, would otherwise never let the
    // cleanup end.
    cleanupSlicedSprites();
    if (std::any_of(std::begin(_pieces), std::end(_pieces), [](const Sprite* piece) { return piece; })) {
        return;
    }
    const float width = _originalSize.width;
    const float height = _originalSize.height;
    const Rect& region = _spriteRect;

    // Where the trimmed region lies in the untrimmed picture (y down). A
    // frame's offset points from the picture's centre to the region's centre
    // with y up, so it lowers the top gap.
    const float trimLeft = std::ceil(_offset.x + (width - region.size.width) / 2);
    // Example: untrimmed 100x80, region 60x40 and offset 5,-2 give trimLeft = ceil(5 + 20) = 25
    // and trimTop = ceil(20 + 2) = 22.
    const float trimTop = std::ceil((height - region.size.height) / 2 - _offset.y);

    if (_capInsetsInternal.equals(Rect::ZERO)) {
        // No insets means equal thirds: a 90x60 picture gets a 30x20 centre at 30,20.
        _capInsetsInternal = Rect(width / 3, height / 3, width / 3, height / 3);
    }

    // The untrimmed picture's origin in the texture. Turned, the picture's
    // bottom gap lies at the left of the region.
    const float textureX = _spriteFrameRotated ? region.origin.x - (height - region.size.height - trimTop)
                                               : region.origin.x - trimLeft;
    // Unrotated, the untrimmed picture's texture origin is the region origin minus the trim gaps:
    // a region at 200,50 with gaps 25,22 gives 175,28.
    const float textureY = _spriteFrameRotated ? region.origin.y - trimLeft : region.origin.y - trimTop;
    // The region inside the untrimmed picture, with y down; cells are clipped to it so that none
    // reaches past the region.
    const Rect trimmed(trimLeft, trimTop, region.size.width, region.size.height);

    const float left = _capInsetsInternal.origin.x;
    const float top = _capInsetsInternal.origin.y;
    const float centreWidth = _capInsetsInternal.size.width;
    const float centreHeight = _capInsetsInternal.size.height;
    // The right and bottom borders take what the left border and centre leave: width 90, left 30
    // and centre 30 give right 30.
    const float right = width - (left + centreWidth);
    const float bottom = height - (top + centreHeight);

    Rect cells[PIECES] = {
        Rect(0, 0, left, top),
        Rect(left, 0, centreWidth, top),
        Rect(left + centreWidth, 0, right, top),
        Rect(0, top, left, centreHeight),
        Rect(left, top, centreWidth, centreHeight),
        Rect(left + centreWidth, top, right, centreHeight),
        Rect(0, top + centreHeight, left, bottom),
        Rect(left, top + centreHeight, centreWidth, bottom),
        Rect(left + centreWidth, top + centreHeight, right, bottom),
    };
    // Kept before clipping, so the centre's shift can be measured afterwards.
    Rect centreUnclipped = cells[CENTRE];

    // Clipping is skipped only when the insets run past the picture on both axes.
    if (!(left + centreWidth > width && top + centreHeight > height)) {
        for (Rect& cell : cells) {
            cell = clipTo(cell, trimmed);
        }
    }

    // Into texture space. Turned, the picture's x runs down the texture and
    // its y runs leftwards.
    auto toTexture = [&](Rect& cell) {
        if (_spriteFrameRotated) {
            cell.origin =
                Vec2(textureX + height - cell.origin.y - cell.size.height, textureY + cell.origin.x);
        } else {
            cell.origin = Vec2(textureX + cell.origin.x, textureY + cell.origin.y);
        }
    };
    for (Rect& cell : cells) {
        toTexture(cell);
    }
    toTexture(centreUnclipped);

    _topLeftSize = Size(left, top);
    _centerSize = Size(centreWidth, centreHeight);
    // These unclipped sizes drive updatePositions, so the stretch follows the designed grid rather
    // than what survived the trim.
    _bottomRightSize = Size(right, bottom);

    const Rect& c = cells[CENTRE];
    const Rect& k = centreUnclipped;
    if (_spriteFrameRotated) {
        _centerOffset = Vec2((c.origin.y + c.size.width / 2) - (k.origin.y + k.size.width / 2),
                             (c.origin.x + c.size.height / 2) - (k.origin.x + k.size.height / 2));
    } else {
        // The centre offset is how far clipping moved the centre cell's middle, with y up;
        // updatePositions scales it with the stretch. Example: a centre 30 wide at 30, clipped
        // from the left to 20 wide at 40, moves its middle from 45 to 50, an offset of 5.
        _centerOffset = Vec2((c.origin.x + c.size.width / 2) - (k.origin.x + k.size.width / 2),
                             (k.origin.y + k.size.height / 2) - (c.origin.y + c.size.height / 2));
    }

    Texture2D* texture = _scale9Image->getTexture();
    // The centre is made first and the corners last. This is the order in which pieces join the
    // protected list, and refreshIfDirty's stable sort keeps it among pieces that compare equal.
    static const Piece kCreationOrder[PIECES] = {CENTRE,   TOP,       BOTTOM,      LEFT,        RIGHT,
                                                 TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT};
    for (Piece piece : kCreationOrder) {
        const Rect& cell = cells[piece];
        // Cells emptied by clipping or by zero insets get no piece; updatePositions passes over
        // missing pieces.
        if (!(cell.size.width > 0 && cell.size.height > 0)) {
            continue;
        }
        Sprite* sprite = Sprite::createWithTexture(texture, cell, _spriteFrameRotated);
        if (!sprite) {
            continue;
        }
        // The slot's own retain, released by cleanupSlicedSprites or the destructor.
        sprite->retain();
        _pieces[piece] = sprite;
        // A new piece starts with the node's current displayed colour and opacity.
        sprite->updateDisplayedColor(_displayedColor);
        sprite->updateDisplayedOpacity(_displayedOpacity);
        _reorderProtectedChildDirty = true;
        // Joins the protected list by hand, with beforeAddingChild and finishAddingChild around
        // the parent link.
        beforeAddingChild(sprite);
        _protectedChildren.pushBack(sprite);
        sprite->setParent(this);
        finishAddingChild(sprite);
    }
    _positionsAreDirty = true;
}

// Layout of the pieces.

void Scale9Sprite::refreshIfDirty() {
    if (_positionsAreDirty) {
        updatePositions();
        adjustScale9ImagePosition();
        _positionsAreDirty = false;
    }
    if (_reorderProtectedChildDirty) {
        std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(), childOrderLess);
        _reorderProtectedChildDirty = false;
    }
}

// Anchors each piece on the side facing the centre and sets it on the borders of the stretched
// centre. Corners are not scaled here, edges stretch along one axis, and the centre stretches
// along both. Example: content 200x100, borders of 30 on every side and a 30x20 centre give a
// 140x40 stretch, scaleX = 140/30, about 4.67, and scaleY = 40/20 = 2.
void Scale9Sprite::updatePositions() {
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    const float left = _topLeftSize.width;
    const float bottom = _bottomRightSize.height;

    // The stretched centre's size; a centre cell of zero size has no piece to scale.
    const float stretchedWidth = width - _topLeftSize.width - _bottomRightSize.width;
    const float stretchedHeight = height - _topLeftSize.height - _bottomRightSize.height;
    const float scaleX = _centerSize.width != 0 ? stretchedWidth / _centerSize.width : 0.0f;
    const float scaleY = _centerSize.height != 0 ? stretchedHeight / _centerSize.height : 0.0f;
    // The centre's clipping shift is scaled with the stretch, like the cells around it.
    const float offsetX = scaleX * _centerOffset.x;
    const float offsetY = scaleY * _centerOffset.y;

    struct Placement {
        Piece piece;
        Vec2 anchor;
        Vec2 position;
        bool stretchX;
        bool stretchY;
    };
    // Each corner is anchored at its inner corner: BOTTOM_LEFT at 1,1 has its top right at
    // left,bottom.
    const Placement placements[] = {
        {BOTTOM_LEFT, Vec2(1, 1), Vec2(left, bottom), false, false},
        {BOTTOM_RIGHT, Vec2(0, 1), Vec2(left + stretchedWidth, bottom), false, false},
        {TOP_LEFT, Vec2(1, 0), Vec2(left, bottom + stretchedHeight), false, false},
        {TOP_RIGHT, Vec2(0, 0), Vec2(left + stretchedWidth, bottom + stretchedHeight), false, false},
        {LEFT, Vec2(1, 0.5f), Vec2(left, bottom + stretchedHeight / 2 + offsetY), false, true},
        {RIGHT, Vec2(0, 0.5f), Vec2(left + stretchedWidth, bottom + stretchedHeight / 2 + offsetY), false,
         true},
        {TOP, Vec2(0.5f, 0), Vec2(left + stretchedWidth / 2 + offsetX, bottom + stretchedHeight), true,
         false},
        {BOTTOM, Vec2(0.5f, 1), Vec2(left + stretchedWidth / 2 + offsetX, bottom), true, false},
        {CENTRE, Vec2(0.5f, 0.5f),
         Vec2(left + stretchedWidth / 2 + offsetX, bottom + stretchedHeight / 2 + offsetY), true, true},
    };
    for (const Placement& p : placements) {
        Sprite* sprite = _pieces[p.piece];
        if (!sprite) {
            continue;
        }
        sprite->setAnchorPoint(p.anchor);
        sprite->setPosition(p.position);
        if (p.stretchX) {
            sprite->setScaleX(scaleX);
        }
        if (p.stretchY) {
            sprite->setScaleY(scaleY);
        }
    }
}

// Unsliced, the picture is placed by its own anchor so that it covers the content box.
void Scale9Sprite::adjustScale9ImagePosition() {
    if (_scale9Image) {
        const Vec2& anchor = _scale9Image->getAnchorPoint();
        _scale9Image->setPosition(Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y));
    }
}

// Size, anchor, flips and scale.

void Scale9Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // Only marks the pieces; they move on the next visit.
    _positionsAreDirty = true;
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    // With scale 9 off, the whole picture follows the node's anchor; sliced pieces keep the
    // anchors set by updatePositions.
    if (!_scale9Enabled && _scale9Image) {
        _scale9Image->setAnchorPoint(anchorPoint);
        _positionsAreDirty = true;
    }
}

// A flip is kept as a sign on the node's scale. The visible scale is read before the flag changes
// and set again after, so a scale of 2 becomes -2 in the node and still reads as 2.
void Scale9Sprite::setFlippedX(bool flipped) {
    const float scale = getScaleX();
    _flippedX = flipped;
    setScaleX(scale);
}

void Scale9Sprite::setFlippedY(bool flipped) {
    const float scale = getScaleY();
    _flippedY = flipped;
    setScaleY(scale);
}

void Scale9Sprite::setScaleX(float scaleX) {
    Node::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Scale9Sprite::getScaleX() const {
    const float scale = Node::getScaleX();
    return _flippedX ? -scale : scale;
}

void Scale9Sprite::setScaleY(float scaleY) {
    Node::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Scale9Sprite::getScaleY() const {
    const float scale = Node::getScaleY();
    return _flippedY ? -scale : scale;
}

// The setters of one axis are members a subclass may override, which may
// let go of the sprite: it is held until the last axis is set.

void Scale9Sprite::setScale(float scale) {
    const RetainGuard self(this);
    setScaleX(scale);
    setScaleY(scale);
    // Z has no flip, so the node's own setter is used.
    Node::setScaleZ(scale);
}

void Scale9Sprite::setScale(float scaleX, float scaleY) {
    const RetainGuard self(this);
    setScaleX(scaleX);
    setScaleY(scaleY);
}

// Tree events reach the pieces after the node, by Node's walk.

void Scale9Sprite::onEnter() {
    Node::onEnter();
    callChildren(_protectedChildren, ChildCall::Enter);
}

void Scale9Sprite::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    callChildren(_protectedChildren, ChildCall::EnterTransitionFinished);
}

void Scale9Sprite::onExit() {
    Node::onExit();
    callChildren(_protectedChildren, ChildCall::Exit);
}

void Scale9Sprite::onExitTransitionStarted() {
    Node::onExitTransitionStarted();
    callChildren(_protectedChildren, ChildCall::ExitTransitionStarted);
}

void Scale9Sprite::cleanup() {
    Node::cleanup();
    callChildren(_protectedChildren, ChildCall::Cleanup);
}

// Colour and opacity: the picture and the pieces always follow the node.

// The colour hook (updateColor) and the children's own cascades are members
// a subclass overrides, which may take the sprite or its children away: the
// sprite is held, and the children are reached by Node's passOnOpacity and
// passOnColor, which pass over those that left.

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    const RetainGuard self(this);
    // Example: real opacity 200 under a parent at 128 gives 200*128/255, about 100.4, truncated to
    // 100.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_scale9Image) {
        const RetainGuard holdImage(_scale9Image);
        _scale9Image->updateDisplayedOpacity(_displayedOpacity);
    }
    // Pieces always receive the opacity; ordinary children receive it only when cascading is on.
    passOnOpacity(_protectedChildren, false);
    if (_cascadeOpacityEnabled) {
        passOnOpacity(_children, false);
    }
}

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor) {
    const RetainGuard self(this);
    // Each channel scales the same way: 255 under a parent channel of 64 gives 64.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_scale9Image) {
        const RetainGuard holdImage(_scale9Image);
        _scale9Image->updateDisplayedColor(_displayedColor);
    }
    passOnColor(_protectedChildren, false);
    if (_cascadeColorEnabled) {
        passOnColor(_children, false);
    }
}

void Scale9Sprite::disableCascadeColor() {
    const RetainGuard self(this);
    passOnColor(_children, true);
    passOnColor(_protectedChildren, true);
    if (_scale9Image) {
        const RetainGuard holdImage(_scale9Image);
        // The picture goes back to white, as if under an uncoloured parent.
        _scale9Image->updateDisplayedColor(Color3B::WHITE);
    }
}

void Scale9Sprite::disableCascadeOpacity() {
    const RetainGuard self(this);
    // Displayed opacity falls back to the node's own, as if under a fully opaque parent.
    _displayedOpacity = _realOpacity;
    passOnOpacity(_children, true);
    passOnOpacity(_protectedChildren, true);
}

// Drawing.

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) {
        return;
    }
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    sortAllChildren();
    // Runs after the ordinary children are sorted, so setters called since the last frame take
    // effect before drawing.
    refreshIfDirty();

    // The nine slices (or, unsliced, the whole image) around the node's own
    // draw, the ordinary children around both.
    const auto drawSelf = [&] {
        if (isVisibleToVisitingCamera()) {
            draw(renderer, _modelViewTransform, flags);
        }
    };
    ChildrenVisit::around(_children, renderer, _modelViewTransform, flags, [&] {
        if (_scale9Enabled) {
            ChildrenVisit::around(_protectedChildren, renderer, _modelViewTransform, flags, drawSelf);
        } else {
            ChildrenVisit::around(ChildrenVisit::OneChild{_scale9Image}, renderer, _modelViewTransform, flags,
                                  drawSelf);
        }
    });

    // Matches the push above; an invisible node returns before the push, so it has nothing to pop.
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

} // namespace lark::ui
