/*
 * Builds the shared-library binding for libtiff from the LARK_TIFF_FUNCTIONS list.
 */
#include "rendering/libraries/TIFFLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(TIFFLibrary, LARK_TIFF_LIBRARY, LARK_TIFF_FUNCTIONS)

} // namespace lark
