#pragma once

#include "core/BlendFunc.h"

namespace lark {

/// Objects whose drawing blends with a settable pair of GL factors.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

} // namespace lark
