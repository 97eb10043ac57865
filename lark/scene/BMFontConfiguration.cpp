/*
 * Parses bitmap-font descriptors, in text or binary form, into characters, line height, padding,
 * picture path and kerning pairs, and caches parsed configurations by file name. loadConfiguration
 * looks in the cache first and otherwise goes through create, createWithData and parse, which
 * picks parseBinaryFile or parseTextFile. The text path splits the data into lines, and parseLine
 * sends each line to a per-kind parser built on KeyReader. Both paths pass characters through
 * addCharacter and the page name through setImageFileName, so the checks on negative rects,
 * duplicates and name length are shared. The first refused line or block ends the parse with
 * false, and the reason is logged.
 */
#include "scene/BMFontConfiguration.h"

#include "core/Data.h"
#include "core/FileUtils.h"
#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace lark {

namespace {

// Longer text lines are cut to this many characters before parsing: of a 600-character line only
// the first 511 are read, so keys past that point count as missing.
constexpr size_t kMaxLineLength = 511;
// Page picture names longer than this are refused, in both descriptor forms.
constexpr size_t kMaxPageNameLength = 254;

// Made on the first load and deleted by purgeCache; each entry holds the one retain taken in
// loadConfiguration.
std::unordered_map<std::string, BMFontConfiguration*>* s_configurations = nullptr;

// Reads "key=value" pairs from a line, each key searched after the previous value.
class KeyReader {
public:
    // Holds a reference, so the line must outlive the reader. Each key is searched only after the
    // previous value, so keys must appear in the order they are read; a key found only earlier on
    // the line counts as missing.
    explicit KeyReader(const std::string& line) : _line(line) {}

