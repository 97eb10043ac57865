/*
 * Shows a text string in one of two ways. With no glyph atlas, the platform renders the whole
 * string into one texture, shown by a child sprite with an optional flat shadow sprite. With an
 * atlas (TrueType, bitmap font or character map), each UTF-16 unit gets a letter record, and the
 * letters are drawn as quads in one batch node per atlas page; the label itself is page 0's batch.
 * Setters only mark the label dirty. rebuildIfDirty, called from visit and the measuring getters,
 * first applies a pending system-font change and then runs updateContent, which places, wraps,
 * aligns and fills quads or renders the system-font texture. Calls that a subclass may override
 * run with the label held, because they may let go of it.
 */
#include "scene/Label.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/StringUtils.h"
#include "core/Truncate.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"
#include "scene/Font.h"
#include "scene/FontAtlas.h"
#include "scene/FontAtlasCache.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"

#include <algorithm>
#include <new>

namespace lark {

namespace {

// The label listens for these events, and only reacts when the event's user data is its own atlas.
const char* const kPurgeFontAtlasEvent = "__lk_PURGE_FONTATLAS";
const char* const kResetFontAtlasEvent = "__lk_RESET_FONTATLAS";

// The platform's alignments and the text style a new label starts with.
TextStyle defaultFontDefinition() {
    TextStyle style;
    style.hAlignment = TextHAlignment::CENTER;
    style.vAlignment = TextVAlignment::TOP;
    return style;
}

// Under the zero colour that a clear texel gives in the sprite program, these
// leave the destination as it was.
bool keepsDestinationUnderClear(const BlendFunc& blend) {
    // fitSpriteToInk crops a texture to its ink only under these blend factors; under any other
    // destination factor a clear texel still changes what is drawn, so cropping would change the
    // image.
    return blend.dst == GL_ONE || blend.dst == GL_ONE_MINUS_SRC_ALPHA || blend.dst == GL_ONE_MINUS_SRC_COLOR;
}

} // namespace

// The size goes straight into the fields rather than through a setter. Its width also becomes the
// maximum line width, so atlas layout wraps at it; a change marks the content dirty.
Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    // The label starts with no atlas, so until a font setter succeeds it renders with the system
    // font.
    return makeRef(new (std::nothrow) Label(nullptr, hAlignment, vAlignment), [&](Label* label) {
        label->setSystemFontName(fontName);
        label->setSystemFontSize(fontSize);
        if (dimensions.width != label->_labelWidth || dimensions.height != label->_labelHeight) {
            label->_labelWidth = dimensions.width;
            label->_maxLineWidth = dimensions.width;
            label->_labelHeight = dimensions.height;
            label->_labelDimensions = dimensions;
            label->_contentDirty = true;
        }
        label->setString(text);
        return true;
    });
}

Label::Label(FontAtlas* atlas, TextHAlignment hAlignment, TextVAlignment vAlignment, bool useDistanceField,
             bool useA8Shader)
    : _fontAtlas(atlas), _fontDefinition(defaultFontDefinition()), _hAlignment(hAlignment),
      _vAlignment(vAlignment), _useDistanceField(useDistanceField), _useA8Shader(useA8Shader) {
    // _batchNodes[0] is always the label itself; every later reset uses assign(1, this) to keep
    // that true.
    _batchNodes.push_back(this);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Runs after the two alignment fields are set, and resets neither of them.
    resetToDefaults();

    // The listeners are added for this node and capture `this`; they only act when the event
    // carries this label's atlas.
    auto* purge = EventListenerCustom::create(kPurgeFontAtlasEvent,
                                              [this](EventCustom* event) { onPurgeFontAtlas(event); });
    _eventDispatcher->addListenerForNode(purge, this);
    auto* reset = EventListenerCustom::create(kResetFontAtlasEvent,
                                              [this](EventCustom* event) { onResetFontAtlas(event); });
    _eventDispatcher->addListenerForNode(reset, this);
}

// Gives the label's atlas reference back to the cache and drops the retained stamp sprite that
// fillLetterQuads uses.
Label::~Label() {
    releaseFontAtlas();
    safeRelease(_reusedLetter);
}

// Calling it again does nothing, because the pointer is cleared once the cache has been given the
// reference.
void Label::releaseFontAtlas() {
    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
}

void Label::removeLabelChildren() {
    // The letters leave the atlas, and the pages and the text sprites are
    // forgotten, before any exit call runs: what an exit call adds meanwhile
    // stays, with its quad.
    for (Sprite* sprite : _descendants) {
        // Detached from the batch so these sprites no longer point at the label's atlas once they
        // are gone.
        sprite->setBatchNode(nullptr);
    }
    _descendants.clear();
    if (_textureAtlas) {
        _textureAtlas->removeAllQuads();
    }
    // Only the label stays as page 0; the other pages' batch nodes are removed with the other
    // children two lines below.
    _batchNodes.assign(1, this);
    _textSprite = nullptr;
    _shadowNode = nullptr;
    Node::removeAllChildrenWithCleanup(true);
}

// Does nothing for null or for a node that is not a child. The text and shadow pointers are
// cleared before removal so no other step reaches a sprite on its way out.
void Label::removeChild(Node* child, bool cleanup) {
    if (!child || child->getParent() != this) {
        return;
    }
    if (child == _textSprite) {
        _textSprite = nullptr;
    } else if (child == _shadowNode) {
        _shadowNode = nullptr;
    }
    // Letter sprites listed as descendants go through the batch node's removal, so their quad
    // leaves the atlas with them.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (sprite && _textureAtlas &&
        std::find(_descendants.begin(), _descendants.end(), sprite) != _descendants.end()) {
        SpriteBatchNode::removeChild(child, cleanup);
        return;
    }
    // The search starts after index 0, which is the label itself and never a child.
    auto page = std::find(_batchNodes.begin() + 1, _batchNodes.end(), child);
    if (page != _batchNodes.end()) {
        // The pages after it would shift: they are all made again.
        for (size_t i = 1; i < _batchNodes.size(); ++i) {
            if (_batchNodes[i] != child) {
                Node::removeChild(_batchNodes[i], true);
            }
        }
        // layoutLetters adds pages again from index size() onward, so resizing to 1 plus the dirty
        // mark rebuilds every page at the next layout.
        _batchNodes.resize(1);
        _contentDirty = true;
    }
    Node::removeChild(child, cleanup);
}

// Always cleans up, whatever the argument: removeLabelChildren passes true.
void Label::removeAllChildrenWithCleanup(bool cleanup) {
    // The exit calls may let go of this label.
    const RetainGuard self(this);
    removeLabelChildren();
    _contentDirty = true;
}

