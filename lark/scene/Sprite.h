#pragma once

#include "core/BlendFunc.h"
#include "core/Color4B.h"
#include "core/Mat4.h"
#include "core/Rect.h"
#include "rendering/QuadCommand.h"
#include "rendering/TexCoord.h"
#include "rendering/TexturedQuad.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <cstdint>
#include <string>

namespace lark {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

/// Shows one rectangular region of a texture as a textured quad.
///
/// Self-rendering (the normal mode), a sprite queues one quad command per
/// draw with its quad in node space. Batched, it belongs to a
/// SpriteBatchNode: its quad lives in the batch node's atlas in batch-node
/// space at its atlas index, and the batch node draws the whole atlas.
class Sprite : public Node, public TextureProtocol {
public:
    /// The atlas index of a sprite that is in no atlas.
    static constexpr int64_t INDEX_NOT_INITIALIZED = -1;
    /// The texture-cache key of the shared 2 x 2 white texture.
    static const char* const WHITE_TEXTURE_KEY;

    /// The white texture with a zero rect.
    static Sprite* create();
    /// The whole picture of a file; null when it cannot be loaded.
    static Sprite* create(const std::string& fileName);
    static Sprite* create(const std::string& fileName, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    /// Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    /// Null when the frame cache has no frame of that name.
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    Sprite();
    ~Sprite() override;

    std::string description() const override;
    /// Under a batch node the node is asked to reorder before the new z is
    /// stored, so that it sees the change.
    void setLocalZOrder(int32_t localZOrder) override;

    // Geometry setters mark the batched quad dirty (and the sprite's own
    // sprite children) after Node's.
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;

    using Node::addChild;
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int32_t localZOrder) override;
    void sortAllChildren() override;

    using Node::visit;
    /// A plain self-rendering sprite (no children, not batched, neither
    /// rotated nor skewed, under a transform that only scales and moves in
    /// the plane) takes a short way: its model-view and its four corners
    /// follow from position, scale and anchor, it is culled on that
    /// rectangle, and its quad is written once, transformed, into the
    /// renderer's queued vertices. Every other sprite is visited as a node.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::draw;
    /// Queues the sprite's quad command unless the sprite lies outside the
    /// window (tested again only when its transform changed).
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    /// Batched: recomputes a dirty sprite's quad in batch-node space and
    /// writes it to the atlas; then the children's.
    void updateTransform() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    bool init() override;
    void updateColor() override;

    SpriteBatchNode* getBatchNode() const { return _batchNode; }
    /// Non-null: batched mode under that batch node. Null: self-rendering,
    /// with the quad rebuilt in node space.
    void setBatchNode(SpriteBatchNode* batchNode);

    /// The picture of a file, with its whole rect (a zero rect and the white
    /// texture when it cannot be loaded).
    void setTexture(const std::string& fileName);
    /// Null gives the white texture; ignored while batched.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }

    void setTextureRect(const Rect& rect);
    /// Shows `rect` (points) of the texture, `rotated` when stored turned by
    /// 90 degrees, in a content size of `untrimmedSize`.
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    void setVertexRect(const Rect& rect) { _rect = rect; }

    void setSpriteFrame(const std::string& spriteFrameName);
    void setSpriteFrame(SpriteFrame* spriteFrame);
    void setDisplayFrame(SpriteFrame* spriteFrame) { setSpriteFrame(spriteFrame); }
    bool isFrameDisplayed(SpriteFrame* frame) const;
    /// A new frame (autoreleased) of what the sprite shows now.
    SpriteFrame* getSpriteFrame() const;
    SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    SpriteFrame* displayFrame() const { return getSpriteFrame(); }
    /// Shows frame `frameIndex` of the named animation of the animation
    /// cache; nothing when there is no such frame.
    void setAnimationFrame(const std::string& animationName, int64_t frameIndex);

