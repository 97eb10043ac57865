#include "scene/FontFNT.h"

namespace lark {

// Empty until bitmap fonts arrive with the text layer: nothing is cached yet.
void FontFNT::purgeConfigurationCache() {}

} // namespace lark
