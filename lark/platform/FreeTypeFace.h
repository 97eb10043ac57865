#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// FreeType's handles stay opaque here; only the platform's sources include
// FreeType.
struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace lark {

/// One FreeType face opened over bytes in memory, with an optional stroker
/// for glyph borders. Every face holds the library it was opened with, so a
/// library that is shut down while faces are open goes away with the last of
/// them; the next face opens a new one. Main thread only.
class FreeTypeFace {
public:
    /// A rendered glyph. `bitmap` is 8-bit coverage, `width` bytes per row
    /// with no gap, valid until the face loads its next glyph; null for a
    /// blank glyph. The box and the advance are in whole pixels, `top`
    /// being the bearing above the baseline.
    struct Glyph {
        const unsigned char* bitmap = nullptr;
        long width = 0;
        long rows = 0;
        int left = 0;
        int top = 0;
        int boxWidth = 0;
        int boxHeight = 0;
        int advance = 0;
    };

    /// A stroked border: coverage of `width` x `rows` bytes and its box in
    /// 26.6 units.
    struct Border {
        std::vector<unsigned char> pixels;
        long width = 0;
        long rows = 0;
        long xMin = 0;
        long yMin = 0;
        long xMax = 0;
        long yMax = 0;
    };

    /// A face over `bytes` (which must outlive it), face index 0, with its
    /// Unicode map, sized to `charSize` (26.6 units) at 72 dpi. Null when the
    /// library cannot start or FreeType refuses the bytes, the map or the
    /// size; the reason is logged.
    static std::unique_ptr<FreeTypeFace> open(const unsigned char* bytes, size_t length, long charSize);

    /// Lets go of the process's library: open faces keep theirs, new faces
    /// start a new one.
    static void shutdownLibrary();
    /// Whether the process holds a library now.
    static bool isLibraryInitialised();

    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    /// A stroker with round caps and joins; `radius` in 26.6 units.
    bool setStroker(long radius);

    /// The size metrics in whole pixels (rounded down).
    int lineHeight() const;
    int ascender() const;

    bool hasKerning() const;
    /// The pair's kerning in whole pixels (rounded down); 0 when either
    /// character has no glyph or FreeType fails.
    int kerning(uint32_t first, uint32_t second) const;

    /// Loads and renders a character's glyph (no auto-hinter; no hinting at
    /// all when asked). False when the face has no glyph for it or cannot
    /// load it.
    bool loadGlyph(uint32_t code, bool noHinting, Glyph& out);

    /// The character's outside border drawn by the stroker. False without a
    /// stroker, for a glyph without an outline or when stroking fails.
    bool strokeBorder(uint32_t code, Border& out);

private:
    struct Library;
    FreeTypeFace(std::shared_ptr<Library> library, FT_FaceRec_* face);

    // The process's current library; reset by shutdownLibrary.
    static std::shared_ptr<Library> s_library;

    std::shared_ptr<Library> _library;
    FT_FaceRec_* _face = nullptr;
    FT_StrokerRec_* _stroker = nullptr;
    std::vector<unsigned char> _packed;
};

} // namespace lark
