/*
 * Keeps one texture atlas with a quad for each batched sprite, and a descendants list in atlas
 * order whose positions match the sprites' atlas indices. A sprite joins the atlas, together with
 * its sprite descendants and after capacity has grown, before Node's add runs; addJoined takes it
 * out again if the add leaves it outside this tree. Removals take quads out and move later indices
 * down by one. At each visit, a dirty order is rebuilt from z order by swapping quads and list
 * entries together; draw then has the children write their quads and queues one batch command for
 * the whole atlas.
 */
#include "scene/SpriteBatchNode.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "core/StringUtils.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"
#include "rendering/TextureCache.h"
#include "scene/Sprite.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace lark {

namespace {

/// The sprite and its sprite descendants.
int64_t spritesIn(const Sprite* sprite) {
    // Counts the sprite itself, then recurses only through Sprite children, so a non-sprite child
    // hides its whole subtree. Example: a sprite with two sprite children, one of which has its
    // own sprite child, gives 4.
    int64_t count = 1;
    for (const Node* child : sprite->getChildren()) {
        if (const auto* childSprite = dynamic_cast<const Sprite*>(child)) {
            count += spritesIn(childSprite);
        }
    }
    return count;
}

} // namespace

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int64_t capacity) {
    return makeRef<SpriteBatchNode>(
        [&](SpriteBatchNode* node) { return node->initWithTexture(texture, capacity); });
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileName, int64_t capacity) {
    return makeRef<SpriteBatchNode>(
        [&](SpriteBatchNode* node) { return node->initWithFile(fileName, capacity); });
}

SpriteBatchNode::~SpriteBatchNode() {
    // A sprite kept alive elsewhere must not reach for the atlas going away.
    for (Sprite* sprite : _descendants) {
        // Per Sprite, a null batch node sends the sprite back to self-rendering, with its quad
        // rebuilt in node space.
        sprite->setBatchNode(nullptr);
    }
    safeRelease(_textureAtlas);
}

std::string SpriteBatchNode::description() const {
    return formatString("<SpriteBatchNode | tag = %d>", _tag);
}

bool SpriteBatchNode::init() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return false;
    }
    texture->autorelease();
    // A capacity of 0 becomes DEFAULT_CAPACITY in initWithTexture.
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileName, int64_t capacity) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(fileName);
    if (!texture) {
        log("SpriteBatchNode: cannot load \"%s\"", shownInLog(fileName).c_str());
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int64_t capacity) {
    // A negative capacity is refused before any state changes.
    if (capacity < 0) {
        log("SpriteBatchNode: a capacity of %lld sprites", static_cast<long long>(capacity));
        return false;
    }
    _blendFunc = texture && !texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                              : BlendFunc::ALPHA_PREMULTIPLIED;
    if (capacity == 0) {
        capacity = DEFAULT_CAPACITY;
    }
    auto* atlas = new (std::nothrow) TextureAtlas();
    // The new atlas replaces the old one only once it has initialised, so a failed re-init keeps
    // the previous atlas.
    if (!atlas || !atlas->initWithTextureAndCapacity(texture, capacity)) {
        safeRelease(atlas);
        return false;
    }
    safeRelease(_textureAtlas);
    _textureAtlas = atlas;
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR));
    return true;
}

void SpriteBatchNode::updateBlendFunc() {
    Texture2D* texture = _textureAtlas ? _textureAtlas->getTexture() : nullptr;
    // A null texture counts as not premultiplied, and opacity then leaves RGB alone.
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

Texture2D* SpriteBatchNode::getTexture() const {
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (_textureAtlas) {
        _textureAtlas->setTexture(texture);
    }
    updateBlendFunc();
}

// Capacity.

bool SpriteBatchNode::increaseAtlasCapacity() {
    const int64_t capacity = _textureAtlas->getCapacity();
    // Guards against capacity * 4 + 4 overflowing in the growth step below.
    if (capacity > (INT64_MAX - 4) / 4) {
        log("SpriteBatchNode: the atlas cannot grow beyond %lld quads", static_cast<long long>(capacity));
        return false;
    }
    // Grows by a third plus one, and always by at least one quad: capacity 0 gives 1, 2 gives 4,
    // 29 gives 40.
    const int64_t grown = (capacity * 4 + 4) / 3;
    if (!_textureAtlas->setCapacity(grown)) {
        log("SpriteBatchNode: the atlas cannot grow from %lld to %lld quads",
            static_cast<long long>(capacity), static_cast<long long>(grown));
        return false;
    }
    return true;
}

bool SpriteBatchNode::reserveQuads(int64_t count) {
    // Each pass grows the atlas by at least one quad, so the loop ends. Example: 38 of 40 in use
    // with count 5 grows to 54, which fits.
    while (_textureAtlas->getTotalQuads() + count > _textureAtlas->getCapacity()) {
        if (!increaseAtlasCapacity()) {
            return false;
        }
    }
    return true;
}

// Children.

// The sprite joins the atlas before it is added: the enter calls that
// adding it makes find it batched, whatever they change.

void SpriteBatchNode::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be batched");
        return;
    }
    // Reservation and joining happen first. If the atlas cannot grow, the sprite is not added at
    // all.
    if (!appendChild(sprite)) {
        return;
    }
    addJoined(sprite, [&] { Node::addChild(child, localZOrder, tag); });
}

