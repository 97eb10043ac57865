#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <tiffio.h>

// Every function of the library that the engine calls.
#define LARK_TIFF_FUNCTIONS(F)                                                                               \
    F(TIFFOpenOptionsAlloc)                                                                                  \
    F(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                   \
    F(TIFFOpenOptionsSetErrorHandlerExtR)                                                                    \
    F(TIFFOpenOptionsSetWarningHandlerExtR)                                                                  \
    F(TIFFOpenOptionsFree)                                                                                   \
    F(TIFFClientOpenExt)                                                                                     \
    F(TIFFGetField)                                                                                          \
    F(TIFFReadRGBAImageOriented)                                                                             \
    F(TIFFClose)

namespace lark {

LARK_TIFF_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libtiff, with the compression libraries it pulls in, mapped by the first
/// TIFF picture rather than at the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class TIFFLibrary : public SharedLibrary {
public:
    static TIFFLibrary& shared();

private:
    TIFFLibrary();
};

} // namespace lark
