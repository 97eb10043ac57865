/*
 * Loads frame-file property lists into a single process-wide cache of SpriteFrame objects keyed by
 * name, with an alias table that maps further names to frame names. addSpriteFramesWithFile checks
 * the whole file before changing anything. It parses every frame entry through parseFrame and the
 * small brace parsers, finds the texture path through textureFileOf, and tests every region
 * against the loaded texture's pixel size. Only after all of that does it store frames, aliases
 * and the file's full path. The set of loaded paths makes a repeat load of the same file do
 * nothing until removeSpriteFrames clears it. Lookups try the frame table first and then follow
 * the alias table.
 */
#include "scene/SpriteFrameCache.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/SpriteFrame.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace lark {

namespace {

// The singleton. getInstance sets it, and destroyInstance clears it through safeRelease.
SpriteFrameCache* g_instance = nullptr;
// Starting capacity reserved in init for both the frame map and the alias table.
constexpr size_t kInitialEntries = 20;

/// Reads "{a,b}" (spaces allowed) into two finite numbers.
bool parsePair(const std::string& text, size_t& pos, float& a, float& b) {
    // Whitespace is skipped before every token, so "{ 1 , 2 }" parses like "{1,2}".
    auto skip = [&] {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
    };
    auto expect = [&](char c) {
        skip();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    // strtof reads from the current position. A read that consumes nothing (end equals start), or
    // one that gives an infinite or NaN value, rejects the pair. For "{3.5,-2}" at pos 1 it reads
    // 3.5 and moves pos on by 3.
    auto number = [&](float& out) {
        skip();
        const char* start = text.c_str() + pos;
        char* end = nullptr;
        const float value = std::strtof(start, &end);
        if (end == start || !std::isfinite(value)) {
            return false;
        }
        pos += static_cast<size_t>(end - start);
        out = value;
        return true;
    };
    // The checks stop at the first bad token and leave pos partway through the text; no caller
    // reuses pos after a failure.
    return expect('{') && number(a) && expect(',') && number(b) && expect('}');
}

// True only when nothing but whitespace remains, so trailing text as in "{1,2}x" is refused.
bool atEnd(const std::string& text, size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    return pos == text.size();
}

bool parseVec2(const std::string& text, Vec2& out) {
    size_t pos = 0;
    return parsePair(text, pos, out.x, out.y) && atEnd(text, pos);
}

bool parseSize(const std::string& text, Size& out) {
    size_t pos = 0;
    return parsePair(text, pos, out.width, out.height) && atEnd(text, pos);
}

bool parseRect(const std::string& text, Rect& out) {
    size_t pos = 0;
    auto expect = [&](char c) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    // A rectangle is two pairs inside braces: "{{0,0},{32,16}}" gives origin (0,0) and size 32 by
    // 16. Trailing text after the outer brace fails.
    return expect('{') && parsePair(text, pos, out.origin.x, out.origin.y) && expect(',') &&
           parsePair(text, pos, out.size.width, out.size.height) && expect('}') && atEnd(text, pos);
}

/// A frame read from a file, checked but not yet stored.
struct ParsedFrame {
    std::string name;
    Rect rect;
    Vec2 offset;
    bool rotated = false;
    Size sourceSize;
    // Further names taken from the optional "aliases" array; each is a non-empty string, and
    // duplicates are kept as they come.
    std::vector<std::string> aliases;
};

// Null when the key is absent, which lets callers tell a missing key apart from one of the wrong
// type.
const Value* member(const ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

/// Reads one entry of "frames"; on a fault logs it and answers false.
bool parseFrame(const std::string& file, const std::string& name, const Value& value, ParsedFrame& out) {
    if (value.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: %s: frame \"%s\" is not a dictionary", shownInLog(file).c_str(),
            shownInLog(name).c_str());
        return false;
    }
    const ValueMap& map = value.getMap();
    out.name = name;
    struct Field {
        const char* key;
        Value::Type type;
    };
    // All four required keys are checked for presence and type before any value is read, so the
    // member lookups dereferenced below cannot be null.
    for (const Field& field :
         {Field{"frame", Value::Type::STRING}, Field{"offset", Value::Type::STRING},
          Field{"rotated", Value::Type::BOOLEAN}, Field{"sourceSize", Value::Type::STRING}}) {
        const Value* v = member(map, field.key);
        if (!v) {
            log("SpriteFrameCache: %s: frame \"%s\" has no \"%s\"", shownInLog(file).c_str(),
                shownInLog(name).c_str(), field.key);
            return false;
        }
        if (v->getType() != field.type) {
            log("SpriteFrameCache: %s: \"%s\" of frame \"%s\" is not a %s", shownInLog(file).c_str(),
                field.key, shownInLog(name).c_str(),
                field.type == Value::Type::BOOLEAN ? "boolean" : "string");
            return false;
        }
    }
    const std::string frameText = member(map, "frame")->toString();
    const std::string offsetText = member(map, "offset")->toString();
    const std::string sizeText = member(map, "sourceSize")->toString();
    // A negative width or height is refused, while a zero size passes. The origin may be negative
    // here; the bounds check after the texture loads rejects that.
    if (!parseRect(frameText, out.rect) || out.rect.size.width < 0 || out.rect.size.height < 0) {
        log("SpriteFrameCache: %s: \"frame\" of frame \"%s\" is not a rectangle: \"%s\"",
            shownInLog(file).c_str(), shownInLog(name).c_str(), shownInLog(frameText).c_str());
        return false;
    }
    // Offsets may be negative in either direction, so only the syntax is checked.
    if (!parseVec2(offsetText, out.offset)) {
        log("SpriteFrameCache: %s: \"offset\" of frame \"%s\" is not a point: \"%s\"",
            shownInLog(file).c_str(), shownInLog(name).c_str(), shownInLog(offsetText).c_str());
        return false;
    }
    if (!parseSize(sizeText, out.sourceSize) || out.sourceSize.width < 0 || out.sourceSize.height < 0) {
        log("SpriteFrameCache: %s: \"sourceSize\" of frame \"%s\" is not a size: \"%s\"",
            shownInLog(file).c_str(), shownInLog(name).c_str(), shownInLog(sizeText).c_str());
        return false;
    }
    out.rotated = member(map, "rotated")->toBool();
    // A missing "aliases" is fine. One that is not an array, or that holds a non-string or empty
    // item, fails the whole frame and with it the file.
    if (const Value* aliases = member(map, "aliases")) {
        if (aliases->getType() != Value::Type::VECTOR) {
            log("SpriteFrameCache: %s: \"aliases\" of frame \"%s\" is not an array", shownInLog(file).c_str(),
                shownInLog(name).c_str());
            return false;
        }
        for (const Value& alias : aliases->getVector()) {
            if (alias.getType() != Value::Type::STRING || alias.toString().empty()) {
                log("SpriteFrameCache: %s: an alias of frame \"%s\" is not a name", shownInLog(file).c_str(),
                    shownInLog(name).c_str());
                return false;
            }
            out.aliases.push_back(alias.toString());
        }
    }
    return true;
}

/// The texture file named by the metadata, beside the frame file; else the
/// frame file's own name with ".png". Empty (logged) when the metadata is bad.
std::string textureFileOf(const std::string& fullPath, const ValueMap& root, bool& ok) {
    // ok starts true so that the caller can tell bad metadata (empty result, ok false) from the
    // fallback name.
    ok = true;
    if (const Value* metadata = member(root, "metadata")) {
        if (metadata->getType() != Value::Type::MAP) {
            log("SpriteFrameCache: %s: \"metadata\" is not a dictionary", shownInLog(fullPath).c_str());
            ok = false;
            return std::string();
        }
        if (const Value* name = member(metadata->getMap(), "textureFileName")) {
            if (name->getType() != Value::Type::STRING || name->toString().empty()) {
                log("SpriteFrameCache: %s: \"textureFileName\" is not a file name",
                    shownInLog(fullPath).c_str());
                ok = false;
                return std::string();
            }
            // The name is resolved relative to the frame file's own location.
            return FileUtils::getInstance()->fullPathFromRelativeFile(name->toString(), fullPath);
        }
    }
    // The fallback drops an extension only when the last dot comes after the last slash.
    // "a/sheet.plist" becomes "a/sheet.png", while "dir.v2/sheet" keeps its name and becomes
    // "dir.v2/sheet.png".
    const size_t slash = fullPath.rfind('/');
    const size_t dot = fullPath.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? fullPath.substr(0, dot)
                                 : fullPath;
    return stem + ".png";
}

} // namespace

// Created lazily. If init fails, the object is released and g_instance ends up null, so the next
// call tries again.
SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) SpriteFrameCache();
        if (g_instance && !g_instance->init()) {
            safeRelease(g_instance);
        }
    }
    return g_instance;
}

