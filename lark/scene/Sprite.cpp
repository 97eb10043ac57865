/*
 * Draws a textured rectangle in one of two ways: on its own through a queued quad command, or as
 * one quad slot in a batch node's texture atlas. Setup runs through initWithTexture, which picks
 * the texture, blend pair and shader, and then through setTextureRect, which derives the content
 * size, the quad's node-space corners and its normalised texture coordinates. When not batched,
 * visit takes a short path for exact Sprite instances whose transform only scales and moves: it
 * keeps six model-view entries and writes the moved corners straight into room the renderer hands
 * out. When batched, the geometry setters mark the sprite dirty, and updateTransform rewrites its
 * corners in batch-node space and pushes them into its atlas slot. Several steps hold a
 * RetainGuard on the sprite because overridable calls made inside them may release it.
 */
#include "scene/Sprite.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "core/StringUtils.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Image.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"
#include "rendering/TextureCache.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace lark {

namespace {

// Whether the matrix only scales and moves in the plane (x by m0, y by m5,
// z by m10), with no projective row.
inline bool scalesAndMovesOnly(const Mat4& transform) {
    const float* m = transform.m;
    // For example, a uniform scale by 2 moved by (5,7) has m0 and m5 equal to 2, m12 equal to 5
    // and m13 equal to 7, and it passes. Any rotation or skew puts a value into m1 or m4, and the
    // test then fails.
    return m[1] == 0.0f && m[2] == 0.0f && m[3] == 0.0f && m[4] == 0.0f && m[6] == 0.0f && m[7] == 0.0f &&
           m[8] == 0.0f && m[9] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

// `corner` moved by a model-view that only scales and moves in the plane:
// the products of the general transform that are left out are zeros.
template <typename PlainModelView>
inline void writeCorner(const TexturedVertex& corner, const PlainModelView& m, TexturedVertex* target) {
    target->vertices = Vec3(m.m0 * corner.vertices.x + m.m12, m.m5 * corner.vertices.y + m.m13,
                            m.m10 * corner.vertices.z + m.m14);
    target->colors = corner.colors;
    target->texCoords = corner.texCoords;
}

} // namespace

// The cache key for the white texture that whiteTexture builds once; setTexture substitutes it for
// a null texture.
const char* const Sprite::WHITE_TEXTURE_KEY = "/lk_2x2_white_image";

// Creation.

Sprite* Sprite::create() {
    return makeRef<Sprite>();
}

Sprite* Sprite::create(const std::string& fileName) {
    // makeRef yields null when the init call returns false, as it does when the file cannot be
    // loaded.
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithFile(fileName); });
}

Sprite* Sprite::create(const std::string& fileName, const Rect& rect) {
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithFile(fileName, rect); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    // Checked here because initWithSpriteFrame would otherwise fail only after the sprite has been
    // allocated.
    if (!spriteFrame) {
        return nullptr;
    }
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    return makeRef<Sprite>([&](Sprite* sprite) { return sprite->initWithSpriteFrameName(spriteFrameName); });
}

Sprite::Sprite() {
    // Measures the byte range from _texture through the end of _quad, relative to the Node base of
    // this object. The range relies on those fields lying in that order, and its offset and size
    // are cast to 16 bits.
    const char* node = reinterpret_cast<const char*>(static_cast<Node*>(this));
    const char* first = reinterpret_cast<const char*>(&_texture);
    const char* end = reinterpret_cast<const char*>(&_quad + 1);
    _drawnFieldsOffset = static_cast<uint16_t>(first - node);
    _drawnFieldsSize = static_cast<uint16_t>(end - first);
}

Sprite::~Sprite() {
    // Balances the retains taken in setSpriteFrame and setTexture.
    safeRelease(_spriteFrame);
    safeRelease(_texture);
}

std::string Sprite::description() const {
    // A batched sprite draws with its atlas's texture, so that texture's name is the one reported.
    Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    return formatString("<Sprite | Tag = %d, TextureID = %d>", _tag,
                        texture ? static_cast<int>(texture->getName()) : 0);
}

