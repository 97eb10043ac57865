#pragma once

#include <string>

namespace lark {

/// Receives the values of a tween: one named property moved step by step.
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void updateTweenValue(float value, const std::string& key) = 0;
};

} // namespace lark
