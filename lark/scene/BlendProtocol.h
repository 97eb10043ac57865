#pragma once

#include "core/BlendFunc.h"

namespace lark {

/// The interface of nodes whose drawing blends with a settable blend function.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

} // namespace lark
