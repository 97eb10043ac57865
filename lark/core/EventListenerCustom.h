#pragma once

#include "core/EventListener.h"

#include <functional>
#include <string>

namespace lark {

class EventCustom;

/// Receives the custom events of one name; the name is its listener id.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);

    EventListenerCustom();
    ~EventListenerCustom() override;

    bool init(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

private:
    std::function<void(EventCustom*)> _customCallback;
};

} // namespace lark
