#pragma once

#include "core/Event.h"

#include <string>

namespace lark {

/// An event identified by its name; it reaches exactly the custom listeners
/// created for that name. The user data is not owned.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName);
    ~EventCustom() override;

    const std::string& getEventName() const { return _eventName; }
    void* getUserData() const { return _userData; }
    void setUserData(void* data) { _userData = data; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace lark