void SpriteBatchNode::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be batched");
        return;
    }
    if (!appendChild(sprite)) {
        return;
    }
    addJoined(sprite, [&] { Node::addChild(child, localZOrder, name); });
}

void SpriteBatchNode::addJoined(Sprite* sprite, const std::function<void()>& add) {
    // Both are held so that enter calls which release them cannot free either one before the
    // settle check below runs.
    const RetainGuard self(this);
    const RetainGuard held(sprite);
    // Where the calls left it: under this node or one of its batched
    // sprites (moved there by them, it has joined the atlas again), it
    // stays in the atlas.
    const ScopeExit settle([this, sprite] {
        Node* now = sprite->getParent();
        const auto* nowSprite = dynamic_cast<const Sprite*>(now);
        // The settle check runs on a normal return and also when add throws. In either case, a
        // sprite whose parent is neither this node nor a sprite batched here leaves the atlas.
        if (now != this && !(nowSprite && nowSprite->getBatchNode() == this)) {
            removeSpriteFromAtlas(sprite);
        }
    });
    add();
}

bool SpriteBatchNode::appendChild(Sprite* sprite) {
    // Reserves room for the whole subtree at once, so the recursive appends below find room and
    // cannot fail partway through.
    if (!reserveQuads(spritesIn(sprite))) {
        return false;
    }
    // A new sprite is appended at the end; marking the order dirty makes the next visit move it to
    // its z place.
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    _descendants.push_back(sprite);
    // The new sprite takes the last slot. Example: with 3 sprites already listed, it gets index 3.
    const auto index = static_cast<int64_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    // The quad is copied as it stands. The dirty flag makes the next updateTransform rewrite it in
    // batch-node space.
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // A child leaving the sprite has left its list already.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            // Children follow their parent in depth-first order, which sortAllChildren later
            // reorders by z.
            appendChild(childSprite);
        }
    }
    return true;
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    // Only direct children are removed here. A sprite nested under a batched sprite leaves through
    // its parent's removeChild.
    if (!child || child->getParent() != this) {
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        // Leaves the atlas before Node's removal, so exit calls already find the sprite unbatched.
        removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    // A sprite not batched here (any more) has no quad here, nor have its
    // sprite children.
    if (sprite->getBatchNode() != this) {
        return;
    }
    const int64_t index = sprite->getAtlasIndex();
    if (index >= 0 && index < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuad(index);
    }
    sprite->setBatchNode(nullptr);
    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        // Example: removing index 1 of 4 moves the sprites at 2 and 3 down to 1 and 2, matching
        // the atlas's own shift.
        for (auto later = it + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(it);
    }
    // Each child's removal shifts the later indices again, so the whole subtree's slots close up.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Every sprite leaves the atlas before any exit call runs; one that an
    // exit call adds meanwhile joins the emptied atlas as it is added. Should
    // an exit call throw, those whose turn had not come stay listed: they
    // join it again.
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
    _descendants.clear();
    _textureAtlas->removeAllQuads();
    const RetainGuard self(this);
    const ScopeExit rejoin([this] {
        // After Node's removal, _children holds only what exit calls added, or after a throw what
        // was not yet removed. These sprites are appended to the atlas anew.
        for (Node* child : _children) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite->getBatchNode() != this) {
                appendChild(sprite);
            }
        }
    });
    Node::removeAllChildrenWithCleanup(cleanup);
}

