#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace demo {

/// The server's front: it listens, reads every request's head and body
/// itself, in one thread that waits on all connections at once (a slow
/// client costs a socket, never a worker), refuses what is too slow or too
/// big, and hands each whole request to a worker that answers it. Live
/// streams have a pool of their own, so that their viewers never hold the
/// workers of the other requests.
class RequestFront {
public:
    struct Limits {
        /// A request's head and body must be in within this time of the
        /// connection's opening (or of the previous reply): 408 otherwise.
        std::chrono::milliseconds requestDeadline{10000};
        size_t requestLineMax = 8192; ///< 414 beyond
        size_t headerLineMax = 8192;  ///< one header line (cpp-httplib's own bound); 431 beyond
        size_t headMax = 32 * 1024;   ///< the whole head; 431 beyond
        size_t headerCountMax = 100;  ///< 431 beyond
        size_t bodyMax = 16 * 1024;   ///< declared body length; 413 beyond
        size_t connectionsMax = 512;  ///< more are closed at once
        size_t workers = 32;          ///< answer the requests other than streams
        size_t viewersMax = 32;       ///< concurrent stream requests; 503 beyond
        int writeTimeoutMs = 5000;    ///< a client that takes no bytes this long is dropped
        /// A reply other than a stream must be written within this time.
        std::chrono::milliseconds replyDeadline{30000};
    };

    /// Answers one whole request (see CityServer::answer).
    using Answer = std::function<bool(httplib::Stream&, bool& connectionClosed)>;
    /// Whether a request (method, path) is a live stream.
    using IsStream = std::function<bool(const std::string& method, const std::string& path)>;

    RequestFront(Limits limits, Answer answer, IsStream isStream);
    ~RequestFront();
    RequestFront(const RequestFront&) = delete;
    RequestFront& operator=(const RequestFront&) = delete;

    /// Listens on host:port (0: a free port); the port, or -1 with a line on
    /// standard error.
    int listen(const std::string& host, int port);
    /// Serves until stop(); waits for the requests being answered.
    void run();
    /// Makes run() return; safe from any thread.
    void stop();

private:
    /// A connection whose request is being read (or, once refused, whose
    /// client's last bytes are let in for a moment before it is closed).
    struct Connection {
        int fd = -1;
        std::string bytes;
        std::chrono::steady_clock::time_point deadline;
        size_t start = 0;   ///< where the request line starts, after the empty lines before it
        size_t scanned = 0; ///< bytes of `bytes` already split into lines
        size_t lines = 0;   ///< complete lines of the head so far
        size_t headEnd = 0; ///< the head's length once its blank line came
        bool crlf = false;  ///< the request line ended in CRLF (not in LF alone)
        size_t bodyLength = 0;
        bool lengthSeen = false;
        bool lengthBad = false;
        bool chunked = false;
        size_t hosts = 0;          ///< Host lines
        bool hostRequired = false; ///< an HTTP/1.1 request, which must name its host
        std::string method;
        std::string target;
        bool draining = false;
        size_t drained = 0;
    };
    enum class Verdict { NeedMore, Ready, Refused };

    void accept();
    void receive(Connection& connection);
    Verdict examine(Connection& connection);
    void refuse(Connection& connection, int status, const std::string& reason);
    void dispatch(Connection& connection);
    void serve(int fd, std::string request, std::string rest, bool stream);
    void close(int fd);
    void takeResumed();
    void wake();

    Limits _limits;
    Answer _answer;
    IsStream _isStream;
    int _listener = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    std::atomic<bool> _stopping{false};
    std::atomic<size_t> _open{0};
    std::atomic<size_t> _viewers{0};
    std::map<int, Connection> _connections;
    std::mutex _resumedMutex;
    std::vector<std::pair<int, std::string>> _resumed;
    std::unique_ptr<httplib::ThreadPool> _workers;
    std::unique_ptr<httplib::ThreadPool> _streams;
};

} // namespace demo
