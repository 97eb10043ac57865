/*
 * Runs a loopback HTTP server on one thread that feeds each connection a header and then endless
 * 'a' bytes, one byte per connection on each pass of a poll loop that waits up to 100 ms. start
 * binds a free port and starts serve; stop wakes it with a pipe byte and joins it. _open and
 * _taken are shared with the test thread under _mutex, and _changed is notified on each accept and
 * close.
 */
#include "support/TrickleServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace lark::test {

TrickleServer::~TrickleServer() {
    stop();
}

bool TrickleServer::start() {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0 || ::pipe2(_wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listenFd, 64) != 0) {
        return false;
    }
    socklen_t length = sizeof(address);
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { serve(); });
    return true;
}

void TrickleServer::stop() {
    if (_thread.joinable()) {
        char byte = 0;
        (void)::write(_wakePipe[1], &byte, 1);
        _thread.join();
    }
    for (int fd : {_listenFd, _wakePipe[0], _wakePipe[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    _listenFd = _wakePipe[0] = _wakePipe[1] = -1;
}

std::string TrickleServer::url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + "/";
}

bool TrickleServer::waitForConnections(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(_mutex);
    // _taken counts each accept, closed connections included, so it only grows; false when count
    // is not reached within limit.
    return _changed.wait_for(lock, limit, [&] { return _taken >= count; });
}

size_t TrickleServer::openConnections() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _open.size();
}

void TrickleServer::serve() {
    // Nothing here is destroyed at exit: a server left running while the process leaves
    // goes on until the end.
    static constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    // sizeof counts the terminating zero, which is not sent.
    constexpr size_t kHeadSize = sizeof(kHead) - 1;
    std::vector<size_t> sent; // bytes sent on each open connection
    for (;;) {
        pollfd watched[2] = {{_listenFd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
        ::poll(watched, 2, 100);
        // Any event on the pipe ends the loop, before any accept, so stop is not held up.
        if (watched[1].revents) {
            break;
        }
        if (watched[0].revents & POLLIN) {
            int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(_mutex);
                _open.push_back(fd);
                sent.push_back(0);
                ++_taken;
                _changed.notify_all();
            }
        }
        std::lock_guard<std::mutex> lock(_mutex);
        for (size_t i = 0; i < _open.size() && !_silent;) {
            // Each connection gets the next byte of the head until all kHeadSize are sent, then
            // 'a' from there on.
            const char byte = sent[i] < kHeadSize ? kHead[sent[i]] : 'a';
            if (::send(_open[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                ++sent[i];
                ++i;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                ++i;
            } else {
                ::close(_open[i]);
                // Any other failure, such as the peer gone, closes it; i stays put because erase
                // slides the next entry into slot i.
                _open.erase(_open.begin() + long(i));
                sent.erase(sent.begin() + long(i));
                _changed.notify_all();
            }
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    for (int fd : _open) {
        ::close(fd);
    }
    _open.clear();
}

} // namespace lark::test
