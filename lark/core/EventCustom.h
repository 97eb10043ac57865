#pragma once

#include "core/Event.h"

#include <string>

namespace lark {

/// An event identified by its name, which is also the id of the listeners
/// that receive it. The user data is set by the poster and not owned.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName) : Event(Type::Custom), _eventName(eventName) {}

    const std::string& getEventName() const { return _eventName; }
    void* getUserData() const { return _userData; }
    void setUserData(void* userData) { _userData = userData; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace lark