// Sets the system-font state: Helvetica at 12, white, no effect, shadow or clipping, no atlas and
// no children. The TrueType config goes back to an empty path at size 12.
void Label::resetToDefaults() {
    _fontConfig = TTFConfig("", 12, GlyphCollection::DYNAMIC, nullptr, false, 0);
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    _batchNodes.assign(1, this);
    releaseFontAtlas();
    _currentLabelType = LabelSource::SystemFont;
    _currLabelEffect = LabelEffect::Normal;
    _shadowBlurRadius = 0;
    removeLabelChildren();
    safeRelease(_reusedLetter);
    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    Node::setColor(Color3B::WHITE);
    _shadowEnabled = false;
    _clipEnabled = false;
    _blendFuncDirty = false;
}

// Shows the current UTF-16 text, which after wrapping holds the newlines the wrap inserted, not
// the text as it was set.
std::string Label::description() const {
    std::string utf8;
    utf16ToUtf8(_currentUTF16String, utf8);
    return formatString("<Label | Tag = %d, Label = '%s'>", _tag, utf8.c_str());
}

// Scale: a distance-field label keeps its font scale inside the node's scale.

void Label::setScaleX(float scaleX) {
    // Example: a distance-field font of size 25 at content scale 1 has _fontScale 0.5;
    // setScaleX(2) stores 1.0 in the node, and getScaleX gives 1.0 / 0.5 = 2 back.
    Node::setScaleX(_useDistanceField ? scaleX * _fontScale : scaleX);
}

float Label::getScaleX() const {
    return _useDistanceField ? _scaleX / _fontScale : _scaleX;
}

void Label::setScaleY(float scaleY) {
    Node::setScaleY(_useDistanceField ? scaleY * _fontScale : scaleY);
}

float Label::getScaleY() const {
    return _useDistanceField ? _scaleY / _fontScale : _scaleY;
}

// Folds the font scale in the same way as the single-axis setters do.
void Label::setScale(float scale) {
    Node::setScale(_useDistanceField ? scale * _fontScale : scale);
}

// Text and layout parameters.

void Label::setString(const std::string& text) {
    // The same text again returns here, so it never triggers a rebuild.
    if (text == _originalUTF8String) {
        return;
    }
    _originalUTF8String = text;
    _contentDirty = true;
    std::u16string utf16;
    // On failure the UTF-8 text is still stored and marked dirty, but the previous UTF-16 text is
    // kept; updateContent tries the conversion again and also keeps the old text if it fails.
    if (utf8ToUtf16(text, utf16)) {
        _currentUTF16String = utf16;
    } else {
        log("Label: the text is not valid UTF-8 (%zu bytes)", text.size());
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

// The count comes from the laid-out, possibly wrapped text, so the label is rebuilt first.
int Label::getStringNumLines() const {
    const_cast<Label*>(this)->rebuildIfDirty();
    return _currNumLines;
}

// System font and font definition.

void Label::setSystemFontName(const std::string& fontName) {
    // Only marks the change; rebuildIfDirty applies it later, dropping any atlas so the label
    // renders with the system font again.
    if (fontName != _systemFont) {
        _systemFont = fontName;
        _systemFontDirty = true;
    }
}

// Same lazy rule as the font name: a size equal to the current one does nothing.
void Label::setSystemFontSize(float fontSize) {
    if (fontSize != _systemFontSize) {
        _systemFontSize = fontSize;
        _systemFontDirty = true;
    }
}

void Label::setFontDefinition(const TextStyle& textDefinition) {
    // enableShadow is overridable: a subclass's may let go of the label.
    const RetainGuard self(this);
    // The shadow in the style is turned off in the stored definition, so the platform never
    // renders it into the texture; the label draws its own shadow sprite instead.
    _fontDefinition = textDefinition;
    if (textDefinition.shadow.enabled) {
        _fontDefinition.shadow.enabled = false;
        // The style's numbers as the shadow takes them: an opacity from 0 to
        // 1, a whole blur (beyond those, or not a number, the nearest).
        const double opacity = std::clamp(255.0 * textDefinition.shadow.opacity, 0.0, 255.0);
        // Example: an opacity of 0.5 gives 127.5, which truncates to an alpha of 127; 1.5 gives
        // 382.5, which is clamped to 255.
        enableShadow(Color4B(0, 0, 0, uint8_t(truncateToInt(opacity))), textDefinition.shadow.offset,
                     truncateToInt(textDefinition.shadow.blur));
    }
    // From here on updateContent uses this definition as given and no longer rebuilds it from the
    // label's font, size, alignment and colour fields.
    _fixedDefinition = true;
}

// Glyph-atlas fonts.

bool Label::fontUnavailable(const char* what, const std::string& name) {
    log("Label: no font atlas for the %s \"%s\"; the label keeps the system font", what,
        shownInLog(name).c_str());
    resetToDefaults();
    // The reset took the rendered text away: render it again in the defaults.
    _contentDirty = true;
    return false;
}

bool Label::setTTFConfig(const TTFConfig& config) {
    // The cache hands out a reference, which the label now owns; setFontAtlas gives it back when
    // the atlas is already the label's own.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
    if (!atlas) {
        return fontUnavailable("TrueType font", config.fontFilePath);
    }
    _systemFontDirty = false;
    // The type is set before setFontAtlas so that step skips its own effect and shader choice; the
    // TrueType branch below makes that choice once _fontConfig is in place.
    _currentLabelType = LabelSource::TrueType;
    // The atlas and the shader are the label's overridable steps: a
    // subclass's may let go of the label.
    const RetainGuard self(this);
    setFontAtlas(atlas, config.distanceFieldEnabled, true);
    _fontConfig = config;
    // An outline atlas cannot be a distance field, so both shader flags are cleared and the
    // outline shader is chosen.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::Outline;
        updateShaderProgram();
    } else {
        _currLabelEffect = LabelEffect::Normal;
        updateShaderProgram();
        if (_fontConfig.distanceFieldEnabled) {
            // Example: size 25 at content scale 2 gives 25 / 50 * 2 = 1.0. Node::setScale is used
            // directly because the label's own setScale would multiply by the font scale again.
            _fontScale = _fontConfig.fontSize / 50.0f * _director->getContentScaleFactor();
            Node::setScale(_fontScale);
        }
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& file, const Vec2& imageOffset) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(file, imageOffset);
    if (!atlas) {
        return fontUnavailable("bitmap font", file);
    }
    // Like a TrueType font, the new font overrides a pending system-font
    // change (the label's only creation function sets one).
    _systemFontDirty = false;
    _bmFontPath = file;
    _currentLabelType = LabelSource::BitmapFont;
    // Bitmap fonts never use a distance field or the A8 shader, so the plain texture-colour
    // program is chosen.
    setFontAtlas(atlas, false, false);
    return true;
}

// The three character-map setters differ only in how the cache builds the atlas; each clears a
// pending system-font change as the other fonts do.
bool Label::setCharMapFile(const std::string& file, int itemWidth, int itemHeight, int startChar) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(file, itemWidth, itemHeight, startChar);
    if (!atlas) {
        return fontUnavailable("character map", file);
    }
    _systemFontDirty = false;
    _currentLabelType = LabelSource::CharacterMap;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startChar);
    if (!atlas) {
        // A null texture still gives the log a readable name.
        return fontUnavailable("character map",
                               texture ? texture->description() : std::string("(no texture)"));
    }
    _systemFontDirty = false;
    _currentLabelType = LabelSource::CharacterMap;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMapPlist(const std::string& plistFile) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
    if (!atlas) {
        return fontUnavailable("character map", plistFile);
    }
    _systemFontDirty = false;
    _currentLabelType = LabelSource::CharacterMap;
    setFontAtlas(atlas, false, false);
    return true;
}

