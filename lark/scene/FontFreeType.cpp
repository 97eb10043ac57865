#include "scene/FontFreeType.h"

namespace lark {

// Empty until FreeType fonts arrive with the text layer; the platform's
// FaceCache keeps its own library for the life of the process.
void FontFreeType::shutdownFreeType() {}

} // namespace lark
