#pragma once

#include "core/Rect.h"
#include "core/Ref.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace lark {

/// One character of a bitmap-font descriptor.
struct BMFontDef {
    uint32_t charID = 0;
    /// In pixels of the picture, rows counted from the top.
    Rect rect;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

/// The descriptor's padding; kept, not used.
struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// A parsed BMFont descriptor, in its text form or its binary form (which
/// begins with "BMF"): the characters, the line height, the picture and the
/// kerning pairs. Descriptors that lie about their data (blocks past the end
/// of the file, negative sizes, characters on other pages, values out of
/// range, lines without their keys) are refused whole, with the reason logged.
/// A text descriptor's last line counts whether or not a line feed ends it;
/// the picture is page 0's, in both forms.
class BMFontConfiguration : public Ref {
public:
    /// The cached configuration of the file name, or a new one that is then
    /// cached; null when the descriptor cannot be parsed.
    static BMFontConfiguration* loadConfiguration(const std::string& file);
    /// Releases every cached configuration.
    static void purgeCache();

    /// Parses the file; autoreleased, or null.
    static BMFontConfiguration* create(const std::string& file);
    /// Parses descriptor bytes; `file` names it in the log and places the
    /// picture's name beside it. Autoreleased, or null.
    static BMFontConfiguration* createWithData(const unsigned char* bytes, size_t length,
                                               const std::string& file);

    ~BMFontConfiguration() override = default;

    /// The characters in the order the descriptor lists them.
    const std::vector<BMFontDef>& getCharacters() const { return _characters; }
    /// The character of a code; null when the descriptor has none.
    const BMFontDef* findCharacter(uint32_t charID) const;
    const std::set<unsigned>& getCharacterSet() const { return *_characterSet; }
    int getCommonHeight() const { return _commonHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    /// The full path of the picture.
    const std::string& getAtlasName() const { return _atlasName; }
    /// The pair's amount; 0 when the descriptor does not kern it.
    int getKerningAmount(uint32_t first, uint32_t second) const;
    size_t getKerningCount() const { return _kerning.size(); }

    static uint32_t kerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFF); }

private:
    BMFontConfiguration() = default;

    bool parse(const unsigned char* bytes, size_t length);
    bool parseTextFile(const char* text, size_t length);
    bool parseBinaryFile(const unsigned char* bytes, size_t length);
    bool parseLine(const std::string& line, int lineNumber);
    bool parseInfoArguments(const std::string& line);
    bool parseCommonArguments(const std::string& line);
    bool parseImageFileName(const std::string& line);
    bool parseCharacterDefinition(const std::string& line);
    bool parseKerningEntry(const std::string& line);
    bool addCharacter(const BMFontDef& definition);
    bool setImageFileName(const std::string& name);

    std::string _file;
    std::vector<BMFontDef> _characters;
    std::unordered_map<uint32_t, size_t> _characterIndex;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint32_t, int> _kerning;
    std::unique_ptr<std::set<unsigned>> _characterSet;
    /// Why a line or block was refused, when it is more than malformed.
    std::string _why;
};

} // namespace lark
