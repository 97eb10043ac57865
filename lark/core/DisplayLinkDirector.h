#pragma once

#include "core/Director.h"

namespace lark {

/// The director driven by the platform's frame clock. While its animation
/// is stopped ("invalid") the clock keeps firing but a main-loop pass does
/// nothing.
class DisplayLinkDirector : public Director {
public:
    DisplayLinkDirector() = default;
    ~DisplayLinkDirector() override = default;

    void mainLoop() override;
    void setAnimationInterval(double interval) override;
    void startAnimation() override;
    void stopAnimation() override;

    bool isAnimationStopped() const { return _invalid; }

private:
    bool _invalid = false;
};

} // namespace lark