// Swaps the label's atlas. The same atlas again only returns the extra reference and keeps the
// current shader flags. A null atlas leaves the label with no atlas and dirty, so the next
// updateContent renders with the system font.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    if (atlas && atlas == _fontAtlas) {
        // The cache handed out one more reference: the label holds one.
        FontAtlasCache::releaseFontAtlas(atlas);
        return;
    }
    // The batch's set-up (its blend and program setters), the colour and the
    // shader choice are overridable: a subclass's may let go of the label.
    const RetainGuard self(this);
    releaseFontAtlas();
    // Batch nodes of the old atlas's later pages would show the wrong textures.
    for (size_t i = 1; i < _batchNodes.size(); ++i) {
        Node::removeChild(_batchNodes[i], true);
    }
    _batchNodes.assign(1, this);
    _fontAtlas = atlas;
    _contentDirty = true;
    if (!atlas) {
        return;
    }
    Texture2D* page = atlas->getTexture(0);
    // A label that was already set up only swaps page 0's texture and drops its quads; the first
    // atlas sets up the batch.
    if (_textureAtlas) {
        _textureAtlas->setTexture(page);
        _textureAtlas->removeAllQuads();
    } else {
        const BlendFunc blend = _blendFunc;
        // Setting up the batch may replace the blend function, so one set through setBlendFunc is
        // put back.
        initWithTexture(page, 30);
        if (_blendFuncDirty) {
            _blendFunc = blend;
        }
    }
    // The stamp sprite is made once and retained; fillLetterQuads moves it from letter to letter
    // to write quads. Its anchor (0, 1) makes a letter record's position the glyph's top-left
    // corner.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        if (_reusedLetter) {
            _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
            _reusedLetter->retain();
            _reusedLetter->setAnchorPoint(Vec2(0, 1));
        }
    }
    if (_reusedLetter) {
        _reusedLetter->setBatchNode(this);
    }
    _commonLineHeight = atlas->getCommonLineHeight();
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // For TrueType, setTTFConfig picks the effect and the shader after this returns.
    if (_currentLabelType != LabelSource::TrueType) {
        _currLabelEffect = LabelEffect::Normal;
        updateShaderProgram();
    }
}

// Gives the sprite for one letter so it can be moved or coloured on its own. Null for system-font
// labels, for a pending system-font change, for an index out of range, and for newlines or missing
// glyphs.
Sprite* Label::getLetter(int letterIndex) {
    if (_systemFontDirty || _currentLabelType == LabelSource::SystemFont) {
        return nullptr;
    }
    rebuildIfDirty();
    // A text sprite means the system-font path is in use, whatever the label type.
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _letterCount ||
        size_t(letterIndex) >= _lettersInfo.size()) {
        return nullptr;
    }
    const LetterRecord& record = _lettersInfo[size_t(letterIndex)];
    const FontLetterDefinition& def = record.def;
    if (!def.validDefinition || def.textureID < 0 || size_t(def.textureID) >= _batchNodes.size()) {
        return nullptr;
    }
    // A letter sprite lives in its page's batch node (the label for page 0).
    SpriteBatchNode* batch = _batchNodes[size_t(def.textureID)];
    // A letter's sprite is cached as a child of its page's batch, tagged with the letter's index,
    // so asking again returns the same sprite.
    if (auto* existing = dynamic_cast<Sprite*>(batch->getChildByTag(letterIndex))) {
        return existing;
    }
    Sprite* letter = Sprite::createWithTexture(_fontAtlas->getTexture(def.textureID),
                                               Rect(def.U, def.V, def.width, def.height), false);
    if (!letter) {
        return nullptr;
    }
    letter->setBatchNode(batch);
    // The record gives the top-left corner and the sprite is centred on its anchor: a record at
    // (10, 40) with an 8 x 12 glyph puts the sprite at (14, 34).
    letter->setPosition(record.position.x + def.width / 2, record.position.y - def.height / 2);
    letter->setOpacity(_realOpacity);
    // The sprite takes over the quad that fillLetterQuads already wrote at the record's atlas
    // index, instead of adding a second one.
    batch->addSpriteWithoutQuad(letter, record.atlasIndex, letterIndex);
    return letter;
}

// Only TrueType labels on the purged atlas react. The children and quads go, and the label's
// reference is returned.
void Label::onPurgeFontAtlas(EventCustom* event) {
    if (_fontAtlas && event->getUserData() == _fontAtlas && _currentLabelType == LabelSource::TrueType) {
        removeLabelChildren();
        // The pointer stays until the reset that follows.
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
}

// The reference was already given back in the purge, so the pointer is only cleared before
// setTTFConfig fetches a fresh atlas for the same config.
void Label::onResetFontAtlas(EventCustom* event) {
    if (_fontAtlas && event->getUserData() == _fontAtlas && _currentLabelType == LabelSource::TrueType) {
        _fontAtlas = nullptr;
        setTTFConfig(_fontConfig);
    }
}

// Picks the program for the current effect and caches the uniform locations that drawLetters sets
// each frame.
void Label::updateShaderProgram() {
    const char* key = nullptr;
    bool readEffectColor = false;
    switch (_currLabelEffect) {
    case LabelEffect::Normal:
        if (_useDistanceField) {
            key = GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
        } else if (_useA8Shader) {
            key = GLProgramCache::SHADER_NAME_LABEL_NORMAL;
        } else {
            key = GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR;
        }
        break;
    case LabelEffect::Outline:
        key = GLProgramCache::SHADER_NAME_LABEL_OUTLINE;
        readEffectColor = true;
        break;
    case LabelEffect::Glow:
        // Glow without a distance field leaves the key null: the current program stays, and only
        // the text-colour location is read again.
        if (_useDistanceField) {
            key = GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
            readEffectColor = true;
        }
        break;
    // Any other effect returns here, before any program or location changes.
    default:
        return;
    }
    if (key) {
        setGLProgramState(GLProgramState::getOrCreateForProgramKey(key));
    }
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    if (readEffectColor) {
        // The effect-colour location is only read for outline and glow, the only effects for which
        // drawLetters sets it.
        _uniformEffectColor = glGetUniformLocation(program->getProgramName(), "u_effectColor");
    }
    _uniformTextColor = glGetUniformLocation(program->getProgramName(), "u_textColor");
}

// Colour, blending and effects.

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
    _textColorF = Color4F(color);
}

