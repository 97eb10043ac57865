#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <minizip/unzip.h>

// Every function of the library that the engine calls.
#define LARK_MINIZIP_FUNCTIONS(F)                                                                            \
    F(unzOpen)                                                                                               \
    F(unzLocateFile)                                                                                         \
    F(unzGetCurrentFileInfo)                                                                                 \
    F(unzOpenCurrentFile)                                                                                    \
    F(unzReadCurrentFile)                                                                                    \
    F(unzCloseCurrentFile)                                                                                   \
    F(unzClose)

namespace lark {

LARK_MINIZIP_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// minizip, mapped by the first archive read rather than at the program's
/// start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class MinizipLibrary : public SharedLibrary {
public:
    static MinizipLibrary& shared();

private:
    MinizipLibrary();
};

} // namespace lark
