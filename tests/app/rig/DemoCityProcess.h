#pragma once

#include "support/HangLimit.h"
#include "support/TempFolder.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vallorin::test {

/// The demo city run by a test: started on a free port of 127.0.0.1 with the
/// given options, its request log (standard output) kept in a temporary file,
/// stopped when the object goes away. With a `fileSizeLimit` (bytes, 0 or
/// more) it starts as a shell starts it under `ulimit -f`: every file it
/// writes stops there, and its signals are as a shell leaves them (SIGXFSZ
/// at its default action, none blocked).
class DemoCityProcess {
public:
    explicit DemoCityProcess(std::vector<std::string> options = {}, long fileSizeLimit = -1);
    ~DemoCityProcess();
    DemoCityProcess(const DemoCityProcess&) = delete;
    DemoCityProcess& operator=(const DemoCityProcess&) = delete;

    /// Whether it started and printed its port.
    bool running() const { return _port > 0; }
    int port() const { return _port; }
    /// The server's process id (-1 once stopped).
    pid_t pid() const { return _pid; }
    /// "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path = "") const;

    /// The lines it logged so far.
    std::vector<std::string> logLines() const;
    /// The file that holds its log.
    std::string logPath() const { return _folder / "demo-city.log"; }
    /// The logged request lines for a path ("request GET /path query=...").
    std::vector<std::string> requestsFor(const std::string& path) const;
    /// Waits until `count` requests for the path were logged.
    bool waitForRequests(const std::string& path, size_t count,
                         std::chrono::milliseconds timeout = lark::test::hangLimit()) const;

    /// Sends `request`, bytes as they are, on a connection of its own and
    /// reads until the city closes it: the reply, empty when none came. A
    /// read gives up only at the hang limit.
    std::string exchange(const std::string& request) const;

    /// Ends the server (SIGTERM, then SIGKILL) and waits for it: its wait
    /// status, or -1 when it was not running.
    int stop();

    /// A port on which nothing listens (bound, then closed again).
    static int closedPort();

private:
    lark::test::TempFolder _folder;
    pid_t _pid = -1;
    int _port = 0;
};

/// One demo city for the whole test program, started on first use; the
/// application's settings (VALLORIN_CAMERA_SERVER, VALLORIN_WEATHER_SERVER)
/// point at it, so call this before XHttp is first used.
DemoCityProcess& sharedDemoCity();

} // namespace vallorin::test
