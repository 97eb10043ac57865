#pragma once

#include "scene/BlendProtocol.h"

namespace lark {

class Texture2D;

/// Objects that draw one texture with a blend pair.
class TextureProtocol : public BlendProtocol {
public:
    ~TextureProtocol() override = default;
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace lark
