/*
 * Instantiates the shared-library macro for SDL with its name and function list.
 */
#include "platform/libraries/SDLLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(SDLLibrary, LARK_SDL_LIBRARY, LARK_SDL_FUNCTIONS)

} // namespace lark
