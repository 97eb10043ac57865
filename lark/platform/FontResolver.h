#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// fontconfig's types, opaque here (FcConfig and FcCharSet): only the
// platform's sources include fontconfig.
struct _FcConfig;
struct _FcCharSet;

namespace lark {

/// Maps font names to font files through fontconfig, using only the engine's
/// own configuration (platform/fonts.conf, compiled in), never the user's.
/// Results are kept for the life of the process.
class FontResolver {
public:
    /// One face of a font file: the file and the face's index inside it.
    struct FontFile {
        std::string path;
        int index = 0;
    };

    /// The faces that draw one family, best first. A character is drawn by
    /// the first face whose character set holds it.
    class Chain {
    public:
        Chain() = default;
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;
        ~Chain();

        /// The family that was asked for.
        const std::string& family() const { return _family; }
        /// False when the family is unknown and the system font stands in.
        bool isFound() const { return _found; }
        size_t size() const { return _files.size(); }
        const FontFile& file(size_t i) const { return _files[i]; }
        /// Whether face i has a glyph for the character.
        bool covers(size_t i, char32_t c) const;

    private:
        friend class FontResolver;
        std::string _family;
        bool _found = false;
        std::vector<FontFile> _files;
        std::vector<_FcCharSet*> _charsets;
    };

    /// The process-wide resolver, its configuration loaded on first use.
    static FontResolver& getInstance();

    /// The family a font name stands for: the last path component with its
    /// extension removed ("fonts/Arial.ttf" -> "Arial").
    static std::string familyName(const std::string& fontName);

    /// The faces for a family. An unknown family gets the system font's
    /// faces (isFound() false). Null only when no font can be found at all.
    const Chain* resolve(const std::string& family);

    /// The faces of the system font ("sans-serif"); null when there is none.
    const Chain* systemFont();

private:
    FontResolver();
    ~FontResolver();
    FontResolver(const FontResolver&) = delete;
    FontResolver& operator=(const FontResolver&) = delete;

    std::unique_ptr<Chain> sortFamily(const std::string& family);
    const Chain* systemFontLocked();

    std::mutex _mutex;
    _FcConfig* _config = nullptr;
    std::map<std::string, std::unique_ptr<Chain>> _chains;
};

} // namespace lark
