/*
 * Defines the function pointers LARK_SDL_FUNCTIONS lists, and LKSDLLibrary(), which resolves them
 * from LARK_SDL_LIBRARY.
 */
#include "platform/LKSDLLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(LKSDLLibrary, LARK_SDL_LIBRARY, LARK_SDL_FUNCTIONS)

} // namespace lark