// The blur radius stays 0 whatever is passed, so visit and drawLetters always use the flat shadow.
// Example: an alpha of 128 gives an opacity of about 0.5, and at content scale 2 an offset of (2,
// -2) is stored as (4, -4).
void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius) {
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a / 255.0f;
    const float scale = _director->getContentScaleFactor();
    _shadowOffset = Size(offset.width * scale, offset.height * scale);
    _shadowBlurRadius = 0;
    // A shadow sprite that already exists takes the new values here; otherwise visitTextSprite
    // makes one from them.
    if (_textSprite && _shadowNode) {
        _shadowNode->setColor(_shadowColor);
        _shadowNode->setOpacity(uint8_t(_shadowOpacity * _displayedOpacity));
        _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
    }
}

// The colour is stored even for a size below 1, which then returns without switching the effect.
void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    _effectColor = outlineColor;
    _effectColorF = Color4F(outlineColor);
    if (outlineSize < 1) {
        return;
    }
    _outlineSize = outlineSize;
    // The font and the shader are overridable: a subclass's may let go of the label.
    const RetainGuard self(this);
    // A TrueType outline is baked into the glyphs, so a new size needs a new atlas; setTTFConfig
    // also sets the outline effect and its shader.
    if (_currentLabelType == LabelSource::TrueType && _fontConfig.outlineSize != outlineSize) {
        TTFConfig config = _fontConfig;
        config.outlineSize = outlineSize;
        setTTFConfig(config);
        updateShaderProgram();
    }
    // For system fonts, updateContent turns this effect and size into the stroke of the font
    // definition.
    _currLabelEffect = LabelEffect::Outline;
    _contentDirty = true;
}

// Only TrueType labels can glow. The glow needs a distance-field atlas, and an outline cannot
// share one, so the outline is dropped.
void Label::enableGlow(const Color4B& glowColor) {
    if (_currentLabelType != LabelSource::TrueType) {
        return;
    }
    // The font and the shader are overridable: a subclass's may let go of the label.
    const RetainGuard self(this);
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.distanceFieldEnabled = true;
        config.outlineSize = 0;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::Glow;
    _effectColor = glowColor;
    _effectColorF = Color4F(glowColor);
    updateShaderProgram();
}

void Label::disableEffect() {
    // The font and the shader are overridable: a subclass's may let go of the label.
    const RetainGuard self(this);
    // A TrueType outline lives in the atlas, so that atlas is rebuilt with an outline size of 0.
    if (_currentLabelType == LabelSource::TrueType && _currLabelEffect == LabelEffect::Outline) {
        _fontConfig.outlineSize = 0;
        setTTFConfig(_fontConfig);
    }
    _currLabelEffect = LabelEffect::Normal;
    updateShaderProgram();
    _contentDirty = true;
    // Disabling effects also turns the shadow off and removes its sprite.
    _shadowEnabled = false;
    if (_shadowNode) {
        Node::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }
}

// The dirty mark makes setFontAtlas and the system-font sprites reapply this blend whenever they
// are made again.
void Label::setBlendFunc(const BlendFunc& blendFunc) {
    SpriteBatchNode::setBlendFunc(blendFunc);
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
    }
    if (_shadowNode) {
        _shadowNode->setBlendFunc(blendFunc);
    }
}

// Only an actual change rewrites the quad colours.
void Label::setOpacityModifyRGB(bool modify) {
    if (modify != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = modify;
        updateColor();
    }
}

