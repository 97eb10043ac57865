#pragma once

#include "scene/GlyphCollection.h"

#include <string>

namespace lark {

/// A TrueType font as a label asks for it: the font file, the size in
/// points, the glyphs to prepare and how they are drawn.
struct TTFConfig {
    std::string fontFilePath;
    int fontSize = 12;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;

    TTFConfig() = default;
    TTFConfig(const std::string& filePath, int size = 12,
              GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
              const char* customGlyphCollection = nullptr, bool useDistanceField = false, int outline = 0)
        : fontFilePath(filePath), fontSize(size), glyphs(glyphCollection),
          customGlyphs(customGlyphCollection), distanceFieldEnabled(useDistanceField), outlineSize(outline) {}
};

} // namespace lark
