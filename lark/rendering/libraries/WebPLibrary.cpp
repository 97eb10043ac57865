/*
 * Builds the shared-library binding for libwebp from the LARK_WEBP_FUNCTIONS list.
 */
#include "rendering/libraries/WebPLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(WebPLibrary, LARK_WEBP_LIBRARY, LARK_WEBP_FUNCTIONS)

} // namespace lark
