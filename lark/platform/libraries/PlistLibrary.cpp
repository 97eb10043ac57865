/*
 * Instantiates the shared-library macro for libplist with its name and function list.
 */
#include "platform/libraries/PlistLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(PlistLibrary, LARK_PLIST_LIBRARY, LARK_PLIST_FUNCTIONS)

} // namespace lark