void Sprite::setLocalZOrder(int32_t localZOrder) {
    // Skipping an unchanged z avoids a reorder in the batch and a dirty event priority.
    if (_localZOrder == localZOrder) {
        return;
    }
    // The parent stores the new z itself; Node's setter then finds nothing
    // to do. Its reorderChild is overridable and may take either of them
    // away: both are held through it.
    if (Node* const parent = _batchNode ? _parent : nullptr) {
        const RetainGuard self(this);
        const RetainGuard hold(parent);
        parent->reorderChild(this, localZOrder);
        _eventDispatcher->markNodePriorityDirty(this);
        Node::setLocalZOrder(localZOrder);
        return;
    }
    Node::setLocalZOrder(localZOrder);
}

// Initialisation.

bool Sprite::init() {
    // A null texture becomes the white texture, and the zero rect gives a zero content size.
    return initWithTexture(nullptr, Rect::ZERO);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        log("Sprite: initWithTexture without a texture");
        return false;
    }
    // The whole texture becomes the rect, measured in the texture's content size.
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    bool result = false;
    // When Node::init fails, nothing below runs, yet the dirty flags are still raised at the end.
    if (Node::init()) {
        _batchNode = nullptr;
        _inBatch = false;
        _spriteRecursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        // Zeroes every corner's position and texture coordinates before the rect fills them in.
        std::memset(static_cast<void*>(&_quad), 0, sizeof(_quad));
        _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = Color4B::WHITE;
        setGLProgramState(GLProgramState::getOrCreateForProgramKey(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
        // This must come before setTextureRect, because the texture coordinates are divided by
        // this texture's pixel size.
        setTexture(texture);
        // Also when the texture stays the same: the blend pair was reset above.
        updateBlendFunc();
        setTextureRect(rect, rotated, rect.size);
        // This runs last: it clears the atlas index and lays the quad out in node space from the
        // offset that the rect computed.
        setBatchNode(nullptr);
        result = true;
    }
    // The sprite ends up dirty in every case, so the first batched updateTransform writes its
    // corners.
    _spriteRecursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& fileName) {
    // Loaded through the shared texture cache, so the same file reuses one texture.
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(fileName);
    if (!texture) {
        log("Sprite: cannot load \"%s\"", shownInLog(fileName).c_str());
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& fileName, const Rect& rect) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(fileName);
    if (!texture) {
        log("Sprite: cannot load \"%s\"", shownInLog(fileName).c_str());
        return false;
    }
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    // The frame must already be in the shared frame cache; a missing name fails with a log line.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        log("Sprite: no sprite frame \"%s\"", shownInLog(spriteFrameName).c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame) {
        return false;
    }
    // Uses the frame's trimmed rect without its offset; setSpriteFrame then applies the offset,
    // the rotation and the original size.
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect());
    // This runs even when init failed, so the frame is retained and applied regardless of the
    // result.
    setSpriteFrame(spriteFrame);
    return result;
}

// Texture.

Texture2D* Sprite::whiteTexture() {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // Find or create: after the first call the cached texture is returned directly.
    if (Texture2D* texture = cache->findTexture(WHITE_TEXTURE_KEY)) {
        return texture;
    }
    static const unsigned char kWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The image is only needed to build the texture and is released below in every case.
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return nullptr;
    }
    Texture2D* texture = nullptr;
    // On failure no texture is added and null is returned, so the next call tries again.
    if (image->initFromRawRGBA(kWhite, sizeof(kWhite), 2, 2, 8, false)) {
        texture = cache->addTextureFromImage(image, WHITE_TEXTURE_KEY);
    }
    image->release();
    return texture;
}

void Sprite::setTexture(Texture2D* texture) {
    if (!texture) {
        // A null texture never stays null; the white texture takes its place, and it can itself be
        // null if it could not be built.
        texture = whiteTexture();
    }
    // A batched sprite draws with its batch's atlas texture, so its own texture is left unchanged.
    if (_batchNode) {
        return;
    }
    if (texture != _texture) {
        // The new texture is retained before the old one is released.
        safeRetain(texture);
        safeRelease(_texture);
        _texture = texture;
        // The blend pair and the opacity premultiplication follow the new texture's alpha mode.
        updateBlendFunc();
        noteShownChange();
    }
}

