#pragma once

#include "scene/Font.h"

#include <string>

namespace lark {

class Texture2D;

/// The font of a character map: a picture cut into a grid of equal cells,
/// one character per cell in consecutive codes from the first character,
/// row by row from the top left. Its atlas has the picture as its only page.
class FontCharMap : public Font {
public:
    /// From a property list ("textureFilename", "itemWidth", "itemHeight" in
    /// pixels, "firstChar"); the picture lies beside it. Autoreleased, or null.
    static FontCharMap* create(const std::string& plistFile);
    /// From a picture loaded through the texture cache; item sizes in points.
    static FontCharMap* create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar);
    /// Over a texture that the caller or the texture cache keeps alive.
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

    FontAtlas* createFontAtlas() override;
    /// All zeros: character maps have no kerning.
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& count) const override;

    Texture2D* getTexture() const { return _texture; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }
    int getStartChar() const { return _startChar; }

protected:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

private:
    Texture2D* _texture;
    int _startChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace lark
