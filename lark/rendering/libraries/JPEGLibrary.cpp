/*
 * Builds the shared-library binding for libjpeg from the LARK_JPEG_FUNCTIONS list.
 */
#include "rendering/libraries/JPEGLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(JPEGLibrary, LARK_JPEG_LIBRARY, LARK_JPEG_FUNCTIONS)

} // namespace lark
