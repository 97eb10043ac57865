#pragma once

#include "support/HangLimit.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lark::test {

/// "http://127.0.0.1:PORT/" for a port on which nothing listens: a request
/// to it is refused at once.
std::string refusedUrl();

/// One request as it arrived on the wire.
struct RecordedRequest {
    std::string raw;                      ///< every byte received: head, blank line and body
    std::string requestLine;              ///< "GET /path?query HTTP/1.1"
    std::string method;                   ///< "GET"
    std::string target;                   ///< "/path?query"
    std::string path;                     ///< "/path"
    std::vector<std::string> headerLines; ///< the header lines in arrival order, without CR LF
    std::string body;                     ///< the body bytes (by Content-Length)

    /// The text after "Name:" of the first header line with that name (case-insensitive),
    /// exactly as sent (leading blanks included); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

/// What the server does with a request.
struct ScriptedResponse {
    int status = 200;
    std::string reason; ///< empty: the usual text for the status ("OK", "Not Found", ...)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0}; ///< wait before answering
    bool dropConnection = false;        ///< close the connection without answering
    bool omitContentLength = false;     ///< send no Content-Length; the body ends with the connection
};

/// A real HTTP/1.1 server on 127.0.0.1 with an ephemeral port, run by the test itself.
/// Each connection is served on its own thread and carries one request (the answer says
/// "Connection: close"). Every request is recorded; answers are scripted by path.
/// With Tls::SelfSigned it speaks HTTPS with a certificate for 127.0.0.1 made when the
/// server starts and signed by nobody a client trusts.
class HttpTestServer {
public:
    enum class Tls { Off, SelfSigned };

    explicit HttpTestServer(Tls tls = Tls::Off);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    /// Binds, listens and starts accepting; false (with error()) when that fails.
    bool start();
    /// Stops accepting, cuts open connections (ending any delay) and joins every thread.
    void stop();

    uint16_t port() const { return _port; }
    /// "http://127.0.0.1:PORT" + path (or "https://..." with TLS).
    std::string url(const std::string& path = "/") const;
    const std::string& error() const { return _error; }
    /// The server certificate in PEM form (TLS only).
    const std::string& certificatePem() const { return _certificatePem; }

    /// The answer for requests whose path (the target without its query) is `path`.
    void respond(const std::string& path, ScriptedResponse response);
    /// The answer for paths without their own answer (at first: 200 with an empty body).
    void respondByDefault(ScriptedResponse response);

    /// Requests recorded so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    /// Waits until at least `count` requests were recorded; false on timeout (at first: the
    /// hang limit).
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = hangLimit()) const;
    /// Connections accepted so far (a TLS handshake that fails still counts).
    size_t connectionCount() const;

    /// The usual reason phrase for a status code.
    static std::string reasonPhrase(int status);

private:
    class Stream;
    void acceptLoop();
    void serve(int fd);
    bool readRequest(Stream& stream, RecordedRequest& request);
    void answer(Stream& stream, const ScriptedResponse& response);
    std::shared_ptr<const ScriptedResponse> scriptFor(const std::string& path) const;
    bool setUpTls();
    bool sleepUnlessStopped(std::chrono::milliseconds delay);

    Tls _tls;
    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    uint16_t _port = 0;
    std::string _error;
    std::string _certificatePem;
    void* _sslContext = nullptr;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _stopping = false;
    std::map<std::string, std::shared_ptr<const ScriptedResponse>> _scripts;
    std::shared_ptr<const ScriptedResponse> _defaultScript = std::make_shared<ScriptedResponse>();
    std::vector<RecordedRequest> _requests;
    std::vector<int> _openFds;
    size_t _connections = 0;

    std::thread _acceptThread;
    std::vector<std::thread> _connectionThreads;
};

} // namespace lark::test
