#pragma once

#include "core/Ref.h"

namespace lark {

/// Keeps the loaded textures under their full paths. The director owns one.
/// (Loading comes with the texture layer; until then the cache is empty.)
class TextureCache : public Ref {
public:
    TextureCache();
    ~TextureCache() override;

    /// Stops the asynchronous loader thread when it runs.
    void stopLoaderThread();
};

} // namespace lark