// The colour steps call out (updateColor, the text and shadow sprites' own
// steps): the label is held, and each sprite is looked up again after the
// call before it and held for its own.
void Label::updateDisplayedColor(const Color3B& parentColor) {
    // Example: a real red of 200 under a parent red of 128 gives 200 * 128 / 255 = 100.4, stored
    // as 100.
    _displayedColor.r = uint8_t(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = uint8_t(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = uint8_t(_realColor.b * parentColor.b / 255.0);
    const RetainGuard self(this);
    updateColor();
    if (Sprite* text = _textSprite) {
        const RetainGuard held(text);
        text->updateDisplayedColor(_displayedColor);
    }
    if (Node* shadow = _shadowNode) {
        const RetainGuard held(shadow);
        shadow->updateDisplayedColor(_displayedColor);
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = uint8_t(_realOpacity * parentOpacity / 255.0);
    const RetainGuard self(this);
    updateColor();
    if (Sprite* text = _textSprite) {
        const RetainGuard held(text);
        text->updateDisplayedOpacity(_displayedOpacity);
    }
    if (Node* shadow = _shadowNode) {
        const RetainGuard held(shadow);
        shadow->updateDisplayedOpacity(_displayedOpacity);
    }
}

// Only atlas labels have quads to colour; the system-font text sprite colours itself.
void Label::updateColor() {
    if (!_textureAtlas) {
        return;
    }
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_isOpacityModifyRGB) {
        // With premultiplied alpha the colour is scaled by the opacity: red 200 at opacity 128
        // becomes 100.
        color.r = uint8_t(color.r * _displayedOpacity / 255.0);
        color.g = uint8_t(color.g * _displayedOpacity / 255.0);
        color.b = uint8_t(color.b * _displayedOpacity / 255.0);
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        if (!atlas) {
            continue;
        }
        TexturedQuad* quads = atlas->getQuads();
        const int64_t count = atlas->getTotalQuads();
        for (int64_t i = 0; i < count; ++i) {
            // Each quad is copied, given the colour on all four corners, and written back through
            // updateQuad.
            TexturedQuad quad = quads[i];
            quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = color;
            atlas->updateQuad(&quad, i);
        }
    }
}

// Other Node overrides.

const Size& Label::getContentSize() const {
    // The size is only known after layout, so the lazy rebuild runs even from this const getter.
    const_cast<Label*>(this)->rebuildIfDirty();
    return _contentSize;
}

const std::vector<LetterRecord>& Label::getLetterRecords() const {
    const_cast<Label*>(this)->rebuildIfDirty();
    return _lettersInfo;
}

int Label::getLetterCount() const {
    const_cast<Label*>(this)->rebuildIfDirty();
    return _letterCount;
}

// The bounding box is computed from the content size, so the call above brings that size up to
// date first.
Rect Label::getBoundingBox() const {
    getContentSize();
    return Node::getBoundingBox();
}

// Does nothing: the label adds its own children only through Node::addChild.
void Label::addChild(Node* child, int32_t localZOrder, int32_t tag) {}

// Does nothing, so children stay in the order they were added.
void Label::sortAllChildren() {}

// The rebuild cycle.

void Label::applySystemFontChange() {
    if (_fontAtlas) {
        for (size_t i = 1; i < _batchNodes.size(); ++i) {
            Node::removeChild(_batchNodes[i], true);
        }
        _batchNodes.assign(1, this);
        releaseFontAtlas();
        if (_textureAtlas) {
            _textureAtlas->removeAllQuads();
        }
    }
    _contentDirty = true;
    _systemFontDirty = false;
}

// The system-font change must come first so that updateContent already sees no atlas.
void Label::rebuildIfDirty() {
    if (_systemFontDirty) {
        applySystemFontChange();
    }
    if (_contentDirty) {
        updateContent();
    }
}

// Removes the sprite with cleanup and clears the caller's pointer to it.
void Label::removeSprite(Sprite*& sprite) {
    if (sprite) {
        Node::removeChild(sprite, true);
        sprite = nullptr;
    }
}

// Counts one line plus one per newline, leaving out a final newline: "a\nb" gives 2, "a\n" gives
// 1, "\n\n" gives 2 and an empty text 0.
void Label::countLines() {
    _currNumLines = 0;
    if (!_currentUTF16String.empty()) {
        _currNumLines = 1;
        for (size_t i = 0; i + 1 < _currentUTF16String.size(); ++i) {
            _currNumLines += _currentUTF16String[i] == u'\n';
        }
    }
}

// Kernings are read per UTF-16 unit, in the same order placeLetters reads them; a null result
// leaves the count at 0, and placeLetters then uses no kerning.
void Label::computeKernings() {
    _kerningCount = 0;
    _horizontalKernings =
        _fontAtlas->getFont()->getHorizontalKerningForTextUTF16(_currentUTF16String, _kerningCount);
    if (!_horizontalKernings) {
        _kerningCount = 0;
    }
}

void Label::updateContent() {
    std::u16string utf16;
    // The text is converted again from the UTF-8 original on every rebuild, so newlines a previous
    // wrap inserted are gone before the new layout.
    if (utf8ToUtf16(_originalUTF8String, utf16)) {
        _currentUTF16String = utf16;
    }
    countLines();
    if (_fontAtlas) {
        computeKernings();
    }
    // The system-font sprites are dropped on both paths; the atlas path must not keep showing old
    // ones.
    removeSprite(_textSprite);
    removeSprite(_shadowNode);

    if (_fontAtlas) {
        layoutLetters();
    } else {
        // With a fixed definition the style is used exactly as given.
        if (!_fixedDefinition) {
            _fontDefinition.fontName = _systemFont;
            _fontDefinition.fontSize = truncateToInt(_systemFontSize);
            _fontDefinition.hAlignment = _hAlignment;
            _fontDefinition.vAlignment = _vAlignment;
            _fontDefinition.dimensions = Size(_labelWidth, _labelHeight);
            _fontDefinition.fillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
            _fontDefinition.fillAlpha = _textColor.a;
            // The platform never renders a shadow into the texture; the label draws its own shadow
            // sprite instead.
            _fontDefinition.shadow.enabled = false;
            if (_currLabelEffect == LabelEffect::Outline && _outlineSize > 0) {
                _fontDefinition.stroke.enabled = true;
                _fontDefinition.stroke.size = float(_outlineSize);
                _fontDefinition.stroke.color = Color3B(_effectColor.r, _effectColor.g, _effectColor.b);
                _fontDefinition.stroke.alpha = _effectColor.a;
            } else {
                _fontDefinition.stroke.enabled = false;
            }
        }
        createSpriteForSystemFont();
    }
    _contentDirty = false;
}

void Label::createSpriteForSystemFont() {
    // Also marks a label of another type as system font, because it is now rendered this way.
    _currentLabelType = LabelSource::SystemFont;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return;
    }
    // A text the platform cannot render (not UTF-8, no font) gives a texture
    // of no size: the label shows nothing and measures 0 x 0.
    texture->initWithText(_originalUTF8String.c_str(), _fontDefinition);
    // The sprite is made from the texture before the local reference from `new` is released.
    _textSprite = Sprite::createWithTexture(texture);
    texture->release();
    // With no sprite the label measures 0 x 0.
    if (!_textSprite) {
        Node::setContentSize(Size::ZERO);
        return;
    }
    _textSprite->setAnchorPoint(Vec2::ZERO);
    Node::setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty) {
        _textSprite->setBlendFunc(_blendFunc);
    }
    // fitSpriteToInk only crops sprites drawn with this program state, the one whose clear texels
    // are known to be zero.
    _inkProgramState = _textSprite->getGLProgramState();
    fitSpriteToInk(_textSprite);
    Node::addChild(_textSprite, 0, INVALID_TAG);
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

// Drawing.

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The rebuild comes after these checks, so an invisible or empty label stays dirty until it is
    // shown.
    if (!_visible || _originalUTF8String.empty() || !isVisibleToVisitingCamera()) {
        return;
    }
    rebuildIfDirty();

    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);

    // The shadow's transform is only worked out again when the shadow changed or the node's
    // transform or size did.
    if (_shadowEnabled && _shadowBlurRadius <= 0 &&
        (_shadowDirty || (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)))) {
        // The shadow pass of the letters draws with the label moved by the offset.
        const Vec2 position = _position;
        Node::setPosition(position.x + _shadowOffset.width, position.y + _shadowOffset.height);
        // The label is moved by the offset just long enough to capture that transform, then put
        // back.
        _shadowTransform = parentTransform * getNodeToParentTransform();
        Node::setPosition(position.x, position.y);
        _shadowDirty = false;
    }

    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    // The system-font path draws its sprites directly; the atlas path queues a render command
    // through draw.
    if (_textSprite) {
        visitTextSprite(renderer, flags);
    } else {
        draw(renderer, _modelViewTransform, flags);
    }
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void Label::visitTextSprite(Renderer* renderer, uint32_t flags) {
    // A changed text colour is rendered into a new texture. A fixed font
    // definition keeps its own colour, so there is nothing to compare then.
    if (!_fixedDefinition &&
        (_fontDefinition.fillColor.r != _textColor.r || _fontDefinition.fillColor.g != _textColor.g ||
         _fontDefinition.fillColor.b != _textColor.b)) {
        updateContent();
        // The new render may have failed and left no sprite.
        if (!_textSprite) {
            return;
        }
    }
    if (_shadowEnabled && !_shadowNode) {
        // The shadow sprite shares the text's texture and is tinted and shifted by the shadow
        // settings.
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
        if (_shadowNode) {
            if (_blendFuncDirty) {
                _shadowNode->setBlendFunc(_blendFunc);
            }
            _shadowNode->setAnchorPoint(Vec2::ZERO);
            _shadowNode->setColor(_shadowColor);
            _shadowNode->setOpacity(uint8_t(_shadowOpacity * _displayedOpacity));
            _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
            Node::addChild(_shadowNode, 0, INVALID_TAG);
        }
    }
    // The shadow is visited first so the text is drawn on top of it.
    if (_shadowNode) {
        fitSpriteToInk(_shadowNode);
        _shadowNode->visit(renderer, _modelViewTransform, flags);
    }
    fitSpriteToInk(_textSprite);
    _textSprite->visit(renderer, _modelViewTransform, flags);
}