void SpriteFrameCache::destroyInstance() {
    safeRelease(g_instance);
}

SpriteFrameCache::SpriteFrameCache() {
    // Sets the alias table's maximum load factor to one entry per bucket before any insertion.
    _aliases.max_load_factor(1.0f);
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::init() {
    // Allocating the loaded-name set is the only step here that can fail. A null set makes init
    // fail, and getInstance then releases the cache, so the other methods can use the set
    // unchecked.
    _spriteFrames.reserve(kInitialEntries);
    _aliases.reserve(kInitialEntries);
    _loadedFileNames.reset(new (std::nothrow) std::set<std::string>());
    return _loadedFileNames != nullptr;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    // Compares by full path, the same key that addSpriteFramesWithFile stores, so different
    // relative spellings of one file match. A name that does not resolve counts as not loaded.
    const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    return !full.empty() && _loadedFileNames->count(full) > 0;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    FileUtils* files = FileUtils::getInstance();
    // An empty name is refused without asking FileUtils to resolve it.
    const std::string full = plist.empty() ? std::string() : files->fullPathForFilename(plist);
    if (full.empty() || !files->isFileExist(full)) {
        log("SpriteFrameCache: no frame file \"%s\"", shownInLog(plist).c_str());
        return false;
    }
    // A file loaded before answers true without being re-read, even if its frames were since
    // removed one by one.
    if (_loadedFileNames->count(full)) {
        return true;
    }
    const ValueMap root = files->getValueMapFromFile(full);
    const Value* frames = member(root, "frames");
    if (!frames) {
        log("SpriteFrameCache: %s: not a frame file (no \"frames\" dictionary)", shownInLog(full).c_str());
        return false;
    }
    if (frames->getType() != Value::Type::MAP) {
        log("SpriteFrameCache: %s: \"frames\" is not a dictionary", shownInLog(full).c_str());
        return false;
    }
    bool metadataOk = true;
    const std::string textureFile = textureFileOf(full, root, metadataOk);
    if (!metadataOk) {
        return false;
    }

    // Every frame is parsed into this list before anything is stored, and the first bad entry ends
    // the load with nothing added.
    std::vector<ParsedFrame> parsed;
    parsed.reserve(frames->getMap().size());
    for (const auto& entry : frames->getMap()) {
        ParsedFrame frame;
        if (!parseFrame(full, entry.first, entry.second, frame)) {
            return false;
        }
        parsed.push_back(std::move(frame));
    }

    // The texture is loaded only after every entry has parsed, so a malformed file does not reach
    // the texture cache.
    Texture2D* texture = Director::getInstance()->getTextureCache()->loadTexture(textureFile);
    if (!texture) {
        log("SpriteFrameCache: %s: the texture \"%s\" cannot be loaded", shownInLog(full).c_str(),
            shownInLog(textureFile).c_str());
        return false;
    }
    const Size pixels = texture->getContentSizeInPixels();
    for (const ParsedFrame& frame : parsed) {
        // A rotated region is stored turned: it is h wide and w high in the texture.
        const float w = frame.rotated ? frame.rect.size.height : frame.rect.size.width;
        const float h = frame.rotated ? frame.rect.size.width : frame.rect.size.height;
        // A rotated frame {{10,0},{40,20}} takes up 20 wide and 40 high, so it fits a 32 x 64
        // texture (10+20=30 ≤ 32, 0+40=40 ≤ 64), although its unrotated width of 40 would not.
        if (frame.rect.origin.x < 0 || frame.rect.origin.y < 0 || frame.rect.origin.x + w > pixels.width ||
            frame.rect.origin.y + h > pixels.height) {
            log("SpriteFrameCache: %s: frame \"%s\" lies outside its %g x %g texture",
                shownInLog(full).c_str(), shownInLog(frame.name).c_str(), pixels.width, pixels.height);
            return false;
        }
    }

    // Storing begins only once every region fits. A frame whose creation yields null is skipped
    // without failing the load, and its aliases are skipped with it.
    for (const ParsedFrame& frame : parsed) {
        SpriteFrame* spriteFrame = SpriteFrame::createWithTexture(texture, frame.rect, frame.rotated,
                                                                  frame.offset, frame.sourceSize);
        if (!spriteFrame) {
            continue;
        }
        // This is the same insert that addSpriteFrame uses, so a name already present, for example
        // from another file, is replaced.
        _spriteFrames.insert(frame.name, spriteFrame);
        for (const std::string& alias : frame.aliases) {
            // An alias maps to the frame's name, not the frame itself. A later file that uses the
            // same alias overwrites it.
            _aliases[alias] = Value(frame.name);
        }
    }
    // The path is recorded last, so only a file whose frames have all been stored counts as
    // loaded.
    _loadedFileNames->insert(full);
    return true;
}

// A null frame is ignored, leaving any frame already stored under the name in place.
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame) {
        _spriteFrames.insert(name, frame);
    }
}

// Removes the name both as a frame and as an alias key. Other aliases that point at the removed
// frame stay, and getSpriteFrameByName then answers null for them.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    _spriteFrames.erase(name);
    _aliases.erase(name);
}

// Clearing the loaded paths as well means addSpriteFramesWithFile will read those files again.
void SpriteFrameCache::removeSpriteFrames() {
    _spriteFrames.clear();
    _aliases.clear();
    _loadedFileNames->clear();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    // When a name is both a frame and an alias, the frame table wins.
    if (SpriteFrame* frame = _spriteFrames.at(name)) {
        return frame;
    }
    const std::string target = _aliases[name].toString();
    // An alias whose target frame has been removed falls through to the second lookup and yields
    // null.
    return target.empty() ? nullptr : _spriteFrames.at(target);
}

} // namespace lark
