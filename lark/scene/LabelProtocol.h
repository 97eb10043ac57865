#pragma once

#include <string>

namespace lark {

/// What every text node offers: its string, set and read as UTF-8.
class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;

    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace lark
