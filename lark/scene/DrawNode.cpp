#include "scene/DrawNode.h"

namespace lark {

void releaseSharedDrawState() {}

} // namespace lark
