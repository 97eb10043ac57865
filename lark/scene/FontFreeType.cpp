#include "scene/FontFreeType.h"

namespace lark {

void FontFreeType::shutdownFreeType() {}

} // namespace lark
