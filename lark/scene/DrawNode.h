#pragma once

namespace lark {

/// Releases the draw nodes' shared object, when one was made.
void releaseSharedDrawState();

} // namespace lark