// Crops the sprite to the texture's ink plus a one-pixel border, keeping the glyphs where they
// were. Example: a 100 x 40 texture with ink from x 10 to 60 and y 5 to 30 gives the region (9, 4,
// 52, 27), or (4.5, 2, 26, 13.5) in points at scale 2.
void Label::fitSpriteToInk(Sprite* sprite) {
    Texture2D* texture = sprite->getTexture();
    const int pixelsWide = texture ? texture->getPixelWidth() : 0;
    const int pixelsHigh = texture ? texture->getPixelHeight() : 0;
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        return;
    }
    const float wide = float(pixelsWide);
    const float high = float(pixelsHigh);
    // In texture pixels, y down from the top row.
    Rect region(0, 0, wide, high);
    if (_inkProgramState && sprite->getGLProgramState() == _inkProgramState &&
        keepsDestinationUnderClear(sprite->getBlendFunc())) {
        const Rect& ink = texture->getInkRectInPixels();
        if (ink.size.width > 0 && ink.size.height > 0) {
            // One clear pixel more on each side: linear filtering at the
            // ink's edge then blends the same texels as over the whole texture.
            const float left = std::max(ink.getMinX() - 1, 0.0f);
            const float top = std::max(ink.getMinY() - 1, 0.0f);
            const float right = std::min(ink.getMaxX() + 1, wide);
            const float bottom = std::min(ink.getMaxY() + 1, high);
            region = Rect(left, top, right - left, bottom - top);
        } else {
            // A texture with no ink shows nothing at all.
            region = Rect::ZERO;
        }
    }
    const float scale = _director->getContentScaleFactor();
    const Rect inPoints(region.origin.x / scale, region.origin.y / scale, region.size.width / scale,
                        region.size.height / scale);
    // An unchanged region returns here, so visits do not make a new frame each time.
    if (sprite->getTextureRect().equals(inPoints)) {
        return;
    }
    // The region keeps its place in the texture's box: the offset of its
    // centre from the box's centre, y up.
    const Vec2 offset((region.getMinX() + region.getMaxX() - wide) * 0.5f,
                      (high - region.getMinY() - region.getMaxY()) * 0.5f);
    if (SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, region, false, offset, Size(wide, high))) {
        sprite->setSpriteFrame(frame);
    }
}

// Visibility is only worked out again when the transform changed; otherwise the last answer is
// used.
void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        _insideBounds = renderer->isVisibleInWindow(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // The lambda captures the transform by value and runs when the renderer runs its commands. The
    // command is a member, so each label queues at most one per visit.
    _customCommand.func = [this, transform]() { drawLetters(transform, true); };
    renderer->addCommand(&_customCommand);
}

// Draws every page's quads under the given transform, which is the label's own or the shadow's.
void Label::drawBatches(const Mat4& transform) {
    GLProgram* program = getGLProgram();
    program->setBuiltinUniforms(transform);
    // Read afresh at each step: a child's override may change the list.
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // Children with a tag of 0 or more (getLetter tags its sprites with their letter index)
        // update their transform so their quads follow them.
        if (child->getTag() >= 0) {
            child->updateTransform();
        }
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        if (TextureAtlas* atlas = batch->getTextureAtlas()) {
            atlas->drawAllQuads();
        }
    }
}

void Label::drawLetters(const Mat4& transform, bool transformUpdated) {
    // Nothing is drawn with no atlas, or with only page 0 and no quads in it.
    if (!_fontAtlas || !_textureAtlas || (_batchNodes.size() == 1 && _textureAtlas->getTotalQuads() == 0)) {
        return;
    }
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    GLStateCache::setBlendFunc(_blendFunc.src, _blendFunc.dst);
    if (_currentLabelType == LabelSource::TrueType) {
        program->setUniform4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b, _textColorF.a);
    }
    if (_currLabelEffect == LabelEffect::Outline || _currLabelEffect == LabelEffect::Glow) {
        program->setUniform4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g, _effectColorF.b,
                              _effectColorF.a);
    }
    // The shadow pass draws the same quads first, under the shadow's colour and transform.
    if (_shadowEnabled && _shadowBlurRadius <= 0) {
        // The flat shadow: the same quads in the shadow's colour, moved.
        const Color3B savedColor = _realColor;
        const uint8_t savedOpacity = _displayedOpacity;
        // Example: a shadow opacity of 0.5 at a displayed opacity of 200 gives 100.
        _displayedOpacity = uint8_t(_shadowOpacity * savedOpacity);
        // setColor rewrites every quad's colour through updateDisplayedColor and updateColor;
        // restoring the colour afterwards rewrites them again for the text pass.
        setColor(_shadowColor);
        drawBatches(_shadowTransform);
        _displayedOpacity = savedOpacity;
        setColor(savedColor);
    }
    drawBatches(transform);
}

// Layout.

bool Label::layoutLetters() {
    if (!_fontAtlas || _currentUTF16String.empty()) {
        Node::setContentSize(Size::ZERO);
        return false;
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        if (batch->getTextureAtlas()) {
            batch->getTextureAtlas()->removeAllQuads();
        }
    }
    // Preparing the glyphs may add atlas pages, so the page count is read after it.
    _fontAtlas->prepareLetterDefinitions(_currentUTF16String);
    // Starts at the first page that has no batch node yet, and stops at the first page with no
    // texture or batch.
    for (size_t page = _batchNodes.size(); page < _fontAtlas->getPageCount(); ++page) {
        Texture2D* texture = _fontAtlas->getTexture(int(page));
        SpriteBatchNode* batch = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batch) {
            break;
        }
        batch->setAnchorPoint(Vec2(0, 1));
        batch->setPosition(Vec2::ZERO);
        Node::addChild(batch, 0, INVALID_TAG);
        _batchNodes.push_back(batch);
    }
    placeLetters();
    // Wrapping rewrites the text with newlines, so the letters are placed again for the new lines.
    if (_maxLineWidth > 0 && _contentSize.width > _maxLineWidth && wrapLines()) {
        placeLetters();
    }
    // Lines are aligned when a fixed width is set, or when a multi-line text is centred or
    // right-aligned.
    if (_labelWidth > 0 || (_currNumLines > 1 && _hAlignment != TextHAlignment::LEFT)) {
        alignLines();
    }
    refreshLetterSprites();
    fillLetterQuads();
    updateColor();
    return true;
}

