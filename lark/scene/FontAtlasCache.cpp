/*
 * Shares font atlases through one process-wide table keyed by a name built from the font source
 * and settings. Each getter builds its key and calls atlasFor, which either adds a reference to
 * the cached atlas or makes a new font, asks it for an atlas and stores that. The table keeps no
 * reference of its own; releaseFontAtlas drops an entry just before its last reference goes.
 */
#include "scene/FontAtlasCache.h"

#include "core/Director.h"
#include "core/StringUtils.h"
#include "rendering/Texture2D.h"
#include "scene/FontAtlas.h"
#include "scene/FontCharMap.h"
#include "scene/FontFNT.h"
#include "scene/FontFreeType.h"

#include <functional>
#include <unordered_map>

namespace lark {

namespace {

std::unordered_map<std::string, FontAtlas*>& atlasTable() {
    static std::unordered_map<std::string, FontAtlas*> table = [] {
        std::unordered_map<std::string, FontAtlas*> empty;
        empty.max_load_factor(1.0f);
        return empty;
    }();
    return table;
}

// The cached atlas of the key with a reference added, or a new one from make.
FontAtlas* atlasFor(const std::string& key, const std::function<FontAtlas*()>& make) {
    auto& table = atlasTable();
    auto it = table.find(key);
    if (it != table.end()) {
        it->second->retain();
        return it->second;
    }
    // A failed make stores nothing, so the next request for the key tries again.
    FontAtlas* atlas = make();
    if (atlas) {
        // The new atlas's single reference goes to the caller; the table records only the pointer.
        table.emplace(key, atlas);
    }
    return atlas;
}

} // namespace

std::string FontAtlasCache::generateFontName(const std::string& fontFileName, int size,
                                             GlyphCollection glyphs, bool useDistanceField) {
    std::string name = fontFileName;
    switch (glyphs) {
    case GlyphCollection::DYNAMIC:
        name += "_DYNAMIC_";
        break;
    case GlyphCollection::NEHE:
        name += "_NEHE_";
        break;
    case GlyphCollection::ASCII:
        name += "_ASCII_";
        break;
    case GlyphCollection::CUSTOM:
        name += "_CUSTOM_";
        break;
    }
    if (useDistanceField) {
        name += "df";
    }
    // Example: "a.ttf", size 20, DYNAMIC and a distance field give "a.ttf_DYNAMIC_df20".
    return name + std::to_string(size);
}

bool FontAtlasCache::hasFontAtlas(const std::string& key) {
    return atlasTable().count(key) != 0;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
    // Distance fields are used only without an outline, and their size is fixed at 50 divided by
    // the content scale, 25 at scale 2, so every such request for a file shares one atlas whatever
    // its fontSize.
    const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    int fontSize = config.fontSize;
    if (useDistanceField) {
        fontSize = int(50 / Director::getInstance()->getContentScaleFactor());
    }
    // The key always says DYNAMIC, leaving out config.glyphs and customGlyphs, and ends with the
    // outline size, as in "a.ttf_DYNAMIC_20_outline_0".
    const std::string key =
        generateFontName(config.fontFilePath, fontSize, GlyphCollection::DYNAMIC, useDistanceField) +
        "_outline_" + std::to_string(config.outlineSize);
    return atlasFor(key, [&]() -> FontAtlas* {
        FontFreeType* font = FontFreeType::create(config.fontFilePath, fontSize, config.glyphs,
                                                  config.customGlyphs, useDistanceField, config.outlineSize);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    // Size 0 and CUSTOM make the key depend on the file alone, so a later request with another
    // offset gets the atlas made with the first one.
    const std::string key = generateFontName(fontFileName, 0, GlyphCollection::CUSTOM, false);
    return atlasFor(key, [&]() -> FontAtlas* {
        FontFNT* font = FontFNT::create(fontFileName, imageOffset);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile) {
    const std::string key = generateFontName(plistFile, 0, GlyphCollection::CUSTOM, false);
    return atlasFor(key, [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::create(plistFile);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                               int startCharMap) {
    if (!texture) {
        return nullptr;
    }
    // The key names the texture by its getName value with the cell size and first character.
    const std::string name =
        formatString("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startCharMap);
    const std::string key = generateFontName(name, 0, GlyphCollection::CUSTOM, false);
    return atlasFor(key, [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::create(texture, itemWidth, itemHeight, startCharMap);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap) {
    std::string name =
        formatString("name:%s_%d_%d_%d", charMapFile.c_str(), itemWidth, itemHeight, startCharMap);
    // The name is cut to 249 characters before the tag and size are added.
    if (name.size() > 249) {
        name.resize(249);
    }
    const std::string key = generateFontName(name, 0, GlyphCollection::CUSTOM, false);
    return atlasFor(key, [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap);
        return font ? font->createFontAtlas() : nullptr;
    });
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (!atlas) {
        return false;
    }
    auto& table = atlasTable();
    // A linear scan by pointer, since the table is keyed by name.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->second == atlas) {
            // At the last reference the entry is erased before release destroys the atlas, so the
            // table never points at freed memory.
            if (atlas->getReferenceCount() == 1) {
                table.erase(it);
            }
            atlas->release();
            return true;
        }
    }
    return false;
}

} // namespace lark
