/*
 * Runs one poll thread over a wake pipe, the listener and every connection whose request is still
 * being read. Received bytes pile up per connection, and examine() splits them into head lines,
 * checking each, until the head and its declared body are in. dispatch() cuts the request out and
 * hands it, with any bytes read beyond it, to the worker pool or the stream pool. serve() answers
 * it on a worker thread; a kept connection goes back through `_resumed` (under its mutex) and a
 * wake byte, and the poll thread takes it in again. `_connections` is touched only on the poll
 * thread; workers share just the atomics and `_resumed`.
 */
#include "RequestFront.h"

#include "ConnectionStream.h"
#include "RequestLog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace demo {

namespace {

using Clock = std::chrono::steady_clock;

// After a refusal the client's bytes are read and dropped for this long (or
// this many), so that closing does not reset the connection before the
// client has read the refusal.
constexpr std::chrono::milliseconds kDrainTime{1000};
// More than this many dropped bytes closes the connection at once in receive(), without waiting
// for kDrainTime.
constexpr size_t kDrainMax = 1024 * 1024;

// Any status not listed falls to the default, so the 503 that dispatch() sends gets "Service
// Unavailable".
const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Service Unavailable";
    }
}

// Strips spaces and tabs at both ends; a blank text gives an empty string. Example: "  5\t" has
// first 2 and last 2, giving substr(2, 1), which is "5".
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A byte of a token (a method, a header's name): a letter, a digit or one of !#$%&'*+-.^_`|~.
bool isTokenByte(char c) {
    // The NUL test is needed because strchr also finds the string's terminating NUL, so '\0' would
    // otherwise pass as a token byte.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// A control byte: 0x00 to 0x1F, and DEL.
bool isControlByte(char c) {
    // The cast makes bytes over 0x7F, which are negative as a signed char, compare as large rather
    // than below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// A control byte that a header's value must not hold (a tab it may).
bool isValueControlByte(char c) {
    return c != '\t' && isControlByte(c);
}

// A byte beyond ASCII, which a request target must not hold raw (it is sent
// percent-encoded).
bool isHighByte(char c) {
    return static_cast<unsigned char>(c) > 0x7F;
}

// The methods the server behind the front (cpp-httplib's router) answers.
// It refuses any other with 400 and keeps the connection; methods are
// case-sensitive, so "get" is none of them.
bool isImplementedMethod(const std::string& method) {
    // std::find compares each const char* with the std::string through operator==, which compares
    // contents.
    static const char* const implemented[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
    return std::find(std::begin(implemented), std::end(implemented), method) != std::end(implemented);
}

// "HTTP/" digit "." digit, in capitals.
bool isHttpVersion(const std::string& text) {
    // "HTTP/1.1" and "HTTP/2.0" pass here; "HTTP/11" (7 bytes) and "http/1.1" fail.
    return text.size() == 8 && text.compare(0, 5, "HTTP/") == 0 && isDigit(text[5]) && text[6] == '.' &&
           isDigit(text[7]);
}

// A Content-Length value: digits only, at most 18 of them.
bool readLength(const std::string& text, size_t& length) {
    // At most 18 digits stays below 10^18, well inside unsigned long long, so stoull cannot throw
    // out_of_range. An empty value is refused, so "Content-Length:" with nothing after it is
    // malformed.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    length = static_cast<size_t>(std::stoull(text));
    return true;
}

// The method and the target of a request line (or of as much as came).
void readRequestLine(const std::string& line, std::string& method, std::string& target) {
    // "GET /a HTTP/1.1" gives space 3, method "GET", second 6 and target substr(4, 2), which is
    // "/a". With no second space the target runs to the end. That case serves cut or malformed
    // lines, whose method and target are wanted for the log.
    const size_t space = line.find(' ');
    method = line.substr(0, space);
    if (space == std::string::npos) {
        target.clear();
        return;
    }
    const size_t second = line.find(' ', space + 1);
    target = line.substr(space + 1, second == std::string::npos ? std::string::npos : second - space - 1);
}

} // namespace

RequestFront::RequestFront(Limits limits, Answer answer, IsStream isStream)
    : _limits(limits), _answer(std::move(answer)), _isStream(std::move(isStream)) {
    int fds[2];
    // Both ends are non-blocking: wake() never blocks on a full pipe, and run()'s draining read
    // stops at EAGAIN. If pipe2 fails, `_wakeRead` stays -1 and listen() fails.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        _wakeRead = fds[0];
        _wakeWrite = fds[1];
    }
}

RequestFront::~RequestFront() {
    for (int fd : {_listener, _wakeRead, _wakeWrite}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int RequestFront::listen(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    socklen_t length = sizeof(address);
    // The steps short-circuit in order, so errno holds the failing step's cause. getsockname reads
    // back the bound address, so port 0 returns the port the kernel chose.
    if (_listener < 0 || _wakeRead < 0 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listener, 128) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "demo city: cannot listen on %s:%d: %s\n", host.c_str(), port,
                     std::strerror(errno));
        return -1;
    }
    return ntohs(address.sin_port);
}

void RequestFront::stop() {
    // The flag is set before the wake byte, so the loop sees it as soon as poll returns.
    _stopping = true;
    wake();
}

void RequestFront::wake() {
    const char byte = 1;
    // A failed write (a full pipe) is ignored: unread bytes are already waking the loop.
    [[maybe_unused]] const ssize_t n = ::write(_wakeWrite, &byte, 1);
}

void RequestFront::run() {
    _workers = std::make_unique<httplib::ThreadPool>(_limits.workers);
    _streams = std::make_unique<httplib::ThreadPool>(_limits.viewersMax);
    std::vector<pollfd> entries;
    while (!_stopping) {
        // Connections handed back by workers are taken first, so they are in this round's poll
        // set.
        takeResumed();
        entries.clear();
        entries.push_back({_wakeRead, POLLIN, 0});
        entries.push_back({_listener, POLLIN, 0});
        // Polling never waits more than a second beyond now, or the nearest connection deadline.
        auto nearest = Clock::now() + std::chrono::seconds(1);
        for (const auto& [fd, connection] : _connections) {
            entries.push_back({fd, POLLIN, 0});
            nearest = std::min(nearest, connection.deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now());
        // The 1 ms added keeps poll from waking just short of a deadline, since duration_cast
        // truncates. Example: 3.4 ms left gives 3, plus 1, so 4 ms. A deadline already past is
        // clamped to 0, giving 1 ms.
        if (poll(entries.data(), entries.size(), static_cast<int>(std::max<long long>(wait.count(), 0) + 1)) <
                0 &&
            errno != EINTR) {
            std::fprintf(stderr, "demo city: poll: %s\n", std::strerror(errno));
            break;
        }
        if (entries[0].revents != 0) {
            char drain[64];
            while (::read(_wakeRead, drain, sizeof(drain)) > 0) {
            }
        }
        if (entries[1].revents != 0) {
            // New connections are not in `entries` yet; they are polled from the next round.
            accept();
        }
        for (size_t i = 2; i < entries.size(); ++i) {
            if (entries[i].revents == 0) {
                continue;
            }
            // Entries hold only the descriptor, so its Connection is looked up again.
            const auto found = _connections.find(entries[i].fd);
            if (found != _connections.end()) {
                receive(found->second);
            }
        }
        const auto now = Clock::now();
        // Late descriptors are gathered first, because refusing or erasing while iterating the map
        // would break the loop.
        std::vector<int> late;
        for (const auto& [fd, connection] : _connections) {
            if (now >= connection.deadline) {
                late.push_back(fd);
            }
        }
        for (int fd : late) {
            Connection& connection = _connections.at(fd);
            // `bytes.size() == start` means nothing but empty lines (or nothing at all) came: an
            // idle connection, such as a kept one, ends quietly rather than with 408.
            if (connection.draining || connection.bytes.size() == connection.start) {
                // Nothing was asked (or the refusal is out): the connection just ends.
                _connections.erase(fd);
                close(fd);
            } else {
                // refuse() switches the connection to draining with a fresh deadline, so the next
                // time it is late it is closed by the branch above.
                refuse(connection, 408,
                       "the request did not come in whole within " +
                           std::to_string(_limits.requestDeadline.count()) + " ms");
            }
        }
    }
    // close() here also brings `_open` down.
    for (const auto& entry : _connections) {
        close(entry.first);
    }
    _connections.clear();
    // The workers end their requests (streams see the server stopping) before they go.
    _workers->shutdown();
    _streams->shutdown();
    // Workers that kept a connection during shutdown put it in `_resumed`; the pools are shut down
    // by now, so these are closed without taking the mutex.
    for (const auto& entry : _resumed) {
        close(entry.first);
    }
    _resumed.clear();
}

void RequestFront::accept() {
    while (true) {
        // Takes every pending connection until accept4 fails, as it does once the non-blocking
        // listener has none left.
        const int fd = accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // Over the limit a connection is closed without a reply. It was never counted, so ::close
        // is used and not close(). `_open` includes connections held by workers, since it drops
        // only when their descriptor is closed.
        if (_open >= _limits.connectionsMax) {
            ::close(fd);
            continue;
        }
        ++_open;
        Connection& connection = _connections[fd];
        connection.fd = fd;
        connection.deadline = Clock::now() + _limits.requestDeadline;
    }
}

void RequestFront::receive(Connection& connection) {
    const int fd = connection.fd;
    char buffer[16 * 1024];
    // One recv per readiness; bytes left in the socket make poll report it again next round.
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // 0 (an orderly close) and any other error both end the connection.
    if (n <= 0) {
        // The client went away.
        _connections.erase(fd);
        close(fd);
        return;
    }
    if (connection.draining) {
        connection.drained += static_cast<size_t>(n);
        if (connection.drained > kDrainMax) {
            _connections.erase(fd);
            close(fd);
        }
        return;
    }
    connection.bytes.append(buffer, static_cast<size_t>(n));
    // On NeedMore the bytes wait for more; on Refused, refuse() has already switched the
    // connection to draining.
    if (examine(connection) == Verdict::Ready) {
        dispatch(connection);
    }
}

// Resumes where the last call stopped: `scanned`, `lines`, `start` and the header facts persist in
// the Connection, so each call looks only at lines not yet seen. The head-wide checks run once the
// blank line has come; then Ready means the declared body is in too.
RequestFront::Verdict RequestFront::examine(Connection& connection) {
    Connection& c = connection;
    while (c.headEnd == 0) {
        const size_t newline = c.bytes.find('\n', c.scanned);
        if (newline == std::string::npos) {
            // A line with no newline yet is bounded as well, so a client cannot grow one without
            // end. For the request line, the first requestLineMax bytes are parsed so the log can
            // name the method and target.
            if (c.lines == 0 && c.bytes.size() - c.start > _limits.requestLineMax) {
                readRequestLine(c.bytes.substr(c.start, _limits.requestLineMax), c.method, c.target);
                refuse(c, 414, "request line over " + std::to_string(_limits.requestLineMax) + " bytes");
                return Verdict::Refused;
            }
            if (c.lines > 0 && c.bytes.size() - c.scanned > _limits.headerLineMax) {
                refuse(c, 431, "header line over " + std::to_string(_limits.headerLineMax) + " bytes");
                return Verdict::Refused;
            }
            if (c.bytes.size() > _limits.headMax) {
                refuse(c, 431, "head over " + std::to_string(_limits.headMax) + " bytes");
                return Verdict::Refused;
            }
            return Verdict::NeedMore;
        }
        // The line without its LF, and below without its CR.
        std::string line = c.bytes.substr(c.scanned, newline - c.scanned);
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) {
            line.pop_back();
        }
        c.scanned = newline + 1;
        // `scanned` counts from the buffer's start, empty lines before the request line included.
        // The request line alone is blamed (414) only when it starts the head and passes headMax
        // by itself.
        if (c.scanned > _limits.headMax) {
            // The empty lines before the request line count as the head's.
            const bool longRequestLine = c.lines == 0 && c.scanned - c.start > _limits.headMax;
            refuse(c, longRequestLine ? 414 : 431,
                   (longRequestLine ? "request line over " : "head over ") + std::to_string(_limits.headMax) +
                       " bytes");
            return Verdict::Refused;
        }
        // Moving `start` past the empty line keeps the idle test in run() and the request cut in
        // dispatch() aligned with the request line.
        if (c.lines == 0 && line.empty()) {
            // An empty line before the request line is let go: a client may
            // have ended the previous request's body with one more CRLF.
            c.start = c.scanned;
            continue;
        }
        if (c.lines == 0) {
            // Parsed before the length check, so even a refused over-long line is logged with its
            // method and target.
            readRequestLine(line, c.method, c.target);
            if (line.size() > _limits.requestLineMax) {
                refuse(c, 414, "request line over " + std::to_string(_limits.requestLineMax) + " bytes");
                return Verdict::Refused;
            }
            c.crlf = crlf;
            if (!crlf) {
                // The server behind the front reads lines ending in CRLF
                // only: it would refuse the request without a word and keep
                // the connection waiting.
                refuse(c, 400, "lines ending in LF alone");
                return Verdict::Refused;
            }
        }
        // Bytes that two readers of the head may take differently: a NUL
        // (where a C string ends), a CR that ends no line, lines ending in LF
        // alone among lines ending in CRLF.
        const char* damage = line.find('\0') != std::string::npos   ? "a NUL byte in the head"
                             : line.find('\r') != std::string::npos ? "a CR that ends no line"
                             : crlf != c.crlf ? "lines ending in LF alone and in CRLF in one head"
                                              : nullptr;
        if (damage) {
            refuse(c, 400, damage);
            return Verdict::Refused;
        }
        if (c.lines == 0) {
            // Exactly two spaces: "GET /a b HTTP/1.1" has three and is refused, as is a double
            // space, which leaves the target empty.
            if (std::count(line.begin(), line.end(), ' ') != 2 || c.method.empty() || c.target.empty()) {
                refuse(c, 400, "malformed request line");
                return Verdict::Refused;
            }
            if (!std::all_of(c.method.begin(), c.method.end(), isTokenByte)) {
                refuse(c, 400, "a method that is not a token");
                return Verdict::Refused;
            }
            if (std::any_of(c.target.begin(), c.target.end(), isControlByte)) {
                refuse(c, 400, "a control byte in the request target");
                return Verdict::Refused;
            }
            if (std::any_of(c.target.begin(), c.target.end(), isHighByte)) {
                refuse(c, 400, "a byte over 0x7F in the request target");
                return Verdict::Refused;
            }
            // The version is what follows the last space; with exactly two spaces that is the
            // third field.
            const std::string version = line.substr(line.rfind(' ') + 1);
            if (!isHttpVersion(version)) {
                refuse(c, 400, "malformed HTTP version");
                return Verdict::Refused;
            }
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                refuse(c, 400, version + " is not served");
                return Verdict::Refused;
            }
            if (!isImplementedMethod(c.method)) {
                // Checked after the version, so a malformed line gets 400 before an unknown method
                // gets 501.
                refuse(c, 501, "a method that is not implemented");
                return Verdict::Refused;
            }
            c.hostRequired = version == "HTTP/1.1";
        } else if (line.empty()) {
            // `headEnd` is an offset into `bytes` just past the blank line, leading empty lines
            // included; dispatch() relies on that when it cuts from `start`.
            c.headEnd = c.scanned;
            break;
        } else {
            if (line.size() > _limits.headerLineMax) {
                refuse(c, 431, "header line over " + std::to_string(_limits.headerLineMax) + " bytes");
                return Verdict::Refused;
            }
            // `lines` counts the request line too, so header n sees `lines == n`. With 100
            // allowed, the 101st header line is refused.
            if (c.lines > _limits.headerCountMax) {
                refuse(c, 431, "more than " + std::to_string(_limits.headerCountMax) + " header lines");
                return Verdict::Refused;
            }
            // HTTP/1.1 forbids folding a field onto continuation lines and
            // white space between a field's name and its colon: either would
            // let two readers of the head see different fields.
            if (line[0] == ' ' || line[0] == '\t') {
                refuse(c, 400, "obsolete line folding");
                return Verdict::Refused;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                refuse(c, 400, "malformed header line");
                return Verdict::Refused;
            }
            const std::string name = line.substr(0, colon);
            // `name` is not empty here, since colon 0 was refused, so back() is safe.
            if (name.back() == ' ' || name.back() == '\t') {
                refuse(c, 400, "white space before a header's colon");
                return Verdict::Refused;
            }
            if (!std::all_of(name.begin(), name.end(), isTokenByte)) {
                refuse(c, 400, "a header name that is not a token");
                return Verdict::Refused;
            }
            // The value is trimmed first, so only tabs inside it pass the control check.
            const std::string value = trimmed(line.substr(colon + 1));
            if (std::any_of(value.begin(), value.end(), isValueControlByte)) {
                refuse(c, 400, "a control byte in a header value");
                return Verdict::Refused;
            }
            if (strcasecmp(name.c_str(), "Content-Length") == 0) {
                size_t length = 0;
                // Repeated with the same value is one length; with another, none.
                c.lengthBad =
                    c.lengthBad || !readLength(value, length) || (c.lengthSeen && length != c.bodyLength);
                c.lengthSeen = true;
                c.bodyLength = length;
            } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
                // Any Transfer-Encoding value counts here, whatever it names.
                c.chunked = true;
            } else if (strcasecmp(name.c_str(), "Host") == 0) {
                ++c.hosts;
            }
        }
        ++c.lines;
    }
    if (c.lengthBad) {
        refuse(c, 400, "malformed Content-Length");
        return Verdict::Refused;
    }
    if (c.chunked) {
        // No endpoint takes a body: one of unknown length is not waited for.
        refuse(c, 411, "a body without Content-Length");
        return Verdict::Refused;
    }
    if (c.bodyLength > _limits.bodyMax) {
        refuse(c, 413,
               "body of " + std::to_string(c.bodyLength) + " bytes over " + std::to_string(_limits.bodyMax));
        return Verdict::Refused;
    }
    // HTTP/1.1 names its host once; HTTP/1.0 need not, but never twice.
    if (c.hosts > 1 || (c.hostRequired && c.hosts == 0)) {
        refuse(c, 400, c.hosts > 1 ? "more than one Host header" : "no Host header");
        return Verdict::Refused;
    }
    // Example: headEnd 100, bodyLength 10 and 105 bytes in gives NeedMore; 110 or more gives
    // Ready, and any surplus is the next request.
    return c.bytes.size() >= c.headEnd + c.bodyLength ? Verdict::Ready : Verdict::NeedMore;
}

void RequestFront::refuse(Connection& connection, int status, const std::string& reason) {
    // The query is cut off, so query strings never reach the log.
    const std::string path = connection.target.substr(0, connection.target.find('?'));
    RequestLog::write("refused " + std::to_string(status) + " " +
                      RequestLog::printable(connection.method, 16) + " " + RequestLog::printable(path) +
                      ": " + reason);
    // For 408 the body is "Request Timeout\n", so Content-Length is 16.
    const std::string body = std::string(reasonPhrase(status)) + "\n";
    const std::string reply =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    // A few bytes on a fresh socket: they fit its buffer, or the client is gone.
    [[maybe_unused]] const ssize_t sent = send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Closing the write side sends the end of the reply while reading goes on, so the client's
    // late bytes are drained, not answered with a reset.
    shutdown(connection.fd, SHUT_WR);
    connection.bytes.clear();
    // Frees the buffer, up to headMax bytes, for the time the connection drains.
    connection.bytes.shrink_to_fit();
    connection.draining = true;
    connection.deadline = Clock::now() + kDrainTime;
}

void RequestFront::dispatch(Connection& connection) {
    const std::string path = connection.target.substr(0, connection.target.find('?'));
    // A refusal leaves the connection in `_connections`, draining; only an accepted request is
    // taken out below.
    const bool stream = _isStream(connection.method, path);
    if (stream && _viewers >= _limits.viewersMax) {
        refuse(connection, 503, std::to_string(_limits.viewersMax) + " streams are being watched");
        return;
    }
    const int fd = connection.fd;
    // `rest` holds pipelined bytes already read past this request; they start the next one if the
    // connection is kept.
    const size_t length = connection.headEnd + connection.bodyLength;
    std::string request = connection.bytes.substr(connection.start, length - connection.start);
    std::string rest = connection.bytes.substr(length);
    // Erased before enqueueing: from here the worker alone uses the descriptor, and the poll
    // thread no longer watches it.
    _connections.erase(fd);
    if (stream) {
        // Counted on the poll thread before enqueueing, so the next dispatch() already sees this
        // viewer; serve() undoes it.
        ++_viewers;
    }
    (stream ? _streams : _workers)
        ->enqueue([this, fd, request = std::move(request), rest = std::move(rest), stream]() mutable {
            serve(fd, std::move(request), std::move(rest), stream);
        });
}

void RequestFront::serve(int fd, std::string request, std::string rest, bool stream) {
    bool closed = false;
    bool goesOn;
    {
        // Only non-stream replies have a deadline; a stream runs until it ends or the client goes.
        const auto deadline = stream ? Clock::time_point::max() : Clock::now() + _limits.replyDeadline;
        ConnectionStream connection(fd, std::move(request), _limits.writeTimeoutMs, deadline);
        // The inner block ends the ConnectionStream's lifetime before the descriptor is closed or
        // handed back.
        goesOn = _answer(connection, closed) && !closed;
    }
    if (stream) {
        --_viewers;
    }
    // While stopping, a kept connection is closed here rather than queued for a loop that may be
    // gone.
    if (!goesOn || _stopping) {
        close(fd);
        return;
    }
    // The connection is kept: the front waits for its next request.
    {
        std::lock_guard<std::mutex> lock(_resumedMutex);
        _resumed.emplace_back(fd, std::move(rest));
    }
    // The wake byte makes poll return, so takeResumed() takes the descriptor back without waiting
    // out a timeout.
    wake();
}

void RequestFront::takeResumed() {
    std::vector<std::pair<int, std::string>> resumed;
    {
        std::lock_guard<std::mutex> lock(_resumedMutex);
        // Swapped out under the lock, so examine() and dispatch() run without holding it.
        resumed.swap(_resumed);
    }
    for (auto& [fd, rest] : resumed) {
        // operator[] makes a fresh Connection, so its parse state starts at zero for the next
        // request.
        Connection& connection = _connections[fd];
        connection.fd = fd;
        connection.bytes = std::move(rest);
        // The next request's time runs from the end of the previous reply, not from the
        // connection's opening.
        connection.deadline = Clock::now() + _limits.requestDeadline;
        // A request sent ahead may be in whole already.
        if (!connection.bytes.empty() && examine(connection) == Verdict::Ready) {
            dispatch(connection);
        }
    }
}

// Every descriptor counted by accept() must end here so `_open` stays right; it is called from
// both the poll thread and workers, hence the atomic.
void RequestFront::close(int fd) {
    ::close(fd);
    --_open;
}

} // namespace demo
