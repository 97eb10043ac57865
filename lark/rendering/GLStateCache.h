#pragma once

#include <GLES2/gl2.h>

namespace lark {

/// The free functions through which GL state changes go, skipping calls
/// that would not change anything. (The cached state comes with the
/// rendering layer; so far only the director's calls exist.)
namespace GLStateCache {

void setBlendFunc(GLenum sfactor, GLenum dfactor);
/// Forgets every cached value and resets the director's matrix stacks.
void invalidate();
/// Told by the director after it set a projection.
void markProjectionChanged();

} // namespace GLStateCache
} // namespace lark
