/*
 * Expands LARK_SHARED_LIBRARY for FontconfigLibrary with its library name and function list.
 */
#include "platform/libraries/FontconfigLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(FontconfigLibrary, LARK_FONTCONFIG_LIBRARY, LARK_FONTCONFIG_FUNCTIONS)

} // namespace lark
