#pragma once

#include "scene/ActionInterval.h"

#include <cstdint>

namespace lark {

/// Changes its target's opacity from the value it has at the start to a
/// target opacity over the duration.
class FadeTo : public ActionInterval {
public:
    bool initWithDuration(float duration, uint8_t opacity);

    void startWithTarget(Node* target) override;
    /// Sets the integer part of the opacity at time t.
    void update(float t) override;

    uint8_t getTargetOpacity() const { return _toOpacity; }
    uint8_t getStartingOpacity() const { return _fromOpacity; }
    /// The fade this one was made from by reverse (not owned), or null.
    void setReverseSource(FadeTo* source) { _reverseSource = source; }

protected:
    FadeTo() = default;

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    FadeTo* _reverseSource = nullptr;
};

} // namespace lark