void Sprite::setTexture(const std::string& fileName) {
    // A failed load gives null, which setTexture turns into the white texture while the rect
    // becomes zero.
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(fileName);
    // Both setters are overridable: the first may let go of the sprite.
    const RetainGuard self(this);
    setTexture(texture);
    setTextureRect(texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

void Sprite::updateBlendFunc() {
    // Premultiplied textures use the premultiplied blend and have opacity scale RGB in
    // updateColor; all others, and a null texture, use the non-premultiplied pair.
    if (_texture && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// Texture rect and coordinates.

void Sprite::setTextureRect(const Rect& rect) {
    // Not rotated and untrimmed: the rect's own size becomes the content size.
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    // setContentSize is overridable: a subclass's may let go of the sprite.
    const RetainGuard self(this);
    // Called first, so the change is noted even when a later step releases the sprite.
    noteShownChange();
    _rectRotated = rotated;
    // The untrimmed size, not the rect's size, becomes the content size, so trimmed frames keep
    // their full layout box.
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    // This needs _rectRotated, which is set above; setTextureCoords reads it.
    setTextureCoords(rect);
    // Centres the trimmed rect in the content box and then adds the frame's offset. For example, a
    // content size of 100x80, a rect of 60x40 and an offset of (0,0) give (20,20).
    _offsetPosition =
        _unflippedOffsetPositionFromCenter + Vec2((_contentSize.width - _rect.size.width) * 0.5f,
                                                  (_contentSize.height - _rect.size.height) * 0.5f);
    // In a batch, the corners are written in batch space by updateTransform; otherwise they are
    // laid out in node space now.
    if (_batchNode) {
        setDirty(true);
    } else {
        setQuadInNodeSpace();
    }
}

void Sprite::setQuadInNodeSpace() {
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    // Continuing the example above, the quad spans (20,20) to (80,60) in node space.
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    _quad.bl.vertices = Vec3(x1, y1, 0);
    _quad.br.vertices = Vec3(x2, y1, 0);
    _quad.tl.vertices = Vec3(x1, y2, 0);
    _quad.tr.vertices = Vec3(x2, y2, 0);
}

void Sprite::setTextureCoords(Rect rect) {
    // The rect is in points; the content scale factor turns it into texture pixels.
    const float scale = Director::getInstance()->getContentScaleFactor();
    rect =
        Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale);
    // A batched sprite is mapped against its atlas's texture, which is the one it is drawn with.
    Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    if (!texture) {
        return;
    }
    const auto width = static_cast<float>(texture->getPixelWidth());
    const auto height = static_cast<float>(texture->getPixelHeight());
    // A zero-sized texture would divide by zero, so the coordinates are left as they were.
    if (width <= 0 || height <= 0) {
        return;
    }
    // A rotated rect is stored turned in the texture: width and height swap, and the corners take
    // their texture coordinates turned by a quarter.
    if (_rectRotated) {
        const float left = rect.origin.x / width;
        const float right = (rect.origin.x + rect.size.height) / width;
        const float top = rect.origin.y / height;
        const float bottom = (rect.origin.y + rect.size.width) / height;
        _quad.bl.texCoords = {left, top};
        _quad.br.texCoords = {left, bottom};
        _quad.tl.texCoords = {right, top};
        _quad.tr.texCoords = {right, bottom};
    } else {
        // For example, with a scale of 2, a rect of (10,0,20,30) and a 128x64 texture, the pixel
        // rect is (20,0,40,60), giving left 0.15625, right 0.46875, top 0 and bottom 0.9375.
        const float left = rect.origin.x / width;
        const float right = (rect.origin.x + rect.size.width) / width;
        const float top = rect.origin.y / height;
        const float bottom = (rect.origin.y + rect.size.height) / height;
        _quad.bl.texCoords = {left, bottom};
        _quad.br.texCoords = {right, bottom};
        _quad.tl.texCoords = {left, top};
        _quad.tr.texCoords = {right, top};
    }
}

// Colour.

void Sprite::updateColor() {
    // The displayed colour and opacity already include those inherited from the parents.
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        const float alpha = _displayedOpacity / 255.0f;
        // Premultiplies the colour: a colour of (200,100,50) at opacity 128 gives an alpha near
        // 0.502 and a result of (100,50,25), with each value truncated.
        colour.r = static_cast<uint8_t>(colour.r * alpha);
        colour.g = static_cast<uint8_t>(colour.g * alpha);
        colour.b = static_cast<uint8_t>(colour.b * alpha);
    }
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = colour;
    // An unbatched quad is read again at each draw. A batched one must be copied into its atlas
    // slot, or marked dirty when it has no slot yet.
    if (_batchNode) {
        if (_atlasIndex != INDEX_NOT_INITIALIZED && _textureAtlas) {
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        } else {
            setDirty(true);
        }
    }
}

void Sprite::setOpacityModifyRGB(bool modify) {
    // Only a change updates the colour, so repeated calls from updateBlendFunc cost nothing.
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

// Drawing.

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The renderer reads the quad when the command is queued: fetch it meanwhile.
    __builtin_prefetch(&_quad);
    __builtin_prefetch(reinterpret_cast<const char*>(&_quad) + 64);
    // Visibility is tested again only when the transform changed; otherwise the last result is
    // reused.
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        const bool inside = renderer->isVisibleInWindow(transform, _contentSize);
        if (inside != _insideBounds) {
            _insideBounds = inside;
        }
    }
    // Culled sprites queue no command at all.
    if (_insideBounds) {
        _quadCommand.init(_globalZOrder, _texture ? _texture->getName() : 0, _glProgramState, _blendFunc,
                          &_quad, 1, transform, flags);
        renderer->addCommand(&_quadCommand);
    }
}

void Sprite::plainLocalTransform(float* m0, float* m5, float* m12, float* m13) const {
    // Builds the translation and scale entries of the node-to-parent matrix for a transform with
    // no rotation or skew.
    float x = _position.x;
    float y = _position.y;
    // Ignoring the anchor moves the node by the anchor, so the anchor lands where its corner would
    // otherwise be.
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    // For example, a position of (100,50), an anchor of (32,16) points and a scale of 2 give ax
    // 64, ay 32, x 36 and y 18.
    const float ax = _anchorPointInPoints.x * _scaleX;
    const float ay = _anchorPointInPoints.y * _scaleY;
    if (!_anchorPointInPoints.equals(Vec2::ZERO)) {
        x -= ax;
        y -= ay;
    }
    // No rotation, as the general build takes it from the quaternion.
    const float r0 = 1.0f, r1 = 0.0f, r4 = 0.0f, r5 = 1.0f;
    *m12 = r0 * -ax + r4 * -ay + (x + ax);
    *m13 = r1 * -ax + r5 * -ay + (y + ay);
    *m0 = r0 * _scaleX;
    *m5 = r5 * _scaleY;
}

void Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // An invisible sprite skips its children and draws nothing.
    if (!_visible) {
        return;
    }
    // A subclass may draw otherwise: only Sprite itself takes the short way.
    if (_inBatch || !_children.empty() || !hasPlainTransform() || typeid(*this) != typeid(Sprite) ||
        !scalesAndMovesOnly(parentTransform)) {
        // Batched sprites, sprites with children, rotated, skewed or projected transforms, and
        // subclasses all go through the general visit and draw.
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    // Rebuilds the flags that Node::visit would pass down, then clears the node's own flags, since
    // Node::visit does not run here.
    uint32_t flags = parentFlags;
    if (_transformUpdated) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (_contentSizeDirty) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    _transformUpdated = false;
    _contentSizeDirty = false;
    // The model-view is kept as its six entries that are neither 0 nor 1;
    // the whole matrix is built when somebody reads it.
    PlainModelView& mv = _plainModelView;
    // Continuing the plainLocalTransform example under an identity parent, m0 and m5 are 2 while
    // m12 and m13 are 36 and 18.
    if (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) {
        float l0 = 0, l5 = 0, l12 = 0, l13 = 0;
        // Zero start values keep the outputs defined if the helper leaves any of them unwritten.
        plainLocalTransform(&l0, &l5, &l12, &l13);
        // parent x local without the products of zeros, each sum in the
        // general product's order.
        const float* p = parentTransform.m;
        mv.m0 = p[0] * l0;
        mv.m5 = p[5] * l5;
        mv.m10 = p[10] * _scaleZ;
        mv.m12 = p[0] * l12 + p[12];
        mv.m13 = p[5] * l13 + p[13];
        mv.m14 = p[10] * _positionZ + p[14];
        _modelViewPending = true;
        // Tests the screen rectangle from the moved origin to the far corner of the moved content
        // size.
        const bool inside = renderer->isRectVisibleInWindow(
            mv.m12, mv.m13, mv.m0 * _contentSize.width + mv.m12, mv.m5 * _contentSize.height + mv.m13);
        // Written only when it changes: the line stays clean.
        if (inside != _insideBounds) {
            _insideBounds = inside;
        }
    } else if (!_modelViewPending) {
        // The last visit was the general one: its matrix is of this form.
        const float* m = _modelViewTransform.m;
        // Taking the six entries means the plain path can keep going without recomputing them.
        mv = PlainModelView{m[0], m[5], m[10], m[12], m[13], m[14]};
        _modelViewPending = true;
    }
    // A culled sprite, or one that the visiting camera does not see, draws nothing and writes no
    // corners.
    if (!_insideBounds || !isVisibleToVisitingCamera()) {
        return;
    }
    // A null texture is drawn with name 0.
    const GLuint textureID = _texture ? _texture->getName() : 0;
    // A quad that joins the run before it needs no command; one that starts
    // a run queues the command, which reads the whole model-view.
    TexturedQuad* room = nullptr;
    // 3D quads always get their own command and never join a run.
    if (!(flags & RenderCommand::FLAGS_RENDER_AS_3D)) {
        // Null means this quad cannot extend the current run.
        room = renderer->joinQuadToRun(textureID, _glProgramState, _blendFunc, _globalZOrder);
    }
    if (!room) {
        // The queued command reads the full matrix, so it must be built before the command is
        // initialised.
        buildModelViewFromPlain();
        _quadCommand.init(_globalZOrder, textureID, _glProgramState, _blendFunc, &_quad, 1,
                          &_modelViewTransform, flags);
        room = renderer->addQuadCommandToFill(&_quadCommand);
    }
    // When the renderer gives no room, no corners are written for this frame.
    if (room) {
        writeCorner(_quad.tl, mv, &room->tl);
        writeCorner(_quad.bl, mv, &room->bl);
        writeCorner(_quad.tr, mv, &room->tr);
        writeCorner(_quad.br, mv, &room->br);
    }
}

// Batched mode.

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    // Both the batch pointer and the in-batch flag are kept in step, so visit can test the flag
    // alone.
    _batchNode = batchNode;
    _inBatch = batchNode != nullptr;
    if (batchNode) {
        // A sprite that joins a batch starts from an identity matrix to the batch node until
        // updateTransform recomputes it.
        _transformToBatch = Mat4::IDENTITY;
        setTextureAtlas(batchNode->getTextureAtlas());
    } else {
        // On leaving a batch, the atlas slot is dropped and the dirty flags cleared, since the
        // corners are laid out in node space from here on.
        _atlasIndex = INDEX_NOT_INITIALIZED;
        setTextureAtlas(nullptr);
        _spriteRecursiveDirty = false;
        setDirty(false);
        // In a batch the quad held batch-space corners, so the node-space corners are rebuilt.
        setQuadInNodeSpace();
    }
}

