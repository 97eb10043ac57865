/*
 * Maps a font family to a chain of font files in fontconfig's order of preference, with each
 * file's character coverage kept beside it. The configuration is built in memory from the engine's
 * own text. A chain is worked out once per family name under one mutex and kept in a map until the
 * resolver is destroyed, so a returned pointer stays valid. A family fontconfig does not really
 * know borrows the faces of the sans-serif system chain, and a name that ends up with no files
 * resolves to null.
 */
#include "platform/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include "FontsConfText.h"
#include "core/Log.h"
#include "platform/libraries/FontconfigLibrary.h"

namespace lark {

namespace {

const char* const kSystemFamily = "sans-serif";

// Chains keep at most this many faces: the preferred ones come first, and
// the rest only widen coverage for rare characters.
const int kMaxChainLength = 8;

// Family names compare as fontconfig compares them: ignoring case and blanks.
bool sameFamily(const FcChar8* a, const FcChar8* b) {
    // For example "DejaVu Sans" and "dejavusans" match, while "Sans" and "Sans Mono" do not,
    // because one name runs out first.
    for (;;) {
        while (*a == ' ') {
            ++a;
        }
        while (*b == ' ') {
            ++b;
        }
        if (!*a || !*b) {
            return !*a && !*b;
        }
        if (FcToLower(*a) != FcToLower(*b)) {
            return false;
        }
        ++a;
        ++b;
    }
}

} // namespace

FontResolver::Chain::~Chain() {
    for (FcCharSet* set : _charsets) {
        if (set) {
            FcCharSetDestroy(set);
        }
    }
}

// False when the index is past the chain or the face came with no charset.
bool FontResolver::Chain::covers(size_t i, char32_t c) const {
    return i < _charsets.size() && _charsets[i] && FcCharSetHasChar(_charsets[i], c);
}

FontResolver& FontResolver::getInstance() {
    static FontResolver instance;
    return instance;
}

FontResolver::FontResolver() {
    if (!FontconfigLibrary::shared().open()) {
        return;
    }
    _config = FcConfigCreate();
    if (!_config) {
        log("FontResolver: fontconfig could not create a configuration");
        return;
    }
    if (!FcConfigParseAndLoadFromMemory(_config, reinterpret_cast<const FcChar8*>(kFontsConfText), FcTrue) ||
        !FcConfigBuildFonts(_config)) {
        log("FontResolver: the engine's font configuration could not be loaded");
        FcConfigDestroy(_config);
        _config = nullptr;
    }
}

FontResolver::~FontResolver() {
    // The chains, with their charset references, are released before the configuration is
    // destroyed.
    _chains.clear();
    if (_config) {
        FcConfigDestroy(_config);
    }
}

// "fonts/Arial.ttf" gives "Arial", "a/b.c.ttf" gives "b.c", and ".hidden" stays whole because a
// dot at position 0 is not cut.
std::string FontResolver::familyName(const std::string& fontName) {
    std::string name = fontName;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return name;
}

std::unique_ptr<FontResolver::Chain> FontResolver::sortFamily(const std::string& family) {
    auto chain = std::make_unique<Chain>();
    chain->_family = family;
    // An empty chain with _found false sends resolve on to the system font.
    if (!_config || family.empty()) {
        return chain;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    // With trim set, fontconfig drops faces that add no coverage beyond the faces before them.
    FcFontSet* sorted = FcFontSort(_config, pattern, FcTrue, nullptr, &result);
    if (sorted && sorted->nfont > 0) {
        // The family is known when the best face carries one of the names
        // the pattern asks for (the name itself or what the configuration
        // maps it to); otherwise fontconfig only found the nearest face.
        FcPattern* best = sorted->fonts[0];
        FcChar8* bestFamily = nullptr;
        for (int i = 0;
             !chain->_found && FcPatternGetString(best, FC_FAMILY, i, &bestFamily) == FcResultMatch; ++i) {
            FcChar8* wanted = nullptr;
            for (int j = 0; FcPatternGetString(pattern, FC_FAMILY, j, &wanted) == FcResultMatch; ++j) {
                if (sameFamily(bestFamily, wanted)) {
                    chain->_found = true;
                    break;
                }
            }
        }
        // Only a known family gets files; faces with no file name are skipped and do not count
        // toward the limit.
        for (int i = 0; chain->_found && i < sorted->nfont && int(chain->_files.size()) < kMaxChainLength;
             ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            // A face with no index keeps 0, and one with no charset gets null, which covers treats
            // as covering nothing.
            FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset);
            chain->_files.push_back({reinterpret_cast<const char*>(file), index});
            // FcCharSetCopy takes a reference that the Chain destructor gives back, so the chain
            // outlives the font set destroyed below.
            chain->_charsets.push_back(charset ? FcCharSetCopy(charset) : nullptr);
        }
    }
    if (sorted) {
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return chain;
}

const FontResolver::Chain* FontResolver::systemFontLocked() {
    auto it = _chains.find(kSystemFamily);
    if (it == _chains.end()) {
        it = _chains.emplace(kSystemFamily, sortFamily(kSystemFamily)).first;
        // An empty chain is still cached, so the sort and this message happen only once.
        if (it->second->_files.empty()) {
            log("FontResolver: no system font is installed");
        }
    }
    return it->second->_files.empty() ? nullptr : it->second.get();
}

const FontResolver::Chain* FontResolver::systemFont() {
    std::lock_guard<std::mutex> lock(_mutex);
    return systemFontLocked();
}

const FontResolver::Chain* FontResolver::resolve(const std::string& family) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _chains.find(family);
    if (it == _chains.end()) {
        std::unique_ptr<Chain> chain = sortFamily(family);
        if (!chain->_found) {
            // Stand in with the system font's faces, remembered under this
            // name so that the lookup and the message happen once.
            const Chain* system = systemFontLocked();
            if (system) {
                log("FontResolver: no font named \"%s\", using the system font", shownInLog(family).c_str());
                // The charsets are copied as new references, one per file, so both chains own
                // theirs.
                chain->_files = system->_files;
                for (FcCharSet* set : system->_charsets) {
                    chain->_charsets.push_back(set ? FcCharSetCopy(set) : nullptr);
                }
            }
        }
        // A chain is stored even when it has no files, so a later call for the same name returns
        // null without asking fontconfig again.
        it = _chains.emplace(family, std::move(chain)).first;
    }
    return it->second->_files.empty() ? nullptr : it->second.get();
}

} // namespace lark
