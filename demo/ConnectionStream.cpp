/*
 * Feeds cpp-httplib one request that is already held in memory, while writing the reply straight
 * to the client's socket. read hands out only the request's own bytes and reports 0 once they run
 * out. Every write first waits in waitWritable, bounded both by the per-write timeout and by the
 * reply's overall deadline. The address queries ask the socket itself.
 */
#include "ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace demo {

namespace {

// For a family that is neither IPv4 nor IPv6, ip becomes empty and port keeps the value it had.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text));
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

} // namespace

ConnectionStream::ConnectionStream(int fd, std::string request, int writeTimeoutMs,
                                   std::chrono::steady_clock::time_point replyDeadline)
    : _fd(fd), _request(std::move(request)), _writeTimeoutMs(writeTimeoutMs), _replyDeadline(replyDeadline) {}

// Readable only while request bytes remain; the socket itself is never read here.
bool ConnectionStream::is_readable() const {
    return _read < _request.size();
}

bool ConnectionStream::is_writable() const {
    return waitWritable();
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Only the request's own bytes: what follows belongs to the next request.
    const size_t n = std::min(size, _request.size() - _read);
    std::memcpy(ptr, _request.data() + _read, n);
    _read += n;
    return static_cast<ssize_t>(n);
}

// The wait is the shorter of the time left before the deadline and the write timeout: with 300 ms
// left and a 5000 ms timeout it waits 300 ms. Once the deadline has passed it fails without
// polling.
bool ConnectionStream::waitWritable() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_replyDeadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd entry{_fd, POLLOUT, 0};
    const int waitMs = static_cast<int>(std::min<long long>(left.count(), _writeTimeoutMs));
    int ready;
    // An interrupted poll starts again with the same full wait.
    do {
        ready = poll(&entry, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    // An error, hang-up or invalid flag makes the socket count as not writable even if POLLOUT is
    // also set.
    return ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!waitWritable()) {
        return -1;
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the
        // server.
        n = send(_fd, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // When the socket would block, 0 bytes are reported instead of a failure.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return 0;
    }
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // If the query fails, ip and port keep whatever the caller put in them.
    if (getpeername(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

} // namespace demo