void Sprite::updateTransform() {
    // Only a dirty sprite recomputes its corners, whereas its children are visited further down in
    // any case.
    if (_spriteDirty) {
        // A sprite with no parent counts as directly under the batch.
        const bool underBatch = !_parent || _parent == static_cast<Node*>(_batchNode);
        // Most batched sprites hang right under the batch node: no cast for them.
        auto* parentSprite = underBatch ? nullptr : dynamic_cast<Sprite*>(_parent);
        // A hidden sprite, or one under a hidden parent sprite, collapses its quad to a single
        // point, so the atlas slot draws nothing.
        if (!_visible || (!underBatch && parentSprite && parentSprite->_shouldBeHidden)) {
            const Vec3 origin(0, 0, 0);
            placeBatchedCorners(origin, origin, origin, origin);
            _shouldBeHidden = true;
        } else {
            if (_shouldBeHidden) {
                _shouldBeHidden = false;
            }
            // The matrix to the batch node: kept for the sprite children,
            // which start from it; a sprite without any only uses it here.
            float cr = 0, sr = 0, cr2 = 0, sr2 = 0, tx = 0, ty = 0;
            // A parent sprite's matrix must be chained, and a rotated or skewed sprite needs the
            // general matrix.
            if (parentSprite || !hasPlainTransform()) {
                if (parentSprite) {
                    _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
                } else {
                    _transformToBatch = getNodeToParentTransform();
                }
                const float* m = _transformToBatch.m;
                // The corner formulas below take m0, m1, m4 and m5, with sr2 holding m4 negated,
                // plus the translation in m12 and m13.
                cr = m[0], sr = m[1], cr2 = m[5], sr2 = -m[4], tx = m[12], ty = m[13];
            } else {
                // The general build's matrix, from position, scale and anchor alone.
                plainLocalTransform(&cr, &cr2, &tx, &ty);
                sr = 0.0f * _scaleX;
                const float m4 = 0.0f * _scaleY;
                sr2 = -m4;
                // Only children read _transformToBatch, so a childless sprite skips filling it.
                if (!_children.empty()) {
                    float* t = _transformToBatch.m;
                    t[0] = cr;
                    t[5] = cr2;
                    t[12] = tx;
                    t[13] = ty;
                    t[1] = sr;
                    t[4] = m4;
                    t[2] = t[3] = t[6] = t[7] = t[8] = t[9] = t[11] = 0.0f;
                    t[10] = _scaleZ;
                    t[14] = _positionZ;
                    t[15] = 1.0f;
                }
            }
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            const float z = _positionZ;
            // The corners are bottom-left, bottom-right, top-right and top-left. For example, with
            // cr and cr2 of 2, sr and sr2 of 0, a translation of (10,20), an offset of (0,0) and a
            // 32x16 rect, the top-right corner lands at (74,52).
            placeBatchedCorners(Vec3(x1 * cr - y1 * sr2 + tx, x1 * sr + y1 * cr2 + ty, z),
                                Vec3(x2 * cr - y1 * sr2 + tx, x2 * sr + y1 * cr2 + ty, z),
                                Vec3(x2 * cr - y2 * sr2 + tx, x2 * sr + y2 * cr2 + ty, z),
                                Vec3(x1 * cr - y2 * sr2 + tx, x1 * sr + y2 * cr2 + ty, z));
        }
        // Clearing the flags here keeps this sprite from being recomputed until a setter marks it
        // again.
        _spriteRecursiveDirty = false;
        setDirty(false);
    }
    // Most batched sprites have no children: no call for them.
    if (!_children.empty()) {
        Node::updateTransform();
    } else if (_spriteMayHaveChildren) {
        // Once childless, the sprite stops markDirtyRecursively from descending until addChild
        // sets the flag again.
        _spriteMayHaveChildren = false;
    }
}

