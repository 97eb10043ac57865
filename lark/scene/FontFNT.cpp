#include "scene/FontFNT.h"

namespace lark {

void FontFNT::purgeConfigurationCache() {}

} // namespace lark
