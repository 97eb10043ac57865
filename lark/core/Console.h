#pragma once

#include "core/Ref.h"

#include <sys/select.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark {

/// The engine's remote debug console: a table of text commands whose
/// handlers answer on a client's socket descriptor and hand anything that
/// touches the engine to the main thread through the scheduler's queue. The
/// director makes one and owns it. Nothing here listens for connections; a
/// caller that has a client descriptor feeds it through handleClientInput
/// (or calls the handlers directly). Every log line is offered to the
/// console and kept only while its "debugmsg" switch is on (off at start).
class Console : public Ref {
public:
    /// One entry of the command table.
    struct Command {
        std::string name;
        std::string help;
        std::function<void(int, const std::string&)> callback;
    };

    /// The longest command line handleClientInput accepts, without its line end.
    static constexpr size_t MAX_LINE_LENGTH = 511;
    /// The longest upload file name.
    static constexpr size_t MAX_UPLOAD_NAME_LENGTH = 511;
    /// The most bytes an upload may write: one longer is read to its end and
    /// refused ("can't create file!").
    static constexpr size_t kMaxUploadBytes = 64 * 1024 * 1024;

    /// Fills the command table and takes the writable folder, which receives uploads.
    Console();
    ~Console() override;

    /// Keeps a copy of the finished log line when the switch is on. Any thread.
    void log(const char* line);

    /// The "debugmsg" switch.
    bool isSendDebugMessages() const { return _sendDebugMessages; }
    void setSendDebugMessages(bool on) { _sendDebugMessages = on; }
    /// Hands over the kept lines and empties the list.
    std::vector<std::string> takeDebugMessages();

    /// The command table, in name order.
    const std::map<std::string, Command>& getCommands() const { return _commands; }
    /// Reads one command line from the client and runs it: the first word
    /// names the command, the rest after one space is its argument ("upload"
    /// reads its own argument from the connection). A line that is too
    /// long, holds control bytes or names no command runs nothing and gets a
    /// short reply. False when the connection ended or failed before a line
    /// feed; the line read so far is then dropped.
    bool handleClientInput(int fd);

    /// Descriptors of the connected clients ("exit" takes one out).
    const std::vector<int>& getClients() const { return _clients; }
    void addClient(int fd);
    /// The id of the touch simulated by the latest "touch tap" or "touch swipe".
    intptr_t getTouchId() const { return _touchId; }
    const std::string& getWritablePath() const { return _writablePath; }

    // The command handlers.
    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandDirector(int fd, const std::string& args);
    void commandTouch(int fd, const std::string& args);
    /// Reads "name base64-data\n" from the connection and writes the decoded
    /// data to the file of that name in the writable folder.
    void commandUpload(int fd);

private:
    void addCommand(const std::string& name, const std::string& help,
                    std::function<void(int, const std::string&)> callback);
    void touchTap(float x, float y);
    void touchSwipe(float x1, float y1, float x2, float y2);
    /// A fresh touch id, kept as the console's touch id.
    intptr_t newTouchId();

    std::vector<int> _clients;
    std::thread _thread;
    fd_set _readSet;
    std::atomic<bool> _running{false};
    std::atomic<bool> _endThread{false};
    std::string _writablePath;
    std::map<std::string, Command> _commands;
    std::atomic<bool> _sendDebugMessages{false};
    std::mutex _debugMessagesMutex;
    std::vector<std::string> _debugMessages;
    intptr_t _touchId = 0;
};

} // namespace lark
