#include "scene/SpriteBatchNode.h"

#include "core/Director.h"
#include "core/Log.h"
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
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileName, int64_t capacity) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(fileName);
    if (!texture) {
        log("SpriteBatchNode: cannot load \"%s\"", fileName.c_str());
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int64_t capacity) {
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
    if (capacity > (INT64_MAX - 4) / 4) {
        log("SpriteBatchNode: the atlas cannot grow beyond %lld quads", static_cast<long long>(capacity));
        return false;
    }
    const int64_t grown = (capacity * 4 + 4) / 3;
    if (!_textureAtlas->setCapacity(grown)) {
        log("SpriteBatchNode: the atlas cannot grow from %lld to %lld quads",
            static_cast<long long>(capacity), static_cast<long long>(grown));
        return false;
    }
    return true;
}

bool SpriteBatchNode::reserveQuads(int64_t count) {
    while (_textureAtlas->getTotalQuads() + count > _textureAtlas->getCapacity()) {
        if (!increaseAtlasCapacity()) {
            return false;
        }
    }
    return true;
}

// Children.

void SpriteBatchNode::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be batched");
        return;
    }
    if (!reserveQuads(spritesIn(sprite))) {
        return;
    }
    Node::addChild(child, localZOrder, tag);
    appendChild(sprite);
}

void SpriteBatchNode::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be batched");
        return;
    }
    if (!reserveQuads(spritesIn(sprite))) {
        return;
    }
    Node::addChild(child, localZOrder, name);
    appendChild(sprite);
}

bool SpriteBatchNode::appendChild(Sprite* sprite) {
    if (!reserveQuads(spritesIn(sprite))) {
        return false;
    }
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    _descendants.push_back(sprite);
    const auto index = static_cast<int64_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            appendChild(childSprite);
        }
    }
    return true;
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    if (!child || child->getParent() != this) {
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    const int64_t index = sprite->getAtlasIndex();
    if (index >= 0 && index < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuad(index);
    }
    sprite->setBatchNode(nullptr);
    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        for (auto later = it + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(it);
    }
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    // A sprite that an exit call added meanwhile is still a child, batched
    // here: it goes back into the emptied atlas with its sprite children.
    std::vector<Sprite*> kept;
    for (Node* child : _children) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite && sprite->getBatchNode() == this) {
            kept.push_back(sprite);
        }
    }
    _descendants.clear();
    _textureAtlas->removeAllQuads();
    for (Sprite* sprite : kept) {
        appendChild(sprite);
    }
}

void SpriteBatchNode::reorderChild(Node* child, int32_t localZOrder) {
    if (!child || child->getLocalZOrder() == localZOrder) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

bool SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int64_t index) {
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
    sprite->updateTransform();
    return true;
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int32_t z, int32_t tag) {
    child->setAtlasIndex(z);
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* sprite) { return sprite->getAtlasIndex() >= z; });
    _descendants.insert(it, child);
    Node::addChild(child, z, tag);
    _reorderChildDirty = false;
    return this;
}

// Atlas order.

void SpriteBatchNode::sortAllChildren() {
    if (!_reorderChildDirty) {
        return;
    }
    std::stable_sort(_children.begin(), _children.end(), childOrderLess);
    for (Node* child : _children) {
        child->sortAllChildren();
    }
    int64_t index = 0;
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(sprite, &index);
        }
    }
    _reorderChildDirty = false;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int64_t* curIndex) {
    const Vector<Node*>& children = sprite->getChildren();
    if (children.empty()) {
        takeIndex(sprite, curIndex);
        return;
    }
    bool taken = false;
    if (children.at(0)->getLocalZOrder() >= 0) {
        takeIndex(sprite, curIndex);
        taken = true;
    }
    for (Node* child : children) {
        if (!taken && child->getLocalZOrder() >= 0) {
            takeIndex(sprite, curIndex);
            taken = true;
        }
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(childSprite, curIndex);
        }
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
        swapQuads(old, *curIndex);
    }
    ++*curIndex;
}

void SpriteBatchNode::swapQuads(int64_t oldIndex, int64_t newIndex) {
    const auto known = static_cast<int64_t>(_descendants.size());
    const int64_t total = _textureAtlas->getTotalQuads();
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= known || newIndex >= known || oldIndex >= total ||
        newIndex >= total) {
        log("SpriteBatchNode: cannot move quad %lld to %lld", static_cast<long long>(oldIndex),
            static_cast<long long>(newIndex));
        return;
    }
    TexturedQuad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// Drawing.

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || !isVisibleToVisitingCamera()) {
        return;
    }
    sortAllChildren();
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    // The sprites lie apart in memory: fetch those a few places ahead in the
    // atlas (the children's order once sorted).
    constexpr size_t kPrefetchDistance = 4;
    const size_t sprites = _descendants.size();
    for (size_t i = 0; i < _children.size(); ++i) {
        if (i + kPrefetchDistance < sprites) {
            _descendants[i + kPrefetchDistance]->prefetchBatchedFields();
        }
        _children.begin()[i]->updateTransform();
    }
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

} // namespace lark
