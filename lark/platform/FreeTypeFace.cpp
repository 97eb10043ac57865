/*
 * Opens one FreeType face over font bytes in memory and provides its pixel metrics, kerning,
 * rendered glyph coverage and stroked outline borders. open starts the shared library on first
 * use. Each face keeps a copy of that shared pointer, so shutdownLibrary only drops the process's
 * hold, and FreeType ends when the last face goes. A glyph bitmap lives in the slot or in _packed
 * and stays valid only until the face's next load. strokeBorder needs a successful setStroker
 * first.
 */
#include "platform/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "core/Log.h"
#include "platform/libraries/FreeTypeLibrary.h"

#include <cstring>

namespace lark {

namespace {

// A border wider or taller than this is refused rather than allocated.
constexpr long kMaxBorderSide = 8192;

} // namespace

// Owns the FT_Library handle and ends it when the last shared pointer to it goes. A handle left
// null, as after a failed init, is not ended.
struct FreeTypeFace::Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle) {
            FT_Done_FreeType(handle);
        }
    }
};

std::shared_ptr<FreeTypeFace::Library> FreeTypeFace::s_library;

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(const unsigned char* bytes, size_t length, long charSize) {
    // The library is made once until shutdownLibrary. FreeTypeLibrary's open must succeed first,
    // and only a fully initialised library is stored, so after a failure the next call tries
    // again.
    if (!s_library) {
        if (!FreeTypeLibrary::shared().open()) {
            return nullptr;
        }
        auto library = std::make_shared<Library>();
        if (FT_Init_FreeType(&library->handle) != 0) {
            library->handle = nullptr;
            log("FreeTypeFace: FreeType could not be initialised");
            return nullptr;
        }
        s_library = library;
    }
    if (!bytes || length == 0) {
        log("FreeTypeFace: no font bytes");
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(s_library->handle, bytes, FT_Long(length), 0, &face) != 0) {
        log("FreeTypeFace: FreeType cannot open the font (%zu bytes)", length);
        return nullptr;
    }
    // From here the face closes with the object, whatever fails next.
    std::unique_ptr<FreeTypeFace> result(new FreeTypeFace(s_library, face));
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        log("FreeTypeFace: the font has no Unicode character map");
        return nullptr;
    }
    // At 72 dpi one point is one pixel, so a charSize of 1536 (24 × 64) asks for a 24-pixel em.
    if (FT_Set_Char_Size(face, charSize, charSize, 72, 72) != 0) {
        log("FreeTypeFace: the font refuses the size %ld/64", charSize);
        return nullptr;
    }
    return result;
}

void FreeTypeFace::shutdownLibrary() {
    s_library.reset();
}

bool FreeTypeFace::isLibraryInitialised() {
    return s_library != nullptr;
}

FreeTypeFace::FreeTypeFace(std::shared_ptr<Library> library, FT_FaceRec_* face)
    : _library(std::move(library)), _face(face) {}

// _library is a member and is released only after this body, so FT_Done_FreeType can never run
// before FT_Done_Face.
FreeTypeFace::~FreeTypeFace() {
    if (_stroker) {
        FT_Stroker_Done(_stroker);
    }
    if (_face) {
        FT_Done_Face(_face);
    }
}

