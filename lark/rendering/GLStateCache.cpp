#include "rendering/GLStateCache.h"

#include "core/Director.h"

namespace lark {
namespace GLStateCache {

void setBlendFunc(GLenum sfactor, GLenum dfactor) {}

void invalidate() { Director::getInstance()->resetMatrixStack(); }

void markProjectionChanged() {}

} // namespace GLStateCache
} // namespace lark
