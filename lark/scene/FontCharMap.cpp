/*
 * Builds character-map fonts from a grid picture and turns them into atlases. The property-list
 * and image-file creators load a texture through the texture cache and pass it to the texture
 * creator, which checks the cell size before it makes the font. createFontAtlas later walks the
 * texture's grid row by row. It gives each cell the next code unit after the start character and
 * adds the texture as page 0. Kerning for any text is an array of zeros, one entry per code unit.
 */
#include "scene/FontCharMap.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/Truncate.h"
#include "core/Value.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/FontAtlas.h"

#include <new>

namespace lark {

namespace {

// Every UTF-16 code unit has a cell once this many are laid out.
constexpr long kMaxCells = 0x10000;

// Reads an integer entry, or 0 when the key is absent, so a missing item size becomes 0 and the
// texture creator refuses it.
int intOf(const ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second.toInt();
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = fullPath.rfind('/');
    // Keeps the directory with its trailing slash; a path with no slash is used whole as the
    // folder, with a slash appended.
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap map = FileUtils::getInstance()->getValueMapFromFile(fullPath);

    auto name = map.find("textureFilename");
    // When textureFilename is absent, the picture path is only the folder.
    const std::string picture = folder + (name == map.end() ? std::string() : name->second.toString());
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Sizes in the list are pixels, and dividing by the content scale turns them into points,
    // truncated: 32 or 33 pixels at scale 2 both give 16 points.
    const int itemWidth = int(intOf(map, "itemWidth") / scale);
    const int itemHeight = int(intOf(map, "itemHeight") / scale);
    const int startChar = intOf(map, "firstChar");

    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(picture);
    if (!texture) {
        log("FontCharMap: the picture \"%s\" of \"%s\" does not load", shownInLog(picture).c_str(),
            shownInLog(plistFile).c_str());
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(imageFile);
    if (!texture) {
        log("FontCharMap: the picture \"%s\" does not load", shownInLog(imageFile).c_str());
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
    if (!texture) {
        return nullptr;
    }
    // A zero or negative cell would leave createFontAtlas dividing the picture by zero or into no
    // columns or rows.
    if (itemWidth <= 0 || itemHeight <= 0) {
        log("FontCharMap: cells of %d x %d points cut no grid", itemWidth, itemHeight);
        return nullptr;
    }
    // The check passed with the new object accepts it unconditionally, because the constructor
    // only stores its arguments.
    return makeRef(new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startChar),
                   [](FontCharMap*) { return true; });
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
    : _texture(texture), _startChar(startChar), _itemWidth(itemWidth), _itemHeight(itemHeight) {}

std::unique_ptr<int[]> FontCharMap::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                     int& count) const {
    // count is the text's length even when the allocation below fails and null is returned.
    count = int(text.size());
    if (count == 0) {
        return nullptr;
    }
    // The trailing () value-initialises every entry to 0.
    return std::unique_ptr<int[]>(new (std::nothrow) int[size_t(count)]());
}

FontAtlas* FontCharMap::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (!atlas) {
        return nullptr;
    }
    const Size content = _texture->getContentSize();
    // Truncation drops partial cells at the right and bottom edges: a 100-point-wide picture with
    // 32-point cells gives 3 columns.
    const long columns = long(content.width / float(_itemWidth));
    const long rows = long(content.height / float(_itemHeight));
    atlas->setCommonLineHeight(float(_itemHeight));

    const float scale = Director::getInstance()->getContentScaleFactor();
    FontLetterDefinition letter;
    letter.textureID = 0;
    letter.offsetX = 0;
    letter.offsetY = 0;
    letter.validDefinition = true;
    letter.width = float(_itemWidth);
    letter.height = float(_itemHeight);
    // The advance is in pixels while width and height stay in points, so 16-point cells at scale 2
    // advance 32.
    letter.xAdvance = truncateToInt(_itemWidth * scale);
    letter.clipBottom = 0;

    long code = _startChar;
    long cells = 0;
    // Stops after 65536 cells, the number of distinct code units, because later cells could only
    // repeat codes.
    for (long row = 0; row < rows && cells < kMaxCells; ++row) {
        for (long column = 0; column < columns && cells < kMaxCells; ++column, ++cells) {
            // The code wraps at 16 bits, so a start of 65535 gives the second cell code 0. With
            // start 32 and 10 columns, row 1, column 2 gets 32 + 10 + 2 = 44.
            letter.letterCharUTF16 = uint16_t((code + column) & 0xFFFF);
            letter.U = float(column * _itemWidth);
            letter.V = float(row * _itemHeight);
            atlas->addLetterDefinition(letter);
        }
        // Moves the code on by a whole row, so the next row continues where this one ended.
        code += columns;
    }
    atlas->addTexture(_texture, 0);
    return atlas;
}

} // namespace lark
