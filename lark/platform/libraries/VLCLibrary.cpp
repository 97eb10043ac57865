/*
 * Instantiates the shared-library macro for libVLC with its name and function list.
 */
#include "platform/libraries/VLCLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(VLCLibrary, LARK_VIDEO_LIBRARY, LARK_VLC_FUNCTIONS)

} // namespace lark