// Any earlier stroker is dropped first, so a failed call leaves no stroker and strokeBorder then
// returns false.
bool FreeTypeFace::setStroker(long radius) {
    if (_stroker) {
        FT_Stroker_Done(_stroker);
        _stroker = nullptr;
    }
    if (FT_Stroker_New(_library->handle, &_stroker) != 0) {
        _stroker = nullptr;
        log("FreeTypeFace: no stroker");
        return false;
    }
    FT_Stroker_Set(_stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    return true;
}

int FreeTypeFace::lineHeight() const {
    // Metrics are 26.6 fixed point and the shift drops the fraction: 1600 (25.0) and 1663 (25.98)
    // both give 25.
    return int(_face->size->metrics.height >> 6);
}

int FreeTypeFace::ascender() const {
    return int(_face->size->metrics.ascender >> 6);
}

bool FreeTypeFace::hasKerning() const {
    return FT_HAS_KERNING(_face);
}

int FreeTypeFace::kerning(uint32_t first, uint32_t second) const {
    // Index 0 is FreeType's missing glyph, so a pair with an absent character gets no kerning.
    const FT_UInt left = FT_Get_Char_Index(_face, first);
    const FT_UInt right = FT_Get_Char_Index(_face, second);
    if (left == 0 || right == 0) {
        return 0;
    }
    FT_Vector delta;
    if (FT_Get_Kerning(_face, left, right, FT_KERNING_DEFAULT, &delta) != 0) {
        return 0;
    }
    return int(delta.x >> 6);
}

bool FreeTypeFace::loadGlyph(uint32_t code, bool noHinting, Glyph& out) {
    out = Glyph();
    const FT_UInt index = FT_Get_Char_Index(_face, code);
    if (index == 0) {
        return false;
    }
    // FT_LOAD_RENDER leaves an 8-bit coverage bitmap in the slot along with the metrics.
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
    if (noHinting) {
        flags |= FT_LOAD_NO_HINTING;
    }
    if (FT_Load_Glyph(_face, index, flags) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = _face->glyph;
    out.left = int(slot->metrics.horiBearingX >> 6);
    out.top = int(slot->metrics.horiBearingY >> 6);
    out.boxWidth = int(slot->metrics.width >> 6);
    out.boxHeight = int(slot->metrics.height >> 6);
    out.advance = int(slot->metrics.horiAdvance >> 6);

    const FT_Bitmap& bitmap = slot->bitmap;
    if (!bitmap.buffer || bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        // Blank (a space), or a kind of bitmap that is not coverage.
        return true;
    }
    out.width = long(bitmap.width);
    out.rows = long(bitmap.rows);
    // Rows of exactly width bytes are used in place. Otherwise they are repacked: for width 10 and
    // pitch 12, row r copies 10 bytes from offset r × 12. With a negative pitch, output row 0
    // comes from the last stored row.
    if (bitmap.pitch == int(bitmap.width)) {
        out.bitmap = bitmap.buffer;
        return true;
    }
    // Rows with a gap or stored bottom up: packed top row first.
    _packed.assign(size_t(out.width) * size_t(out.rows), 0);
    for (long row = 0; row < out.rows; ++row) {
        const long source = bitmap.pitch > 0 ? row : out.rows - 1 - row;
        const long pitch = bitmap.pitch > 0 ? bitmap.pitch : -bitmap.pitch;
        std::memcpy(_packed.data() + row * out.width, bitmap.buffer + source * pitch, size_t(out.width));
    }
    out.bitmap = _packed.data();
    return true;
}

bool FreeTypeFace::strokeBorder(uint32_t code, Border& out) {
    out = Border();
    if (!_stroker) {
        return false;
    }
    const FT_UInt index = FT_Get_Char_Index(_face, code);
    // FT_LOAD_NO_BITMAP skips embedded bitmaps so the slot holds an outline for the stroker. A
    // bitmap-only glyph fails the format check below.
    if (index == 0 || FT_Load_Glyph(_face, index, FT_LOAD_NO_BITMAP) != 0) {
        return false;
    }
    if (_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_face->glyph, &glyph) != 0) {
        return false;
    }
    // Inside 0 keeps only the outside border. Destroy 1 lets FreeType replace the glyph with the
    // stroked one.
    if (FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return false;
    }
    FT_BBox box;
    // The grid-fitted box lies on whole pixels: xMin -128 and xMax 1152 give 1280 >> 6 = 20
    // columns.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
    out.xMin = long(box.xMin);
    out.yMin = long(box.yMin);
    out.xMax = long(box.xMax);
    out.yMax = long(box.yMax);
    out.width = long((box.xMax - box.xMin) >> 6);
    out.rows = long((box.yMax - box.yMin) >> 6);
    if (out.width > kMaxBorderSide || out.rows > kMaxBorderSide) {
        log("FreeTypeFace: the border of U+%04X is too large (%ld x %ld)", code, out.width, out.rows);
        FT_Done_Glyph(glyph);
        return false;
    }
    if (out.width > 0 && out.rows > 0) {
        out.pixels.assign(size_t(out.width) * size_t(out.rows), 0);
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        // Moving the box's lower-left corner to the origin places the border inside the target's
        // width × rows area.
        FT_Outline_Translate(outline, -box.xMin, -box.yMin);
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.rows = unsigned(out.rows);
        target.width = unsigned(out.width);
        target.pitch = int(out.width);
        target.buffer = out.pixels.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof(params));
        params.source = outline;
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        FT_Outline_Render(_library->handle, outline, &params);
    } else {
        // An empty box still succeeds, with no pixels.
        out.width = out.rows = 0;
    }
    FT_Done_Glyph(glyph);
    return true;
}

} // namespace lark