    bool isDirty() const { return _spriteDirty; }
    void setDirty(bool dirty) { _spriteDirty = dirty; }
    void setBlendFunc(const BlendFunc& blendFunc) override {
        if (blendFunc != _blendFunc) {
            _blendFunc = blendFunc;
            noteShownChange();
        }
    }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    bool initWithSpriteFrameName(const std::string& spriteFrameName);
    bool initWithFile(const std::string& fileName);
    bool initWithFile(const std::string& fileName, const Rect& rect);

    void setTextureCoords(Rect rect);
    void updateBlendFunc();
    void setReorderChildDirtyRecursively();
    void setDirtyRecursively(bool value);

    /// The sprite's quad: in node space, or for a batched sprite in the
    /// batch node's space as its last batched update placed it.
    const TexturedQuad& getQuad() const { return _quad; }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    int64_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int64_t atlasIndex) { _atlasIndex = atlasIndex; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    bool isInsideBounds() const { return _insideBounds; }

    /// Fetches into the cache what a batched update of this sprite reads; a
    /// batch node calls it a few sprites ahead of the update.
    void prefetchBatchedFields() const {
        // The node's first two lines (flags and position; children, parent
        // and the local transform's inputs), then the batch's own line.
        __builtin_prefetch(static_cast<const Node*>(this));
        __builtin_prefetch(&_rotationZ_Y);
        __builtin_prefetch(&_batchNode);
    }

    /// The shared 2 x 2 white texture, made and cached on first use.
    static Texture2D* whiteTexture();

protected:
    /// After a geometry change: marks the sprite (and its sprite children)
    /// for the next batched update, unless already marked.
    void markDirtyRecursively();
    /// The quad's corners in node space from the offset and the rect size.
    void setQuadInNodeSpace();
    /// Whether the node-to-parent transform only scales and moves in the
    /// plane: no rotation, skew, additional transform or normalized position.
    bool hasPlainTransform() const {
        return !_usingNormalizedPosition && !_useAdditionalTransform && _skewX == 0.0f && _skewY == 0.0f &&
               _rotationZ_X == _rotationZ_Y && !_rotationQuatTurns;
    }
    /// The entries of a plain node-to-parent transform that are neither 0
    /// nor 1 (m10 is the z scale, m14 the z position), with the operations
    /// of the general build, so that they come out the same.
    void plainLocalTransform(float* m0, float* m5, float* m12, float* m13) const;

    /// The batched update's corners: into _quad, which is then copied whole
    /// into the atlas slot.
    void placeBatchedCorners(const Vec3& bl, const Vec3& br, const Vec3& tr, const Vec3& tl);

    SpriteFrame* _spriteFrame = nullptr;
    Vec2 _unflippedOffsetPositionFromCenter;
    // Laid out by use. Before the first line, what is seldom read. From the
    // next line's start, what the batched update reads besides the node's
    // first two lines. In the next two, what a plain sprite's visit reads
    // besides the node's fields (the geometry setters' flags are Node's),
    // fetched ahead by a visit: the draw's fields and the quad, which the
    // batched update writes and copies into the atlas. Then the matrix to
    // the batch node, which only a batched sprite with sprite children
    // keeps, and the command, which a plain sprite fills only when its quad
    // starts a run of the renderer. Figures: bench/RESULTS.md, "The sprite's
    // field grouping".
    alignas(64) SpriteBatchNode* _batchNode = nullptr;
    TextureAtlas* _textureAtlas = nullptr;
    int64_t _atlasIndex = INDEX_NOT_INITIALIZED;
    Vec2 _offsetPosition;
    Rect _rect;
    bool _shouldBeHidden = false;
    alignas(64) Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Whether _batchNode is set: the visit's test, in this line.
    bool _inBatch = false;
    bool _insideBounds = true;
    bool _opacityModifyRGB = false;
    bool _rectRotated = false;
    TexturedQuad _quad{};
    Mat4 _transformToBatch;
    QuadCommand _quadCommand;
};

} // namespace lark
