/*
 * Expands LARK_SHARED_LIBRARY for FreeTypeLibrary with its library name and function list.
 */
#include "platform/libraries/FreeTypeLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(FreeTypeLibrary, LARK_FREETYPE_LIBRARY, LARK_FREETYPE_FUNCTIONS)

} // namespace lark
