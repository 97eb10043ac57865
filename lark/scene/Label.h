#pragma once

#include "core/BlendFunc.h"
#include "core/Color4B.h"
#include "core/Color4F.h"
#include "core/Rect.h"
#include "core/Vec2.h"
#include "platform/TextStyle.h"
#include "rendering/CustomCommand.h"
#include "scene/FontLetterDefinition.h"
#include "scene/LabelProtocol.h"
#include "scene/SpriteBatchNode.h"
#include "scene/TTFConfig.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lark {

class EventCustom;
class FontAtlas;
class GLProgramState;
class Sprite;
class Texture2D;

/// Where a label's letters come from.
enum class LabelSource : int32_t {
    TrueType = 0,
    BitmapFont = 1,
    CharacterMap = 2,
    SystemFont = 3,
};

/// The effect drawn with a label's letters.
enum class LabelEffect : int32_t {
    Normal = 0,
    Outline = 1,
    Shadow = 2,
    Glow = 3,
};

/// One laid-out UTF-16 unit of a glyph-atlas label: its letter, the top-left
/// corner of its quad in the label (points, y up from the bottom of the
/// content box), its size and the index of its quad in its page's atlas.
struct LetterRecord {
    FontLetterDefinition def;
    Vec2 position;
    Size contentSize;
    int atlasIndex = 0;
};

