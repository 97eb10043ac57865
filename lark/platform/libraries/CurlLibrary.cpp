/*
 * Expands LARK_SHARED_LIBRARY for CurlLibrary with its library name and function list.
 */
#include "platform/libraries/CurlLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(CurlLibrary, LARK_HTTP_LIBRARY, LARK_CURL_FUNCTIONS)

} // namespace lark