void SpriteBatchNode::reorderChild(Node* child, int32_t localZOrder) {
    // An unchanged z skips Node's reorder entirely.
    if (!child || child->getLocalZOrder() == localZOrder) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

bool SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int64_t index) {
    // An index equal to the quads in use is allowed and appends at the end.
    if (!sprite || index < 0 || index > _textureAtlas->getTotalQuads()) {
        log("SpriteBatchNode: no place %lld for a quad (%lld in use)", static_cast<long long>(index),
            static_cast<long long>(_textureAtlas->getTotalQuads()));
        return false;
    }
    if (!reserveQuads(1)) {
        return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    sprite->setDirty(true);
    // Writes the batch-space quad into the new slot at once. The descendants list is left
    // untouched.
    sprite->updateTransform();
    return true;
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int32_t z, int32_t tag) {
    // Example: with listed indices 0, 1 and 3, a z of 2 places the sprite between 1 and 3.
    child->setAtlasIndex(z);
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* sprite) { return sprite->getAtlasIndex() >= z; });
    _descendants.insert(it, child);
    Node::addChild(child, z, tag);
    // Cleared after Node's add so that the placement made here is kept and not re-sorted at the
    // next visit.
    _reorderChildDirty = false;
    return this;
}

// Atlas order.

void SpriteBatchNode::sortAllChildren() {
    if (!_reorderChildDirty) {
        return;
    }
    // A stable sort, so children with equal ordering keys keep their relative order.
    std::stable_sort(_children.begin(), _children.end(), childOrderLess);
    // A step of the draw pass: the list is read afresh at each step, since
    // the children's overrides may change it.
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->sortAllChildren();
    }
    // Walks the sorted tree, handing out indices from 0 upwards in draw order.
    int64_t index = 0;
    for (Node* child : _children) {
        if (Sprite* sprite = batchedHere(child)) {
            updateAtlasIndex(sprite, &index);
        }
    }
    _reorderChildDirty = false;
}

Sprite* SpriteBatchNode::batchedHere(Node* node) const {
    auto* sprite = dynamic_cast<Sprite*>(node);
    return sprite && sprite->getBatchNode() == this ? sprite : nullptr;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int64_t* curIndex) {
    // The sprite takes its index before its first child of z 0 or more,
    // after all of them when it has none.
    bool taken = false;
    for (Node* child : sprite->getChildren()) {
        Sprite* childSprite = batchedHere(child);
        if (!childSprite) {
            continue;
        }
        // Example: for children of z -1, 0 and 2, the child of z -1 takes its indices first, then
        // the sprite, then the children of z 0 and 2.
        if (!taken && childSprite->getLocalZOrder() >= 0) {
            takeIndex(sprite, curIndex);
            taken = true;
        }
        updateAtlasIndex(childSprite, curIndex);
    }
    if (!taken) {
        takeIndex(sprite, curIndex);
    }
}

void SpriteBatchNode::takeIndex(Sprite* sprite, int64_t* curIndex) {
    const int64_t old = sprite->getAtlasIndex();
    sprite->setAtlasIndex(*curIndex);
    sprite->setOrderOfArrival(0);
    if (old != *curIndex) {
        // The sprite that held the target slot moves to the old one. It gets a correct index again
        // when its own turn comes.
        swapQuads(old, *curIndex);
    }
    ++*curIndex;
}

void SpriteBatchNode::swapQuads(int64_t oldIndex, int64_t newIndex) {
    const auto known = static_cast<int64_t>(_descendants.size());
    const int64_t total = _textureAtlas->getTotalQuads();
    // Both indices must be valid in the atlas and in the descendants list, or nothing moves.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= known || newIndex >= known || oldIndex >= total ||
        newIndex >= total) {
        log("SpriteBatchNode: cannot move quad %lld to %lld", static_cast<long long>(oldIndex),
            static_cast<long long>(newIndex));
        return;
    }
    TexturedQuad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // The displaced sprite is given the vacated index; the moving sprite got its new index in
    // takeIndex.
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// Drawing.

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden node, or one its camera does not see, neither sorts nor draws.
    if (!_visible || !isVisibleToVisitingCamera()) {
        return;
    }
    // Sorting comes first, so the quads are written into their final slots during draw.
    sortAllChildren();
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // With no quads, no command is queued and the children's transforms are not updated.
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    // The sprites lie apart in memory: fetch those a few places ahead in the
    // atlas (the children's order once sorted).
    constexpr size_t kPrefetchDistance = 4;
    const size_t sprites = _descendants.size();
    for (size_t i = 0; i < _children.size(); ++i) {
        // While child i updates, the sprite four places ahead in the descendants list is fetched.
        // The bound keeps that index inside the list.
        if (i + kPrefetchDistance < sprites) {
            _descendants[i + kPrefetchDistance]->prefetchBatchedFields();
        }
        // Each child's updateTransform also updates its own sprite children into their slots.
        _children.begin()[i]->updateTransform();
    }
    // One command draws every quad in the atlas at the node's global z.
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

} // namespace lark
