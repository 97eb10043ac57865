#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <webp/decode.h>

// Every function of the library that the engine calls.
#define LARK_WEBP_FUNCTIONS(F)                                                                               \
    F(WebPInitDecoderConfigInternal)                                                                         \
    F(WebPGetFeaturesInternal)                                                                               \
    F(WebPDecode)                                                                                            \
    F(WebPFreeDecBuffer)

namespace lark {

LARK_WEBP_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libwebp, mapped by the first WebP picture rather than at the program's
/// start. Its header's inline helpers call the versioned functions
/// directly, so the decoder calls those itself.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class WebPLibrary : public SharedLibrary {
public:
    static WebPLibrary& shared();

private:
    WebPLibrary();
};

} // namespace lark