// Records are grown one at a time and never shrink, so the index may be at most the current size;
// placeLetters stores index j as the (j+1)th record of a layout. The letter counts even when its
// glyph is missing.
bool Label::storeLetter(const Vec2& position, const FontLetterDefinition& definition, int index) {
    if (size_t(index) >= _lettersInfo.size()) {
        _lettersInfo.emplace_back();
    }
    LetterRecord& record = _lettersInfo[size_t(index)];
    record.def = definition;
    record.position = position;
    record.contentSize = Size(definition.width, definition.height);
    ++_letterCount;
    return definition.validDefinition;
}

// A newline takes a record too, marked invalid, so record indices stay equal to indices into the
// text.
void Label::storeLineBreak(int index) {
    if (size_t(index) >= _lettersInfo.size()) {
        _lettersInfo.emplace_back();
    }
    _lettersInfo[size_t(index)].def.validDefinition = false;
    ++_letterCount;
}

// Gives every UTF-16 unit a record with its glyph's top-left corner, working in pixels and storing
// points. Example at scale 1: line height 20, 3 lines, box 50 high; the text is 60 high, so
// textHeight = 20 * int(2.5) = 40; TOP starts y at 50, CENTER at 45 and BOTTOM at 40.
bool Label::placeLetters() {
    _letterCount = 0;
    const int n = int(_currentUTF16String.size());
    if (n < 1) {
        return false;
    }
    const float c = _director->getContentScaleFactor();
    const float lineHeight = _commonLineHeight;
    const float totalHeight = lineHeight * float(_currNumLines);
    float y = totalHeight;
    float textHeight = totalHeight;
    if (_labelHeight > 0) {
        const float boxHeight = _labelHeight * c;
        if (totalHeight > boxHeight && lineHeight > 0) {
            textHeight = lineHeight * float(int(boxHeight / lineHeight));
        }
        switch (_vAlignment) {
        case TextVAlignment::TOP:
            y = boxHeight;
            break;
        case TextVAlignment::CENTER:
            y = (boxHeight + textHeight) / 2;
            break;
        case TextVAlignment::BOTTOM:
            y = textHeight;
            break;
        }
    }
    // Clipping only applies to TrueType labels with clipping enabled.
    const bool clip = _currentLabelType == LabelSource::TrueType && _clipEnabled;
    float penX = 0;
    float longestLine = 0;
    int lineIndex = 0;
    bool lineStart = true;
    int clipTop = 0;
    int clipBottom = 0;
    FontLetterDefinition def;
    int offsetX = 0;
    int offsetY = 0;
    int advance = 0;

    for (int j = 0; j < n; ++j) {
        const char16_t unit = _currentUTF16String[size_t(j)];
        if (_fontAtlas->getLetterDefinitionForChar(unit, def)) {
            offsetX = int(def.offsetX);
            offsetY = int(def.offsetY);
            advance = def.xAdvance;
        } else {
            // A unit with no glyph gets offsets and an advance of -1; storeLetter then reports it
            // invalid, so the pen does not move.
            offsetX = offsetY = advance = -1;
        }
        if (unit == u'\n') {
            storeLineBreak(j);
            y -= lineHeight;
            // Placement stops once less than one line height is left below, so lines past the
            // box's bottom are dropped.
            if (y < lineHeight) {
                break;
            }
            ++lineIndex;
            lineStart = true;
            penX = 0;
            continue;
        }
        // The top clip is the smallest offset on the first line; the bottom clip starts again on
        // each line, so it ends as the last line's smallest clipBottom.
        if (clip && def.height > 0) {
            if (lineStart) {
                if (lineIndex == 0) {
                    clipTop = offsetY;
                }
                clipBottom = def.clipBottom;
                lineStart = false;
            } else {
                clipBottom = std::min(clipBottom, def.clipBottom);
            }
            if (lineIndex == 0) {
                clipTop = std::min(clipTop, offsetY);
            }
        }
        // The kerning array is indexed by UTF-16 unit.
        const int kerning = j < _kerningCount ? _horizontalKernings[size_t(j)] : 0;
        const Vec2 position((penX + float(offsetX) + float(kerning)) / c, (y - float(offsetY)) / c);
        if (storeLetter(position, def, j)) {
            penX += float(kerning + advance);
            longestLine = std::max(longestLine, penX);
            // The extra spacing is added after the longest line is measured, so it never widens
            // the label.
            penX += _additionalKerning;
        } else {
            log("WARNING: can't find letter definition in font file for letter: %c", char(unit));
        }
    }

    const float lastWidth = c * def.width;
    float width = longestLine;
    if (float(advance) < lastWidth) {
        width = longestLine - float(advance) + lastWidth;
    }
    float height = textHeight;
    if (_labelHeight > 0) {
        height = _labelHeight * c;
    }
    if (clip) {
        // The cut is taken in whole multiples of the scale: at scale 2, a clip of 5 pixels removes
        // 4.
        height -= c * float(int(float(clipTop + clipBottom) / c));
        for (int i = 0; i < _letterCount; ++i) {
            _lettersInfo[size_t(i)].position.y -= float(clipBottom) / c;
        }
    }
    setContentSize(Size(width / c, height / c));
    return true;
}

