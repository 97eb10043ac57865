#include "scene/DrawNode.h"

namespace lark {

// Empty until draw nodes arrive and share a drawing state.
void releaseSharedDrawState() {}

} // namespace lark