// Takes the corners in the order bottom-left, bottom-right, top-right, top-left.
void Sprite::placeBatchedCorners(const Vec3& bl, const Vec3& br, const Vec3& tr, const Vec3& tl) {
    _quad.bl.vertices = bl;
    _quad.br.vertices = br;
    _quad.tr.vertices = tr;
    _quad.tl.vertices = tl;
    // A sprite without an atlas slot keeps the corners in its own quad only.
    if (_textureAtlas && _atlasIndex != INDEX_NOT_INITIALIZED) {
        _textureAtlas->updateQuad(&_quad, _atlasIndex);
    }
}

void Sprite::markDirtyRecursively() {
    // A sprite already marked stops here, so repeated setter calls do not walk the children again.
    if (!_spriteRecursiveDirty) {
        _spriteRecursiveDirty = true;
        setDirty(true);
        // The children are walked only when the flag says they may exist and the list is not
        // empty.
        if (_spriteMayHaveChildren && !_children.empty()) {
            setDirtyRecursively(true);
        }
    }
}

void Sprite::setDirtyRecursively(bool value) {
    // The sprite takes the given value, and each sprite child, down the tree, is marked dirty.
    _spriteRecursiveDirty = value;
    setDirty(value);
    // Children that are not sprites are skipped, and the walk does not descend through them.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            sprite->setDirtyRecursively(true);
        }
    }
}

