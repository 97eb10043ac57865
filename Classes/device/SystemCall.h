#pragma once

#include <string>

/// What the application asks of the device directly.
class SystemCall {
public:
    virtual ~SystemCall() = default;
    /// Dials a telephone number.
    virtual void callPhone(const std::string& number) = 0;
};
