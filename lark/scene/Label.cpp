#include "scene/Label.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "scene/TextSprite.h"

#include <new>

namespace lark {

namespace {

const char* const kPurgeFontAtlasEvent = "__lk_PURGE_FONTATLAS";
const char* const kResetFontAtlasEvent = "__lk_RESET_FONTATLAS";

// The platform's alignments and the text style a new label starts with.
TextStyle defaultFontDefinition() {
    TextStyle style;
    style.hAlignment = TextHAlignment::CENTER;
    style.vAlignment = TextVAlignment::TOP;
    return style;
}

} // namespace

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label(nullptr, hAlignment, vAlignment);
    if (!label) {
        return nullptr;
    }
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
    label->autorelease();
    return label;
}

Label::Label(FontAtlas* atlas, TextHAlignment hAlignment, TextVAlignment vAlignment, bool useDistanceField,
             bool useA8Shader)
    : _fontAtlas(atlas), _fontDefinition(defaultFontDefinition()), _hAlignment(hAlignment),
      _vAlignment(vAlignment), _useDistanceField(useDistanceField), _useA8Shader(useA8Shader) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    resetToDefaults();

    auto* purge = EventListenerCustom::create(kPurgeFontAtlasEvent,
                                              [this](EventCustom* event) { onPurgeFontAtlas(event); });
    _eventDispatcher->addListenerForNode(purge, this);
    auto* reset = EventListenerCustom::create(kResetFontAtlasEvent,
                                              [this](EventCustom* event) { onResetFontAtlas(event); });
    _eventDispatcher->addListenerForNode(reset, this);
}

Label::~Label() = default;

void Label::resetToDefaults() {
    _fontConfig = TTFConfig("", 12, GlyphCollection::DYNAMIC, nullptr, false, 0);
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    // A held atlas goes back to the font-atlas cache, which comes with the
    // glyph-atlas fonts; until then a label never holds one.
    _fontAtlas = nullptr;
    _currentLabelType = LabelSource::SystemFont;
    _currLabelEffect = LabelEffect::Normal;
    _shadowBlurRadius = 0;
    Node::removeAllChildrenWithCleanup(true);
    _textSprite = nullptr;
    _shadowNode = nullptr;
    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    Node::setColor(Color3B::WHITE);
    _shadowEnabled = false;
    _clipEnabled = false;
    _blendFuncDirty = false;
}

std::string Label::description() const {
    std::string utf8;
    utf16ToUtf8(_currentUTF16String, utf8);
    return formatString("<Label | Tag = %d, Label = '%s'>", _tag, utf8.c_str());
}

// Scale: a distance-field label keeps its font scale inside the node's scale.

void Label::setScaleX(float scaleX) {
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

void Label::setScale(float scale) {
    Node::setScale(_useDistanceField ? scale * _fontScale : scale);
}

// Text and layout parameters.

void Label::setString(const std::string& text) {
    if (text == _originalUTF8String) {
        return;
    }
    _originalUTF8String = text;
    _contentDirty = true;
    std::u16string utf16;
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

int Label::getStringNumLines() const {
    const_cast<Label*>(this)->rebuildIfDirty();
    return _currNumLines;
}

// System font and font definition.

void Label::setSystemFontName(const std::string& fontName) {
    if (fontName != _systemFont) {
        _systemFont = fontName;
        _systemFontDirty = true;
    }
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize != _systemFontSize) {
        _systemFontSize = fontSize;
        _systemFontDirty = true;
    }
}

void Label::setFontDefinition(const TextStyle& textDefinition) {
    _fontDefinition = textDefinition;
    if (textDefinition.shadow.enabled) {
        _fontDefinition.shadow.enabled = false;
        enableShadow(Color4B(0, 0, 0, uint8_t(255 * textDefinition.shadow.opacity)),
                     textDefinition.shadow.offset, int(textDefinition.shadow.blur));
    }
    _fixedDefinition = true;
}

// Glyph-atlas fonts. The font atlases and their cache come with the
// TrueType, bitmap-font and character-map fonts; until they are there no
// such font can be had, and the label stays a system-font label.

bool Label::fontUnavailable(const char* what, const std::string& name) {
    log("Label: no font atlas for the %s \"%s\"; the label keeps the system font", what, name.c_str());
    resetToDefaults();
    // The reset took the rendered text away: render it again in the defaults.
    _contentDirty = true;
    return false;
}

bool Label::setTTFConfig(const TTFConfig& config) {
    return fontUnavailable("TrueType font", config.fontFilePath);
}

bool Label::setBMFontFilePath(const std::string& file, const Vec2& imageOffset) {
    return fontUnavailable("bitmap font", file);
}

bool Label::setCharMapFile(const std::string& file, int itemWidth, int itemHeight, int startChar) {
    return fontUnavailable("character map", file);
}

bool Label::setCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
    return fontUnavailable("character map", texture ? texture->description() : std::string("(no texture)"));
}