void Sprite::setReorderChildDirtyRecursively() {
    // An ancestor that is already flagged stops the upward walk.
    if (_reorderChildDirty) {
        return;
    }
    _reorderChildDirty = true;
    // The flag climbs through sprite parents and stops at the batch node.
    if (_parent && _parent != static_cast<Node*>(_batchNode)) {
        if (auto* parent = dynamic_cast<Sprite*>(_parent)) {
            parent->setReorderChildDirtyRecursively();
        }
    }
}

// Geometry setters.

void Sprite::setScaleX(float scaleX) {
    // Each geometry setter below marks the sprite and its sprite children dirty, so a batched
    // updateTransform rewrites their corners.
    Node::setScaleX(scaleX);
    markDirtyRecursively();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markDirtyRecursively();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyRecursively();
}

void Sprite::setScale(float scaleX, float scaleY) {
    Node::setScale(scaleX, scaleY);
    markDirtyRecursively();
}

void Sprite::setPosition(const Vec2& position) {
    Node::setPosition(position);
    markDirtyRecursively();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyRecursively();
}

void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    markDirtyRecursively();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markDirtyRecursively();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markDirtyRecursively();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markDirtyRecursively();
}

void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markDirtyRecursively();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markDirtyRecursively();
}

void Sprite::setRotationSkewX(float rotationX) {
    Node::setRotationSkewX(rotationX);
    markDirtyRecursively();
}

