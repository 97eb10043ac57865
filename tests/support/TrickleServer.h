#pragma once

#include "support/HangLimit.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark::test {

/// A server on 127.0.0.1 (ephemeral port) that takes every connection and answers it with
/// a body that never ends (no length, no end): after the head, a byte every 100 ms for as
/// long as the server runs. A transfer to it never ends by itself: it neither finishes nor
/// falls idle long enough to time out. Only the client giving up ends it. A silent server
/// takes the connections and never sends anything: a TLS handshake with it never ends.
class TrickleServer {
public:
    explicit TrickleServer(bool silent = false) : _silent(silent) {}
    ~TrickleServer();
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    /// Binds, listens and starts serving; false when that fails.
    bool start();
    /// Closes every connection and the listener and joins the server's thread.
    void stop();

    uint16_t port() const { return _port; }
    /// "http://127.0.0.1:PORT/", or "https://..."
    std::string url(const char* scheme = "http") const;
    /// Waits until at least `count` connections were taken; false when the wait was cut
    /// by the hang limit.
    bool waitForConnections(size_t count, std::chrono::milliseconds limit = hangLimit()) const;
    /// Connections open now: a client that gave up has closed its end.
    size_t openConnections() const;

private:
    void serve();

    bool _silent = false;
    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    uint16_t _port = 0;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    size_t _taken = 0;
    std::vector<int> _open;
    std::thread _thread;
};

} // namespace lark::test