bool Label::setCharMapPlist(const std::string& plistFile) {
    return fontUnavailable("character map", plistFile);
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    if (atlas) {
        log("Label: glyph atlases are not available; the label keeps the system font");
    }
}

bool Label::layoutLetters() {
    // Only a label with a font atlas has letters to lay out.
    return _fontAtlas != nullptr;
}

Sprite* Label::getLetter(int letterIndex) {
    if (_systemFontDirty || _currentLabelType == LabelSource::SystemFont) {
        return nullptr;
    }
    rebuildIfDirty();
    return nullptr;
}

void Label::onPurgeFontAtlas(EventCustom* event) {
    if (_fontAtlas && event->getUserData() == _fontAtlas && _currentLabelType == LabelSource::TrueType) {
        Node::removeAllChildrenWithCleanup(true);
        _textSprite = nullptr;
        _shadowNode = nullptr;
    }
}

void Label::onResetFontAtlas(EventCustom* event) {
    if (_fontAtlas && event->getUserData() == _fontAtlas && _currentLabelType == LabelSource::TrueType) {
        _fontAtlas = nullptr;
        setTTFConfig(_fontConfig);
    }
}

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
        if (_useDistanceField) {
            key = GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
            readEffectColor = true;
        }
        break;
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
        _uniformEffectColor = glGetUniformLocation(program->getProgramName(), "u_effectColor");
    }
    _uniformTextColor = glGetUniformLocation(program->getProgramName(), "u_textColor");
}

