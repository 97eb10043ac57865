#pragma once

#include "core/BlendFunc.h"
#include "rendering/BatchCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lark {

class Sprite;
class TextureAtlas;

/// Draws many sprites that share one texture with one batch command. Each
/// batched sprite keeps its quad in the batch node's atlas at its atlas
/// index, in batch-node space; the descendants list holds every batched
/// sprite in atlas order. Only sprites over the atlas texture belong here.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    /// The capacity an atlas of capacity 0 is given.
    static constexpr int64_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, int64_t capacity = DEFAULT_CAPACITY);
    /// Over the picture of a file; null when it cannot be loaded.
    static SpriteBatchNode* create(const std::string& fileName, int64_t capacity = DEFAULT_CAPACITY);

    SpriteBatchNode() = default;
    ~SpriteBatchNode() override;

    std::string description() const override;

    using Node::addChild;
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    /// The atlas emptied, then Node's removal; a sprite that an exit call
    /// adds meanwhile stays, with its quads.
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int32_t localZOrder) override;
    /// Rebuilds the atlas order when a reorder or an addition changed it.
    void sortAllChildren() override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    /// Draws the atlas; the children are not visited.
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    /// An empty texture and the default capacity.
    bool init() override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    bool initWithTexture(Texture2D* texture, int64_t capacity);
    bool initWithFile(const std::string& fileName, int64_t capacity);

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    /// Marks the atlas order for a rebuild at the next visit.
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }
    void setReorderChildDirty(bool dirty) { _reorderChildDirty = dirty; }

    /// Puts the sprite's quad at `index` of the atlas (0 to the quads in
    /// use), without making it a child. False (logged) when the index is out
    /// of range or the atlas cannot grow.
    bool insertQuadFromSprite(Sprite* sprite, int64_t index);
    /// Makes the sprite a child placed by atlas index `z` among the
    /// descendants, without a quad.
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int32_t z, int32_t tag);

    /// Appends the sprite and its sprite descendants to the atlas. False
    /// (logged) when the atlas cannot grow to hold them; nothing changes then.
    bool appendChild(Sprite* sprite);
    /// Takes the sprite and its children out of the atlas; nothing for a
    /// sprite batched elsewhere or not at all.
    void removeSpriteFromAtlas(Sprite* sprite);
    /// Adds `sprite`, joined to the atlas already, under this node or a
    /// batched sprite of it by `add`. The adding calls are the sprite's and
    /// the parent's overridable ones: should they leave the sprite outside
    /// this node's tree of batched sprites, or throw before it is added, it
    /// leaves the atlas again. The sprite and this node are held meanwhile.
    void addJoined(Sprite* sprite, const std::function<void()>& add);
    /// Grows the atlas by a third plus one; false (logged) when it cannot.
    bool increaseAtlasCapacity();

protected:
    void updateBlendFunc();
    /// Grows the atlas until `count` more quads fit.
    bool reserveQuads(int64_t count);
    /// The node as a sprite batched in this atlas, or null: only those
    /// count in the atlas order (one on its way out has left the atlas
    /// already).
    Sprite* batchedHere(Node* node) const;
    void updateAtlasIndex(Sprite* sprite, int64_t* curIndex);
    void takeIndex(Sprite* sprite, int64_t* curIndex);
    void swapQuads(int64_t oldIndex, int64_t newIndex);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

} // namespace lark