    bool readLong(const char* key, long& out) {
        const char* start = valueOf(key);
        if (!start) {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        out = std::strtol(start, &end, 10);
        return finish(start, end);
    }

    bool readUnsigned(const char* key, uint32_t& out) {
        const char* start = valueOf(key);
        // strtoul accepts a minus sign and negates the result, so a value starting with '-' is
        // refused here rather than wrapped to a large code.
        if (!start || *start == '-') {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(start, &end, 10);
        // unsigned long may be wider than 32 bits, so values above 0xFFFFFFFF are refused instead
        // of truncated.
        if (!finish(start, end) || value > 0xFFFFFFFFUL) {
            return false;
        }
        out = uint32_t(value);
        return true;
    }

    bool readFloat(const char* key, float& out) {
        const char* start = valueOf(key);
        if (!start) {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        out = std::strtof(start, &end);
        // strtof reads "inf" and "nan" as numbers, so non-finite results are refused along with
        // overflow.
        return finish(start, end) && std::isfinite(out);
    }

    bool readShort(const char* key, int16_t& out) {
        long value = 0;
        // Out-of-range values fail rather than wrap: xoffset=40000 is refused.
        if (!readLong(key, value) || value < std::numeric_limits<int16_t>::min() ||
            value > std::numeric_limits<int16_t>::max()) {
            return false;
        }
        out = int16_t(value);
        return true;
    }

    bool readInt(const char* key, int& out) {
        long value = 0;
        if (!readLong(key, value) || value < std::numeric_limits<int>::min() ||
            value > std::numeric_limits<int>::max()) {
            return false;
        }
        out = int(value);
        return true;
    }

    /// Whether the key is on the rest of the line.
    bool has(const char* key) const { return _line.find(key, _position) != std::string::npos; }

    size_t position() const { return _position; }

private:
    // Moves the read position past the key even when the value after it then fails to parse.
    const char* valueOf(const char* key) {
        const size_t found = _line.find(key, _position);
        if (found == std::string::npos) {
            return nullptr;
        }
        _position = found + std::strlen(key);
        return _line.c_str() + _position;
    }

    bool finish(const char* start, const char* end) {
        // No digits were read, or the value overflowed the type.
        if (end == start || errno == ERANGE) {
            return false;
        }
        // The next search begins right after the number.
        _position = size_t(end - _line.c_str());
        return true;
    }

    const std::string& _line;
    size_t _position = 0;
};

// A line shorter than the prefix compares unequal, so short lines match nothing.
bool beginsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

uint32_t readLE32(const unsigned char* p) {
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readLE16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

BMFontConfiguration* BMFontConfiguration::loadConfiguration(const std::string& file) {
    if (!s_configurations) {
        s_configurations = new std::unordered_map<std::string, BMFontConfiguration*>();
        s_configurations->max_load_factor(1.0f);
    }
    auto it = s_configurations->find(file);
    if (it != s_configurations->end()) {
        return it->second;
    }
    // A failed parse is not cached, so the next call for the same file parses again.
    BMFontConfiguration* configuration = create(file);
    if (configuration) {
        // The cache's own retain keeps the autoreleased configuration alive for as long as it
        // stays cached.
        configuration->retain();
        s_configurations->emplace(file, configuration);
    }
    return configuration;
}

void BMFontConfiguration::purgeCache() {
    if (!s_configurations) {
        return;
    }
    for (auto& entry : *s_configurations) {
        // Drops only the cache's retain; a configuration retained elsewhere outlives the purge.
        entry.second->release();
    }
    delete s_configurations;
    s_configurations = nullptr;
}

BMFontConfiguration* BMFontConfiguration::create(const std::string& file) {
    const Data data = FileUtils::getInstance()->getDataFromFile(file);
    if (data.isEmpty()) {
        log("BMFontConfiguration: cannot read \"%s\"", shownInLog(file).c_str());
        return nullptr;
    }
    return createWithData(data.getBytes(), size_t(data.getSize()), file);
}

BMFontConfiguration* BMFontConfiguration::createWithData(const unsigned char* bytes, size_t length,
                                                         const std::string& file) {
    // Whether a configuration or null comes back follows parse's result. _file is set first so
    // that parse's log messages and the picture path can use it.
    return makeRef(new (std::nothrow) BMFontConfiguration(), [&](BMFontConfiguration* configuration) {
        configuration->_file = file;
        return configuration->parse(bytes, length);
    });
}

const BMFontDef* BMFontConfiguration::findCharacter(uint32_t charID) const {
    auto it = _characterIndex.find(charID);
    return it == _characterIndex.end() ? nullptr : &_characters[it->second];
}

int BMFontConfiguration::getKerningAmount(uint32_t first, uint32_t second) const {
    if (_kerning.empty()) {
        return 0;
    }
    auto it = _kerning.find(kerningKey(first, second));
    return it == _kerning.end() ? 0 : it->second;
}

bool BMFontConfiguration::parse(const unsigned char* bytes, size_t length) {
    // A first byte of zero counts as an empty descriptor.
    if (!bytes || length == 0 || bytes[0] == 0) {
        log("BMFontConfiguration: \"%s\" is empty", shownInLog(_file).c_str());
        return false;
    }
    // Made before either parser runs, so getCharacterSet has a set to return for any parsed
    // configuration.
    _characterSet = std::make_unique<std::set<unsigned>>();
    // The three-byte signature picks the binary form; anything else is read as text.
    if (length >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
        return parseBinaryFile(bytes, length);
    }
    return parseTextFile(reinterpret_cast<const char*>(bytes), length);
}

bool BMFontConfiguration::parseTextFile(const char* text, size_t length) {
    size_t start = 0;
    int lineNumber = 0;
    // A line ends at a line feed, or at the end of the file.
    while (start < length) {
        const void* feed = std::memchr(text + start, '\n', length - start);
        const size_t end = feed ? size_t(static_cast<const char*>(feed) - text) : length;
        ++lineNumber;
        const std::string line(text + start, std::min(end - start, kMaxLineLength));
        if (!parseLine(line, lineNumber)) {
            return false;
        }
        // After the last line, end equals length, so start passes length and the loop stops.
        // "a\nb" gives the lines "a" (end 1) and "b" (end 3), and a trailing line feed adds no
        // empty line.
        start = end + 1;
    }
    return true;
}

bool BMFontConfiguration::parseLine(const std::string& line, int lineNumber) {
    bool ok = true;
    const char* kind = nullptr;
    // The order matters: "chars c" is tested before "char" because the count line also begins with
    // "char". Lines of any other kind are skipped and count as parsed.
    if (beginsWith(line, "info face")) {
        ok = parseInfoArguments(line);
        kind = "info";
    } else if (beginsWith(line, "common lineHeight")) {
        ok = parseCommonArguments(line);
        kind = "common";
    } else if (beginsWith(line, "page id")) {
        ok = parseImageFileName(line);
        kind = "page";
    } else if (beginsWith(line, "chars c")) {
        // The character count: the characters themselves are counted.
    } else if (beginsWith(line, "char")) {
        ok = parseCharacterDefinition(line);
        kind = "char";
    } else if (beginsWith(line, "kerning first")) {
        ok = parseKerningEntry(line);
        kind = "kerning";
    }
    if (!ok) {
        // _why holds the specific reason when a check set one; otherwise the line's kind names the
        // failure.
        const std::string why = _why.empty() ? std::string("a malformed ") + kind + " line" : _why;
        log("BMFontConfiguration: \"%s\" line %d: %s; the font is not loaded", shownInLog(_file).c_str(),
            lineNumber, why.c_str());
    }
    return ok;
}

bool BMFontConfiguration::parseInfoArguments(const std::string& line) {
    // Padding is optional and never fails the line; unless all four numbers after the key can be
    // read, the previous padding stays.
    const size_t found = line.find("padding=");
    if (found == std::string::npos) {
        return true;
    }
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
    // The offset 8 skips the key "padding=". The values come in the order top, right, bottom,
    // left.
    if (std::sscanf(line.c_str() + found + 8, "%d,%d,%d,%d", &top, &right, &bottom, &left) == 4) {
        _padding.top = top;
        _padding.right = right;
        _padding.bottom = bottom;
        _padding.left = left;
    }
    return true;
}

bool BMFontConfiguration::parseCommonArguments(const std::string& line) {
    KeyReader reader(line);
    int height = 0;
    // A missing, unreadable or negative line height refuses the descriptor.
    if (!reader.readInt("lineHeight=", height) || height < 0) {
        return false;
    }
    _commonHeight = height;
    return true;
}

bool BMFontConfiguration::parseImageFileName(const std::string& line) {
    KeyReader reader(line);
    long pageID = 0;
    if (!reader.readLong("page id=", pageID)) {
        return false;
    }
    // The name is the text between the first two quotes after the page number.
    const size_t open = line.find('"', reader.position());
    if (open == std::string::npos) {
        return false;
    }
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) {
        return false;
    }
    // Only page 0 is loaded (a character on another page is refused): the
    // pictures of the other pages are not the atlas.
    return pageID != 0 || setImageFileName(line.substr(open + 1, close - open - 1));
}

bool BMFontConfiguration::setImageFileName(const std::string& name) {
    if (name.size() > kMaxPageNameLength) {
        _why = "a picture name of " + std::to_string(name.size()) + " characters";
        return false;
    }
    // Resolved against the descriptor's own path, so a bare name points beside the descriptor.
    _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, _file);
    return true;
}

bool BMFontConfiguration::parseCharacterDefinition(const std::string& line) {
    KeyReader reader(line);
    BMFontDef definition;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Every key must be present and in this order: "char id=65 x=0 y=0 width=10 height=12
    // xoffset=0 yoffset=2 xadvance=11" is accepted, but with x= and y= swapped the search for y=
    // starts after x's value and fails.
    if (!reader.readUnsigned("id=", definition.charID) || !reader.readFloat("x=", x) ||
        !reader.readFloat("y=", y) || !reader.readFloat("width=", width) ||
        !reader.readFloat("height=", height) || !reader.readShort("xoffset=", definition.xOffset) ||
        !reader.readShort("yoffset=", definition.yOffset) ||
        !reader.readShort("xadvance=", definition.xAdvance)) {
        return false;
    }
    definition.rect = Rect(x, y, width, height);
    long page = 0;
    // page= is optional; when it is present it must read as 0.
    if (reader.has("page=") && (!reader.readLong("page=", page) || page != 0)) {
        _why = "character " + std::to_string(definition.charID) + " lies on page " + std::to_string(page) +
               "; only page 0 is loaded";
        return false;
    }
    return addCharacter(definition);
}

bool BMFontConfiguration::parseKerningEntry(const std::string& line) {
    KeyReader reader(line);
    long first = 0;
    long second = 0;
    int amount = 0;
    if (!reader.readLong("first=", first) || !reader.readLong("second=", second) ||
        !reader.readInt("amount=", amount)) {
        return false;
    }
    // The codes are cast to 32 bits before the key is built, and a repeated pair overwrites the
    // earlier amount.
    _kerning[kerningKey(uint32_t(first), uint32_t(second))] = amount;
    return true;
}

bool BMFontConfiguration::addCharacter(const BMFontDef& definition) {
    const Rect& rect = definition.rect;
    // Text rects come from floats and can be negative; binary rects are read as 16-bit unsigned
    // values and never are.
    if (rect.origin.x < 0 || rect.origin.y < 0 || rect.size.width < 0 || rect.size.height < 0) {
        _why = "character " + std::to_string(definition.charID) + " has a negative place or size";
        return false;
    }
    auto it = _characterIndex.find(definition.charID);
    // A repeated id replaces the earlier definition in its first slot, so the listing order keeps
    // the first appearance and the index stays valid.
    if (it != _characterIndex.end()) {
        _characters[it->second] = definition;
    } else {
        _characterIndex.emplace(definition.charID, _characters.size());
        _characters.push_back(definition);
    }
    _characterSet->insert(definition.charID);
    return true;
}

bool BMFontConfiguration::parseBinaryFile(const unsigned char* bytes, size_t length) {
    // Skips the three signature bytes and the byte after them; a file of exactly three bytes fails
    // here.
    size_t position = 4;
    if (length < position) {
        log("BMFontConfiguration: \"%s\" ends inside its header", shownInLog(_file).c_str());
        return false;
    }
    bool pageNamed = false;
    while (position < length) {
        // Each block starts with a type byte followed by a little-endian 32-bit size.
        if (length - position < 5) {
            log("BMFontConfiguration: \"%s\" ends inside a block header", shownInLog(_file).c_str());
            return false;
        }
        const unsigned type = bytes[position];
        const uint32_t size = readLE32(bytes + position + 1);
        position += 5;
        // Compared as a subtraction so that a huge size cannot overflow a sum. For example, from
        // position 4 a type-2 block of size 5 has its header at bytes 4–8, its data at 9–13, and
        // the next block at 14.
        if (size > length - position) {
            log("BMFontConfiguration: \"%s\": block %u of %u bytes runs past the end of the file",
                shownInLog(_file).c_str(), type, size);
            return false;
        }
        const unsigned char* block = bytes + position;
        switch (type) {
        case 1:
            if (size < 11) {
                log("BMFontConfiguration: \"%s\": an info block of %u bytes", shownInLog(_file).c_str(),
                    size);
                return false;
            }
            // Padding comes from bytes 7 through 10 of the info block, which is why the block
            // needs at least 11 bytes.
            _padding.top = block[7];
            _padding.right = block[8];
            _padding.bottom = block[9];
            _padding.left = block[10];
            break;
        case 2:
            if (size < 2) {
                log("BMFontConfiguration: \"%s\": a common block of %u bytes", shownInLog(_file).c_str(),
                    size);
                return false;
            }
            _commonHeight = readLE16(block);
            break;
        case 3: {
            const void* terminator = std::memchr(block, 0, size);
            if (!terminator) {
                log("BMFontConfiguration: \"%s\": a page name without its end", shownInLog(_file).c_str());
                return false;
            }
            // Only the first page name is used; later names are checked for their terminator but
            // otherwise ignored.
            if (!pageNamed) {
                const std::string name(reinterpret_cast<const char*>(block),
                                       size_t(static_cast<const unsigned char*>(terminator) - block));
                if (!setImageFileName(name)) {
                    log("BMFontConfiguration: \"%s\": %s", shownInLog(_file).c_str(), _why.c_str());
                    return false;
                }
                pageNamed = true;
            }
            break;
        }
        case 4:
            // Each character record takes 20 bytes; a trailing remainder of fewer than 20 bytes is
            // ignored.
            for (uint32_t n = 0; n < size / 20; ++n) {
                const unsigned char* c = block + 20 * size_t(n);
                BMFontDef definition;
                definition.charID = readLE32(c);
                definition.rect = Rect(readLE16(c + 4), readLE16(c + 6), readLE16(c + 8), readLE16(c + 10));
                definition.xOffset = int16_t(readLE16(c + 12));
                definition.yOffset = int16_t(readLE16(c + 14));
                definition.xAdvance = int16_t(readLE16(c + 16));
                // Byte 18 of the record is the page; any non-zero page refuses the whole file.
                if (c[18] != 0) {
                    log("BMFontConfiguration: \"%s\": character %u lies on page %u; only page 0 is loaded",
                        shownInLog(_file).c_str(), definition.charID, unsigned(c[18]));
                    return false;
                }
                if (!addCharacter(definition)) {
                    log("BMFontConfiguration: \"%s\": %s", shownInLog(_file).c_str(), _why.c_str());
                    return false;
                }
            }
            break;
        case 5:
            for (uint32_t n = 0; n < size / 10; ++n) {
                const unsigned char* k = block + 10 * size_t(n);
                // Each 10-byte record holds two 32-bit codes and a signed 16-bit amount; for a
                // repeated pair, the last one wins.
                _kerning[kerningKey(readLE32(k), readLE32(k + 4))] = int16_t(readLE16(k + 8));
            }
            break;
        // Blocks of unknown types are skipped by their size.
        default:
            break;
        }
        position += size;
    }
    return true;
}

} // namespace lark
