#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <cstdio>
#include <jpeglib.h>

// Every function of the library that the engine calls.
#define LARK_JPEG_FUNCTIONS(F)                                                                               \
    F(jpeg_std_error)                                                                                        \
    F(jpeg_CreateDecompress)                                                                                 \
    F(jpeg_mem_src)                                                                                          \
    F(jpeg_read_header)                                                                                      \
    F(jpeg_start_decompress)                                                                                 \
    F(jpeg_read_scanlines)                                                                                   \
    F(jpeg_finish_decompress)                                                                                \
    F(jpeg_destroy_decompress)                                                                               \
    F(jpeg_CreateCompress)                                                                                   \
    F(jpeg_set_defaults)                                                                                     \
    F(jpeg_set_quality)                                                                                      \
    F(jpeg_start_compress)                                                                                   \
    F(jpeg_write_scanlines)                                                                                  \
    F(jpeg_finish_compress)                                                                                  \
    F(jpeg_destroy_compress)

namespace lark {

LARK_JPEG_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libjpeg, mapped by the first JPEG picture read or written rather than at
/// the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class JPEGLibrary : public SharedLibrary {
public:
    static JPEGLibrary& shared();

private:
    JPEGLibrary();
};

} // namespace lark
