#pragma once

#include "core/ApplicationProtocol.h"

namespace lark {

/// The process-wide application object: the program derives its own from it
/// and constructs exactly one. (The frame clock behind it comes with the
/// platform layer; for now the interval goes nowhere.)
class Application : public ApplicationProtocol {
public:
    Application();
    ~Application() override;

    /// The recorded application, or null.
    static Application* getInstance();

    void setAnimationInterval(double seconds) override {}
};

} // namespace lark