// Colour, blending and effects.

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
    _textColorF = Color4F(color);
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius) {
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a / 255.0f;
    const float scale = _director->getContentScaleFactor();
    _shadowOffset = Size(offset.width * scale, offset.height * scale);
    _shadowBlurRadius = 0;
    if (_textSprite && _shadowNode) {
        _shadowNode->setColor(_shadowColor);
        _shadowNode->setOpacity(uint8_t(_shadowOpacity * _displayedOpacity));
        _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    _effectColor = outlineColor;
    _effectColorF = Color4F(outlineColor);
    if (outlineSize < 1) {
        return;
    }
    _outlineSize = outlineSize;
    if (_currentLabelType == LabelSource::TrueType && _fontConfig.outlineSize != outlineSize) {
        TTFConfig config = _fontConfig;
        config.outlineSize = outlineSize;
        setTTFConfig(config);
        updateShaderProgram();
    }
    _currLabelEffect = LabelEffect::Outline;
    _contentDirty = true;
}

void Label::enableGlow(const Color4B& glowColor) {
    if (_currentLabelType != LabelSource::TrueType) {
        return;
    }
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
    if (_currentLabelType == LabelSource::TrueType && _currLabelEffect == LabelEffect::Outline) {
        _fontConfig.outlineSize = 0;
        setTTFConfig(_fontConfig);
    }
    _currLabelEffect = LabelEffect::Normal;
    updateShaderProgram();
    _contentDirty = true;
    _shadowEnabled = false;
    if (_shadowNode) {
        Node::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
    }
    if (_shadowNode) {
        _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::setOpacityModifyRGB(bool modify) {
    if (modify != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = modify;
        updateColor();
    }
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = uint8_t(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = uint8_t(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = uint8_t(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
    }
    if (_shadowNode) {
        _shadowNode->updateDisplayedColor(_displayedColor);
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = uint8_t(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
    }
    if (_shadowNode) {
        _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Label::updateColor() {
    // The letters' quad colours belong to the glyph-atlas path; a
    // system-font label's sprites take the displayed colour themselves.
}

// Other Node overrides.

const Size& Label::getContentSize() const {
    const_cast<Label*>(this)->rebuildIfDirty();
    return _contentSize;
}

Rect Label::getBoundingBox() const {
    getContentSize();
    return Node::getBoundingBox();
}

void Label::addChild(Node* child, int32_t localZOrder, int32_t tag) {}

void Label::sortAllChildren() {}

// The rebuild cycle.

void Label::applySystemFontChange() {
    if (_fontAtlas) {
        _fontAtlas = nullptr;
    }
    _contentDirty = true;
    _systemFontDirty = false;
}

void Label::rebuildIfDirty() {
    if (_systemFontDirty) {
        applySystemFontChange();
    }
    if (_contentDirty) {
        updateContent();
    }
}

void Label::removeSprite(TextSprite*& sprite) {
    if (sprite) {
        Node::removeChild(sprite, true);
        sprite = nullptr;
    }
}

void Label::updateContent() {
    std::u16string utf16;
    if (utf8ToUtf16(_originalUTF8String, utf16)) {
        _currentUTF16String = utf16;
    }
    _currNumLines = 0;
    if (!_currentUTF16String.empty()) {
        _currNumLines = 1;
        for (size_t i = 0; i + 1 < _currentUTF16String.size(); ++i) {
            _currNumLines += _currentUTF16String[i] == u'\n';
        }
    }
    removeSprite(_textSprite);
    removeSprite(_shadowNode);

    if (_fontAtlas) {
        layoutLetters();
    } else {
        if (!_fixedDefinition) {
            _fontDefinition.fontName = _systemFont;
            _fontDefinition.fontSize = int32_t(_systemFontSize);
            _fontDefinition.hAlignment = _hAlignment;
            _fontDefinition.vAlignment = _vAlignment;
            _fontDefinition.dimensions = Size(_labelWidth, _labelHeight);
            _fontDefinition.fillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
            _fontDefinition.fillAlpha = _textColor.a;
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
    _currentLabelType = LabelSource::SystemFont;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return;
    }
    // A text the platform cannot render (not UTF-8, no font) gives a texture
    // of no size: the label shows nothing and measures 0 x 0.
    texture->initWithText(_originalUTF8String.c_str(), _fontDefinition);
    _textSprite = TextSprite::createWithTexture(texture);
    texture->release();
    if (!_textSprite) {
        Node::setContentSize(Size::ZERO);
        return;
    }
    _textSprite->setAnchorPoint(Vec2::ZERO);
    Node::setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty) {
        _textSprite->setBlendFunc(_blendFunc);
    }
    Node::addChild(_textSprite, 0, INVALID_TAG);
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

// Drawing.

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || _originalUTF8String.empty() || !isVisibleToVisitingCamera()) {
        return;
    }
    rebuildIfDirty();

    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);

    if (_shadowEnabled && _shadowBlurRadius <= 0 &&
        (_shadowDirty || (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)))) {
        // The shadow pass of the letters draws with the label moved by the offset.
        const Vec2 position = _position;
        Node::setPosition(position.x + _shadowOffset.width, position.y + _shadowOffset.height);
        _shadowTransform = parentTransform * getNodeToParentTransform();
        Node::setPosition(position.x, position.y);
        _shadowDirty = false;
    }

    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);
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
        if (!_textSprite) {
            return;
        }
    }
    if (_shadowEnabled && !_shadowNode) {
        _shadowNode = TextSprite::createWithTexture(_textSprite->getTexture());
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
    if (_shadowNode) {
        _shadowNode->visit(renderer, _modelViewTransform, flags);
    }
    _textSprite->visit(renderer, _modelViewTransform, flags);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        _insideBounds = renderer->isVisibleInWindow(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    _customCommand.func = [this, transform]() { drawLetters(transform, true); };
    renderer->addCommand(&_customCommand);
}

void Label::drawLetters(const Mat4& transform, bool transformUpdated) {
    // Letters live in the texture atlases of a font atlas's pages; a label
    // without a font atlas has none to draw.
    if (!_fontAtlas) {
        return;
    }
}

} // namespace lark