// Rewrites the text with newlines so that no line is wider than the maximum line width, scaled by
// getScaleX, measured from the first word of the line. Example: letters 10 wide at x 0 to 40 in
// "ab cd" with a limit of 45: "d" ends at 50, so "cd" moves down and the text becomes "ab\ncd".
bool Label::wrapLines() {
    const int count = std::min(_letterCount, int(std::min(_lettersInfo.size(), _currentUTF16String.size())));
    if (count <= 0) {
        return false;
    }
    const float scale = getScaleX();
    const float maxWidth = _maxLineWidth;
    std::vector<char16_t> out;
    out.reserve(size_t(count));
    std::vector<char16_t> word;
    word.reserve(25);
    auto appendWord = [&]() {
        out.insert(out.end(), word.begin(), word.end());
        word.clear();
    };
    int i = 0;
    int skip = 0;
    bool wordStarted = false;
    bool lineStarted = false;
    float wordStartX = -1;
    float lineStartX = -1;

    int k = skip + i;
    while (k < count) {
        bool ended = false;
        // Invalid records are skipped and left out of the output. A newline among them ends the
        // word and the line; `skip` keeps k one ahead of i for each of them.
        while (!_lettersInfo[size_t(k)].def.validDefinition) {
            if (_currentUTF16String[size_t(k)] == u'\n') {
                trimTrailingUnicodeSpaces(word);
                word.push_back(u'\n');
                appendWord();
                wordStarted = lineStarted = false;
                wordStartX = lineStartX = -1;
            }
            ++skip;
            ++k;
            if (k >= count) {
                ended = true;
                break;
            }
        }
        if (ended) {
            break;
        }
        const LetterRecord& record = _lettersInfo[size_t(k)];
        const char16_t unit = _currentUTF16String[size_t(k)];
        if (!wordStarted) {
            wordStartX = scale * record.position.x;
        }
        if (!lineStarted) {
            lineStartX = wordStartX;
        }
        // A space ends the word and goes with it.
        if (isUnicodeSpace(unit)) {
            word.push_back(unit);
            appendWord();
            wordStarted = false;
            lineStarted = true;
            wordStartX = -1;
        } else if (!word.empty() && !isCjkUnicode(unit) && isCjkUnicode(word.back())) {
            appendWord();
            word.push_back(unit);
            wordStarted = false;
            lineStarted = true;
            wordStartX = -1;
        } else {
            // The letter's right edge, measured from the start of the line's first word.
            const float right = scale * (record.position.x + record.contentSize.width) - lineStartX;
            if (right <= maxWidth) {
                word.push_back(unit);
                wordStarted = lineStarted = true;
            } else if (_lineBreakWithoutSpaces || isCjkUnicode(unit)) {
                trimTrailingUnicodeSpaces(word);
                if (word.empty()) {
                    word.push_back(unit);
                } else {
                    // i is undone, so the same letter is read again as the first one on the next
                    // line.
                    --i; // the letter starts the next line
                }
                word.push_back(u'\n');
                appendWord();
                wordStarted = lineStarted = false;
                wordStartX = lineStartX = -1;
            } else {
                // The word moves to the next line whole.
                word.push_back(unit);
                // An output that is empty or all spaces is cleared, so no empty line is left at
                // the top.
                if (utf16LastIndexNotEqual(out, u' ') == -1) {
                    out.clear();
                } else {
                    trimTrailingUnicodeSpaces(out);
                }
                if (!out.empty()) {
                    out.push_back(u'\n');
                }
                // The moved word then starts the line: the next letter sets the line start to this
                // word's start.
                lineStarted = false;
                lineStartX = -1;
            }
        }
        ++i;
        k = skip + i;
    }
    appendWord();
    // Only the working UTF-16 text changes; the UTF-8 original stays, and the next rebuild wraps
    // it again from scratch.
    _currentUTF16String.assign(out.begin(), out.end());
    countLines();
    computeKernings();
    return true;
}

// Moves each line's letters so the line's right edge sits where the alignment puts it. Example:
// width 100 and a line ending at 60 shift by 20 when centred and by 40 when right-aligned.
void Label::alignLines() {
    if (_labelWidth > _contentSize.width) {
        setContentSize(Size(_labelWidth, _contentSize.height));
    }
    const float contentWidth = _contentSize.width;
    const int records = std::min(_letterCount, int(_lettersInfo.size()));
    int i = 0;
    int lineNumber = 0;
    int lineLength = 0;
    // Reading one past the last letter gives a 0, which ends the last line.
    for (int k = 0; k <= _letterCount; ++k) {
        const char16_t unit = size_t(k) < _currentUTF16String.size() ? _currentUTF16String[size_t(k)] : 0;
        if (unit != u'\n' && unit != 0) {
            ++lineLength;
            continue;
        }
        if (lineLength == 0) {
            ++lineNumber;
            continue;
        }
        // Each newline before this line takes one record, so the line number is added. For
        // "a\n\nb", "b" is found at 1 + 0 + 2 = 3.
        const int last = i + lineLength - 1 + lineNumber;
        // A line whose last letter has no glyph is not moved.
        if (last >= 0 && last < records && _lettersInfo[size_t(last)].def.validDefinition) {
            const LetterRecord& end = _lettersInfo[size_t(last)];
            const float right = end.position.x + end.contentSize.width;
            float shift = 0;
            if (_hAlignment == TextHAlignment::CENTER) {
                shift = contentWidth / 2 - right / 2;
            } else if (_hAlignment == TextHAlignment::RIGHT) {
                shift = contentWidth - right;
            }
            if (shift != 0) {
                for (int j = 0; j < lineLength; ++j) {
                    const int index = i + j + lineNumber;
                    if (index < records) {
                        _lettersInfo[size_t(index)].position.x += shift;
                    }
                }
            }
        }
        i += lineLength;
        ++lineNumber;
        lineLength = 0;
    }
}

// Points the sprites handed out by getLetter at their letters' new glyphs, and removes those whose
// index is now past the text's end.
void Label::refreshLetterSprites() {
    const int length = int(_currentUTF16String.size());
    // Removing children changes the list, so a copy is walked.
    const std::vector<Node*> children(_children.begin(), _children.end());
    for (Node* child : children) {
        const int tag = child->getTag();
        if (tag >= length) {
            removeChild(child, true);
            continue;
        }
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (!sprite || tag < 0 || tag >= _letterCount || size_t(tag) >= _lettersInfo.size()) {
            continue;
        }
        const FontLetterDefinition& def = _lettersInfo[size_t(tag)].def;
        if (!def.validDefinition) {
            continue;
        }
        sprite->setTexture(_fontAtlas->getTexture(def.textureID));
        sprite->setTextureRect(Rect(def.U, def.V, def.width, def.height));
    }
}

// Writes one quad per letter with a glyph by moving the stamp sprite to that letter's page,
// rectangle and position and inserting its quad at the end of that page's atlas.
void Label::fillLetterQuads() {
    if (!_reusedLetter) {
        return;
    }
    for (int i = 0; i < _letterCount && size_t(i) < _lettersInfo.size(); ++i) {
        LetterRecord& record = _lettersInfo[size_t(i)];
        const FontLetterDefinition& def = record.def;
        if (!def.validDefinition || def.textureID < 0 || size_t(def.textureID) >= _batchNodes.size()) {
            continue;
        }
        SpriteBatchNode* batch = _batchNodes[size_t(def.textureID)];
        _reusedRect = Rect(def.U, def.V, def.width, def.height);
        _reusedLetter->setBatchNode(batch);
        _reusedLetter->setTextureRect(_reusedRect, false, _reusedRect.size);
        _reusedLetter->setPosition(record.position);
        // The atlas index is recorded so that getLetter can later attach a sprite to exactly this
        // quad.
        record.atlasIndex = int(batch->getTextureAtlas()->getTotalQuads());
        batch->insertQuadFromSprite(_reusedLetter, record.atlasIndex);
    }
}

} // namespace lark
