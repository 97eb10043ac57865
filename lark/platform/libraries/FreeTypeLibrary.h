#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

// Every function of the library that the engine calls.
#define LARK_FREETYPE_FUNCTIONS(F)                                                                           \
    F(FT_Init_FreeType)                                                                                      \
    F(FT_Done_FreeType)                                                                                      \
    F(FT_New_Face)                                                                                           \
    F(FT_Done_Face)                                                                                          \
    F(FT_New_Memory_Face)                                                                                    \
    F(FT_Select_Charmap)                                                                                     \
    F(FT_Set_Char_Size)                                                                                      \
    F(FT_Get_Char_Index)                                                                                     \
    F(FT_Get_Kerning)                                                                                        \
    F(FT_Load_Glyph)                                                                                         \
    F(FT_Get_Glyph)                                                                                          \
    F(FT_Glyph_StrokeBorder)                                                                                 \
    F(FT_Glyph_Get_CBox)                                                                                     \
    F(FT_Done_Glyph)                                                                                         \
    F(FT_Bitmap_Init)                                                                                        \
    F(FT_Outline_Translate)                                                                                  \
    F(FT_Outline_Render)                                                                                     \
    F(FT_Stroker_New)                                                                                        \
    F(FT_Stroker_Set)                                                                                        \
    F(FT_Stroker_Done)                                                                                       \
    F(FT_Set_Pixel_Sizes)                                                                                    \
    F(FT_Get_Advance)                                                                                        \
    F(FT_Render_Glyph)                                                                                       \
    F(FT_Glyph_Stroke)                                                                                       \
    F(FT_Glyph_To_Bitmap)

namespace lark {

LARK_FREETYPE_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// FreeType, opened instead of linked (lark/CMakeLists.txt).
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class FreeTypeLibrary : public SharedLibrary {
public:
    static FreeTypeLibrary& shared();

private:
    FreeTypeLibrary();
};

} // namespace lark
