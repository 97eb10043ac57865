#pragma once

#include "core/Vec2.h"
#include "scene/GlyphCollection.h"
#include "scene/TTFConfig.h"

#include <string>

namespace lark {

class FontAtlas;
class Texture2D;

/// One font atlas per font and size, shared by every label that asks for it.
/// Each successful request adds a reference for the caller, who gives it back
/// with releaseFontAtlas; the last release forgets the atlas and destroys it.
class FontAtlasCache {
public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    /// The image offset is in pixels; it is not part of the key.
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                          int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    /// False for null or an atlas the cache does not hold (then nothing is released).
    static bool releaseFontAtlas(FontAtlas* atlas);

    /// File, glyph-collection tag, "df" for distance fields, then the size.
    static std::string generateFontName(const std::string& fontFileName, int size, GlyphCollection glyphs,
                                        bool useDistanceField);

    /// Whether the cache holds an atlas under the key.
    static bool hasFontAtlas(const std::string& key);

private:
    FontAtlasCache() = delete;
};

} // namespace lark
