#pragma once

#include "core/Vec2.h"
#include "scene/Font.h"

#include <string>

namespace lark {

class BMFontConfiguration;

/// The font of a bitmap-font descriptor and its picture: an atlas with the
/// picture as its only page and one letter per character of the descriptor.
class FontFNT : public Font {
public:
    /// Autoreleased, or null when the descriptor or its picture does not
    /// load, or a character lies outside the picture. The image offset is in
    /// pixels.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);
    /// Releases every cached bitmap-font configuration; nothing when none is cached.
    static void purgeConfigurationCache();

    ~FontFNT() override;

    /// Null when the descriptor has no characters or no line height, or the
    /// picture does not load.
    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& count) const override;
    /// The descriptor's amount for the pair; 0 when it has none.
    int getHorizontalKerningForChars(char16_t first, char16_t second) const;

    BMFontConfiguration* getConfiguration() const { return _configuration; }
    /// In points.
    const Vec2& getImageOffset() const { return _imageOffset; }

protected:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);

private:
    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
};

} // namespace lark