void Sprite::setRotationSkewY(float rotationY) {
    Node::setRotationSkewY(rotationY);
    markDirtyRecursively();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore) {
    Node::setIgnoreAnchorPointForPosition(ignore);
}

// Children.

void Sprite::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    // A batched sprite can only hold sprites, because every child needs an atlas slot of its own.
    if (_batchNode) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (!sprite) {
            log("Sprite: a batched sprite takes only sprites as children");
            return;
        }
        // When the batch refuses the child, it is not added to this sprite either.
        if (!_batchNode->appendChild(sprite)) {
            return;
        }
        // The new child makes the batch's ordering stale all the way up the chain.
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
        // Updated again before the child, this sprite keeps its matrix to
        // the batch node for it from now on.
        setDirty(true);
        // This lets markDirtyRecursively and updateTransform reach the new child.
        _spriteMayHaveChildren = true;
        _batchNode->addJoined(sprite, [&] { Node::addChild(child, localZOrder, tag); });
        return;
    }
    // Unbatched children still need the flag so later dirty marks reach them.
    _spriteMayHaveChildren = true;
    Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    if (_batchNode) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (!sprite) {
            log("Sprite: a batched sprite takes only sprites as children");
            return;
        }
        if (!_batchNode->appendChild(sprite)) {
            return;
        }
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
        // Updated again before the child, this sprite keeps its matrix to
        // the batch node for it from now on.
        setDirty(true);
        _spriteMayHaveChildren = true;
        _batchNode->addJoined(sprite, [&] { Node::addChild(child, localZOrder, name); });
        return;
    }
    _spriteMayHaveChildren = true;
    Node::addChild(child, localZOrder, name);
}