/// The engine's text node. A system-font label renders its whole UTF-8 text
/// through the platform into one texture, shown by a text sprite (with a flat
/// shadow sprite under it when a shadow is on). Text is mostly clear pixels:
/// while drawing them could not change the picture, these sprites show only
/// the texture's inked part and a clear one-pixel border, in its place in the
/// texture's box. Glyph-atlas labels (TrueType, bitmap font, character map)
/// lay out one quad per letter into the texture atlas of the letter's page:
/// the label itself is the batch node of page 0, further pages get batch
/// nodes of their own as children.
///
/// Setters only mark the content dirty; it is rebuilt, at most once, by the
/// next visit, content-size or bounding-box query, or letter query.
class Label : public SpriteBatchNode, public LabelProtocol {
public:
    /// A label whose text the platform renders in the named font (no font
    /// file is looked up) at fontSize points, within the dimensions (zero:
    /// the size follows the text). Null only when allocation fails.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    explicit Label(FontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
                   TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false,
                   bool useA8Shader = false);
    ~Label() override;

    /// "<Label | Tag = %d, Label = '%s'>".
    std::string description() const override;

    // Node overrides.
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    using Node::setScale;
    /// Rebuilds pending changes first.
    const Size& getContentSize() const override;
    using Node::addChild;
    /// Children are the label's own business: this form adds nothing.
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    using SpriteBatchNode::addChild;
    void sortAllChildren() override;
    /// Letter sprites leave their page's atlas; other children simply go.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;
    /// Rebuilds pending changes first.
    Rect getBoundingBox() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void updateColor() override;

    /// The blend pair of the letters and of the text and shadow sprites.
    void setBlendFunc(const BlendFunc& blendFunc) override;

    // Glyph-atlas fonts. Each answers true when the label switched to the
    // font; otherwise the label is reset to the system-font defaults.
    virtual bool setTTFConfig(const TTFConfig& config);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& file, const Vec2& imageOffset = Vec2::ZERO);
    virtual bool setCharMapFile(const std::string& file, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMapPlist(const std::string& plistFile);

    // System font.
    virtual void setSystemFontName(const std::string& fontName);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void markSystemFontDirty() { _systemFontDirty = true; }

    /// The UTF-8 text. An equal text changes nothing; text that is not valid
    /// UTF-8 is logged, kept as the text, and leaves the laid-out text as it was.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _originalUTF8String; }

    /// The fill colour of the text. A system-font label re-renders at its
    /// next visit when the red, green or blue differ from what it rendered.
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    /// A flat shadow under the text; the blur radius is not used.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    /// TrueType labels only.
    virtual void enableGlow(const Color4B& glowColor);
    /// Back to plain letters: no outline, glow or shadow.
    virtual void disableEffect();

    /// Applies a pending font change and rebuilds the content now.
    virtual void updateContent();
    /// The sprite of one letter of a glyph-atlas label, the same one each
    /// time; null for a system-font label, a letter past the text or one the
    /// font lacks.
    virtual Sprite* getLetter(int letterIndex);
    /// Takes a whole platform text style; the label's own font fields no
    /// longer fill it.
    virtual void setFontDefinition(const TextStyle& textDefinition);
    const TextStyle& getFontDefinition() const { return _fontDefinition; }
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    virtual bool layoutLetters();
    /// Chooses the program for the current effect.
    virtual void updateShaderProgram();

    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    const Size& getDimensions() const { return _labelDimensions; }
    LabelSource getLabelSource() const { return _currentLabelType; }
    LabelEffect getLabelEffect() const { return _currLabelEffect; }
    /// Lines of the laid-out text; -1 before the first rebuild.
    int getStringNumLines() const;
    bool isShadowEnabled() const { return _shadowEnabled; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }
    int getOutlineSize() const { return _outlineSize; }
    const Color4B& getEffectColor() const { return _effectColor; }
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    /// The letters of the layout (pending changes are laid out first); the
    /// first getLetterCount() records are current.
    const std::vector<LetterRecord>& getLetterRecords() const;
    int getLetterCount() const;
    /// One per atlas page; the first is the label itself.
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
    float getFontScale() const { return _fontScale; }

    /// Puts back the font, effect and colour defaults; the text, the
    /// dimensions and the alignments stay.
    void resetToDefaults();

protected:
    /// Pending font change first, then dirty content.
    void rebuildIfDirty();
    void applySystemFontChange();
    void createSpriteForSystemFont();
    void visitTextSprite(Renderer* renderer, uint32_t flags);
    /// Narrows a text or shadow sprite to its texture's ink (grown by one
    /// clear pixel) while its own program and a blend that keeps the
    /// destination under clear pixels are in use; otherwise it shows the
    /// whole texture. Either way its content size stays the texture's.
    void fitSpriteToInk(Sprite* sprite);
    void removeSprite(Sprite*& sprite);
    void drawLetters(const Mat4& transform, bool transformUpdated);
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);
    /// A glyph-atlas font could not be had: logged, back to the system font.
    bool fontUnavailable(const char* what, const std::string& name);
    /// Gives the held atlas back to the cache.
    void releaseFontAtlas();
    /// Children and letter sprites go; the batch nodes are the label alone.
    void removeLabelChildren();

    // Layout.
    bool storeLetter(const Vec2& position, const FontLetterDefinition& definition, int index);
    void storeLineBreak(int index);
    bool placeLetters();
    bool wrapLines();
    void alignLines();
    void fillLetterQuads();
    void countLines();
    void computeKernings();
    void refreshLetterSprites();
    void drawBatches(const Mat4& transform);

    std::string _bmFontPath;
    bool _isOpacityModifyRGB = false;
    bool _contentDirty = false;
    bool _systemFontDirty = false;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12.0f;
    LabelSource _currentLabelType = LabelSource::SystemFont;
    FontAtlas* _fontAtlas = nullptr;
    TTFConfig _fontConfig;
    Sprite* _textSprite = nullptr;
    /// The text sprite's own program state, under which drawing only the ink
    /// gives the picture of the whole texture (compared, not retained).
    GLProgramState* _inkProgramState = nullptr;
    TextStyle _fontDefinition;
    bool _fixedDefinition = false;
    int _letterCount = 0;
    float _additionalKerning = 0.0f;
    float _commonLineHeight = 0.0f;
    bool _lineBreakWithoutSpaces = false;
    std::unique_ptr<int[]> _horizontalKernings;
    int _kerningCount = 0;
    std::vector<SpriteBatchNode*> _batchNodes;
    std::vector<LetterRecord> _lettersInfo;
    Sprite* _reusedLetter = nullptr;
    Rect _reusedRect;
    float _maxLineWidth = 0.0f;
    Size _labelDimensions;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    TextHAlignment _hAlignment;
    TextVAlignment _vAlignment;
    int _currNumLines = -1;
    std::u16string _currentUTF16String;
    std::string _originalUTF8String;
    float _fontScale = 1.0f;
    bool _useDistanceField;
    bool _useA8Shader;
    LabelEffect _currLabelEffect = LabelEffect::Normal;
    Color4B _effectColor = Color4B(0, 0, 0, 0);
    Color4F _effectColorF = Color4F(0, 0, 0, 1);
    GLint _uniformEffectColor = 0;
    GLint _uniformTextColor = 0;
    CustomCommand _customCommand;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Mat4 _shadowTransform;
    Color3B _shadowColor = Color3B::BLACK;
    float _shadowOpacity = 0.0f;
    Sprite* _shadowNode = nullptr;
    int _outlineSize = 0;
    Color4B _textColor = Color4B::WHITE;
    Color4F _textColorF = Color4F::WHITE;
    bool _clipEnabled = false;
    bool _blendFuncDirty = false;
    bool _insideBounds = true;
};

} // namespace lark
