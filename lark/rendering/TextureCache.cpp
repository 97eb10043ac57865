#include "rendering/TextureCache.h"

namespace lark {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() = default;

void TextureCache::stopLoaderThread() {}

} // namespace lark