void Sprite::reorderChild(Node* child, int32_t localZOrder) {
    // Only the first reorder in a dirty period flags the chain and asks the batch to reorder.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::removeChild(Node* child, bool cleanup) {
    // Only a sprite child of this sprite holds a slot that must leave the atlas before the node
    // removal.
    if (_batchNode && child && child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            _batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    // Every sprite child leaves the atlas first; the guard below restores any that remain listed.
    if (_batchNode) {
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                _batchNode->removeSpriteFromAtlas(sprite);
            }
        }
    }
    // Should an exit call throw, the children whose turn had not come stay
    // listed: they join the batch again, if this sprite is batched then.
    const RetainGuard self(this);
    const ScopeExit rejoin([this] {
        if (!_batchNode) {
            return;
        }
        for (Node* child : _children) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite->getBatchNode() != _batchNode) {
                _batchNode->appendChild(sprite);
            }
        }
    });
    // This runs after the atlas removal, so children are removed from the atlas before Node
    // detaches them.
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::sortAllChildren() {
    // A clean order is left as it is; only a reorder or an add flags it.
    if (!_reorderChildDirty) {
        return;
    }
    // The stable sort keeps the insertion order among children with equal keys.
    std::stable_sort(_children.begin(), _children.end(), childOrderLess);
    // In a batch, the children's subtrees are sorted here as well, depth first.
    if (_batchNode) {
        // Read afresh at each step: the children's overrides may change the list.
        for (size_t i = 0; i < _children.size(); ++i) {
            _children.at(i)->sortAllChildren();
        }
    }
    // The flag is cleared last, so an exception above leaves the order marked stale.
    _reorderChildDirty = false;
}

// Frames.

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
    // The name is looked up in the shared frame cache; a missing name logs and changes nothing.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        log("Sprite: no sprite frame \"%s\"", shownInLog(spriteFrameName).c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* spriteFrame) {
    // A null frame is ignored, and the current frame stays in place.
    if (!spriteFrame) {
        return;
    }
    // The new frame is retained before the old one is released; passing the same frame again only
    // reapplies it.
    if (_spriteFrame != spriteFrame) {
        spriteFrame->retain();
        safeRelease(_spriteFrame);
        _spriteFrame = spriteFrame;
    }
    // This must be set before setTextureRect, which reads it to compute _offsetPosition.
    _unflippedOffsetPositionFromCenter = spriteFrame->getOffset();
    Texture2D* texture = spriteFrame->getTexture();
    // The texture's setter is overridable: a subclass's may let go of the
    // sprite, and of the frame it holds.
    const RetainGuard self(this);
    const RetainGuard holdFrame(spriteFrame);
    // Skipping an unchanged texture avoids resetting the blend pair and noting a change.
    if (texture != _texture) {
        setTexture(texture);
    }
    _rectRotated = spriteFrame->isRotated();
    // The original size becomes the content size, and the trimmed rect sits inside it at the
    // frame's offset.
    setTextureRect(spriteFrame->getRect(), _rectRotated, spriteFrame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    // A null frame is never displayed.
    if (!frame) {
        return false;
    }
    // Compares the rect, the texture's GL name and the offset only; rotation and original size are
    // not compared. Two null textures both count as name 0.
    const Texture2D* texture = frame->getTexture();
    const GLuint frameName = texture ? texture->getName() : 0;
    const GLuint ownName = _texture ? _texture->getName() : 0;
    return frame->getRect().equals(_rect) && frameName == ownName &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    // Builds a new frame from the current state instead of returning the stored one, so it
    // reflects later rect changes.
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The rect is held in points, so it is scaled to pixels: a rect of (10,10,20,20) at a scale of
    // 2 becomes (20,20,40,40).
    const Rect inPixels(_rect.origin.x * scale, _rect.origin.y * scale, _rect.size.width * scale,
                        _rect.size.height * scale);
    return SpriteFrame::createWithTexture(
        _texture, inPixels, _rectRotated,
        Vec2(_unflippedOffsetPositionFromCenter.x * scale, _unflippedOffsetPositionFromCenter.y * scale),
        Size(_contentSize.width * scale, _contentSize.height * scale));
}

void Sprite::setAnimationFrame(const std::string& animationName, int64_t frameIndex) {
    // The animation must already be in the shared animation cache.
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite: no animation \"%s\"", shownInLog(animationName).c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // Negative and past-the-end indices are both rejected before the lookup; the count is taken
    // from the frame list.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) {
        log("Sprite: animation \"%s\" has no frame %lld", shownInLog(animationName).c_str(),
            static_cast<long long>(frameIndex));
        return;
    }
    // Goes through setSpriteFrame, so the texture, rect and offset all follow the chosen frame.
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

} // namespace lark
