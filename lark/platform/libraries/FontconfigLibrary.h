#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <fontconfig/fontconfig.h>

// Every function of the library that the engine calls.
#define LARK_FONTCONFIG_FUNCTIONS(F)                                                                         \
    F(FcConfigCreate)                                                                                        \
    F(FcConfigParseAndLoadFromMemory)                                                                        \
    F(FcConfigBuildFonts)                                                                                    \
    F(FcConfigDestroy)                                                                                       \
    F(FcConfigSubstitute)                                                                                    \
    F(FcDefaultSubstitute)                                                                                   \
    F(FcFontSort)                                                                                            \
    F(FcFontSetDestroy)                                                                                      \
    F(FcPatternCreate)                                                                                       \
    F(FcPatternAddString)                                                                                    \
    F(FcPatternGetString)                                                                                    \
    F(FcPatternGetInteger)                                                                                   \
    F(FcPatternGetCharSet)                                                                                   \
    F(FcPatternDestroy)                                                                                      \
    F(FcCharSetCopy)                                                                                         \
    F(FcCharSetHasChar)                                                                                      \
    F(FcCharSetDestroy)

namespace lark {

LARK_FONTCONFIG_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// fontconfig (with the XML parser it reads its set-up with), opened instead
/// of linked (lark/CMakeLists.txt).
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class FontconfigLibrary : public SharedLibrary {
public:
    static FontconfigLibrary& shared();

private:
    FontconfigLibrary();
};

} // namespace lark
