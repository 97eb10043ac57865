#pragma once

#include "core/Ref.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace lark {

/// The engine's debug console. The director makes one and owns it; every
/// log line is offered to it and kept, for the console's clients, only while
/// its "debugmsg" switch is on (off at start).
class Console : public Ref {
public:
    Console();
    ~Console() override;

    /// Keeps a copy of the finished log line when the switch is on. Any thread.
    void log(const char* line);

    /// The "debugmsg" switch.
    bool isSendDebugMessages() const { return _sendDebugMessages; }
    void setSendDebugMessages(bool on) { _sendDebugMessages = on; }
    /// Hands over the kept lines and empties the list.
    std::vector<std::string> takeDebugMessages();

private:
    std::atomic<bool> _sendDebugMessages{false};
    std::mutex _debugMessagesMutex;
    std::vector<std::string> _debugMessages;
};

} // namespace lark
