/*
 * Defines minizip's function pointers, constructor and shared() accessor.
 */
#include "core/libraries/MinizipLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(MinizipLibrary, LARK_ZIP_LIBRARY, LARK_MINIZIP_FUNCTIONS)

} // namespace lark
