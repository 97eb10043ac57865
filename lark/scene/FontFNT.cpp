/*
 * Builds bitmap fonts from a descriptor file and its picture. create loads the descriptor's
 * configuration and then the picture through the texture cache. It refuses any character whose
 * rectangle leaves the picture, and the font retains the configuration until it is destroyed.
 * createFontAtlas loads the picture again and turns each descriptor character into one letter on
 * page 0. It converts the rectangles from pixels to points and adds the image offset. Kerning
 * comes pair by pair from the configuration and is stored at the second unit of each pair.
 */
#include "scene/FontFNT.h"

#include "core/Director.h"
#include "core/Log.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/BMFontConfiguration.h"
#include "scene/FontAtlas.h"

#include <new>

namespace lark {

namespace {

// Whether every character's rectangle lies within the picture.
bool charactersFit(const BMFontConfiguration& configuration, const Texture2D& picture) {
    // Compared in pixels, the unit of the descriptor's rectangles, which createFontAtlas divides
    // by the content scale.
    const float width = float(picture.getPixelWidth());
    const float height = float(picture.getPixelHeight());
    for (const BMFontDef& character : configuration.getCharacters()) {
        const Rect& rect = character.rect;
        // Written as a negation, so a NaN edge also counts as outside. Only the right and bottom
        // edges are compared.
        if (!(rect.getMaxX() <= width && rect.getMaxY() <= height)) {
            log("FontFNT: character %u (%g, %g, %g x %g) lies outside its %g x %g picture", character.charID,
                rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, width, height);
            return false;
        }
    }
    return true;
}

} // namespace

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset) {
    // A null configuration means the descriptor did not load, and nothing is logged here.
    BMFontConfiguration* configuration = BMFontConfiguration::loadConfiguration(fntFilePath);
    if (!configuration) {
        return nullptr;
    }
    Director* director = Director::getInstance();
    Texture2D* picture = director->getTextureCache()->loadTexture(configuration->getAtlasName());
    if (!picture) {
        log("FontFNT: the picture \"%s\" of \"%s\" does not load",
            shownInLog(configuration->getAtlasName()).c_str(), shownInLog(fntFilePath).c_str());
        return nullptr;
    }
    // Runs before the font exists, so a descriptor with a character outside its picture never
    // yields a font.
    if (!charactersFit(*configuration, *picture)) {
        return nullptr;
    }
    const float scale = director->getContentScaleFactor();
    // The offset arrives in pixels and is kept in points: (10, 4) at scale 2 is stored as (5, 2).
    return makeRef(new (std::nothrow)
                       FontFNT(configuration, Vec2(imageOffset.x / scale, imageOffset.y / scale)),
                   [](FontFNT*) { return true; });
}

void FontFNT::purgeConfigurationCache() {
    BMFontConfiguration::purgeCache();
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration), _imageOffset(imageOffset) {
    // Holds the configuration for the font's lifetime; the destructor releases this reference.
    _configuration->retain();
}

FontFNT::~FontFNT() {
    _configuration->release();
}

int FontFNT::getHorizontalKerningForChars(char16_t first, char16_t second) const {
    return _configuration->getKerningAmount(first, second);
}

std::unique_ptr<int[]> FontFNT::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                 int& count) const {
    count = int(text.size());
    if (count == 0) {
        return nullptr;
    }
    // Zeroed, so entry 0, which has no preceding unit, stays 0.
    std::unique_ptr<int[]> kernings(new (std::nothrow) int[size_t(count)]());
    if (!kernings) {
        return nullptr;
    }
    // Entry i holds the kerning between units i-1 and i; for "AV", entry 1 is the descriptor's
    // amount for A followed by V.
    for (size_t i = 1; i < text.size(); ++i) {
        kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    }
    return kernings;
}

FontAtlas* FontFNT::createFontAtlas() {
    const auto& characters = _configuration->getCharacters();
    // Without characters, a character set or a common height there is nothing to lay out, so the
    // atlas is refused.
    if (characters.empty() || _configuration->getCharacterSet().empty() ||
        _configuration->getCommonHeight() == 0) {
        log("FontFNT: the descriptor has no characters or no line height");
        return nullptr;
    }
    Director* director = Director::getInstance();
    // create does not keep the picture, so it is fetched again through the texture cache and is
    // checked again here.
    Texture2D* picture = director->getTextureCache()->loadTexture(_configuration->getAtlasName());
    if (!picture) {
        log("FontFNT: the picture \"%s\" does not load", shownInLog(_configuration->getAtlasName()).c_str());
        return nullptr;
    }
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (!atlas) {
        return nullptr;
    }
    atlas->setCommonLineHeight(float(_configuration->getCommonHeight()));
    const float scale = director->getContentScaleFactor();
    for (const BMFontDef& character : characters) {
        FontLetterDefinition letter;
        // Character ids wider than 16 bits are masked to a code unit, so 0x1F600 becomes 0xF600.
        letter.letterCharUTF16 = uint16_t(character.charID & 0xFFFF);
        // Position and size go from pixels to points, and the offset is already in points: x 20 at
        // scale 2 plus offset 5 gives U 15.
        letter.U = character.rect.origin.x / scale + _imageOffset.x;
        letter.V = character.rect.origin.y / scale + _imageOffset.y;
        letter.width = character.rect.size.width / scale;
        letter.height = character.rect.size.height / scale;
        // Offsets and advance stay in the descriptor's pixels, the units FontLetterDefinition
        // gives them.
        letter.offsetX = character.xOffset;
        letter.offsetY = character.yOffset;
        letter.xAdvance = character.xAdvance;
        letter.textureID = 0;
        letter.validDefinition = true;
        letter.clipBottom = 0;
        atlas->addLetterDefinition(letter);
    }
    // Added as page 0, the textureID every letter above carries.
    atlas->addTexture(picture, 0);
    return atlas;
}

} // namespace lark
