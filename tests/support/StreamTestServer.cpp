/*
 * Makes MPEG-TS videos by running ffmpeg, and serves the cached test pattern over HTTP with one
 * accept thread plus one thread per connection. start() binds a free loopback port and launches
 * acceptLoop; each connection's serve reads the request head, chooses a behaviour from the path
 * and paces the bytes. stop() sets _stopping, which every loop checks, and shuts down each socket
 * in _fds, guarded by _mutex, to end blocked sends and receives before it joins the threads.
 */
#include "support/StreamTestServer.h"

#include "support/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace lark::test {

namespace {

// Runs ffmpeg with the arguments after its own name; whether it made its file.
bool runFfmpeg(const std::vector<std::string>& arguments) {
    // argv points into words, so words must outlive the spawn; data() gives the writable char*
    // that posix_spawnp takes.
    std::vector<char*> argv;
    std::vector<std::string> words = {"ffmpeg"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string makePattern() {
    static TempFolder folder;
    const std::string out = folder / "pattern.ts";
    // Eight seconds of 640x420 at 25 fps: a blue ground with three boxes filled over it, and a
    // 16x16 black square at y = 202 moving 400 pixels a second and wrapping every 624 pixels (640
    // - 16); a group of pictures every 12 frames.
    if (!runFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=blue:s=640x420:r=25:d=8,"
                    "drawbox=x=0:y=0:w=320:h=210:color=red:t=fill,"
                    "drawbox=x=320:y=0:w=320:h=210:color=lime:t=fill,"
                    "drawbox=x=0:y=210:w=320:h=210:color=white:t=fill[bg];"
                    "color=c=black:s=16x16:r=25[square];"
                    "[bg][square]overlay=x='mod(t*400,624)':y=202:shortest=1",
                    "-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-pix_fmt", "yuv420p", "-f", "mpegts",
                    out})) {
        return {};
    }
    return readFile(out);
}

bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL makes a send to a gone peer fail instead of raising SIGPIPE; partial sends
        // are carried on by the loop.
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

const std::string& testPatternStream() {
    // Made on first use, once for the process by the static rule; later calls answer the same
    // bytes, empty if ffmpeg failed.
    static const std::string stream = makePattern();
    return stream;
}

std::string shapedVideo(int width, int height, int pixelWide, int pixelHigh) {
    TempFolder folder;
    const std::string out = folder / "shaped.ts";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string half = std::to_string(width / 2);
    if (!runFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=blue:s=" + size + ":r=25:d=4,drawbox=x=0:y=0:w=" + half + ":h=" +
                        std::to_string(height) + ":color=red:t=fill,setsar=" + std::to_string(pixelWide) +
                        "/" + std::to_string(pixelHigh),
                    "-c:v", "mpeg2video", "-q:v", "2", "-pix_fmt", "yuv420p", "-f", "mpegts", out})) {
        return {};
    }
    return readFile(out);
}

StreamTestServer::StreamTestServer() = default;

StreamTestServer::~StreamTestServer() {
    stop();
}

bool StreamTestServer::start() {
    _stream = testPatternStream();
    if (_stream.empty()) {
        return false;
    }
    _listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_listenFd < 0) {
        return false;
    }
    int yes = 1;
    setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listenFd, 16) != 0) {
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    socklen_t length = sizeof(address);
    getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void StreamTestServer::stop() {
    // exchange makes a second call, such as the destructor's after an explicit stop, return at
    // once.
    if (_stopping.exchange(true)) {
        return;
    }
    // Shutting the listener down wakes its poll and accept; the loop also sees _stopping within
    // its 100 ms poll.
    if (_listenFd >= 0) {
        ::shutdown(_listenFd, SHUT_RDWR);
    }
    // The accept thread is joined first, so nothing is added to _fds or _connections while they
    // are walked.
    if (_acceptThread.joinable()) {
        _acceptThread.join();
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Shutdown rather than close: each serving thread closes its own descriptor in finish, and
        // shutdown only ends its blocked calls.
        for (int fd : _fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (std::thread& connection : _connections) {
        connection.join();
    }
    if (_listenFd >= 0) {
        ::close(_listenFd);
        _listenFd = -1;
    }
}

std::string StreamTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void StreamTestServer::acceptLoop() {
    while (!_stopping) {
        pollfd waiting{_listenFd, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        const int fd = ::accept(_listenFd, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        ++_accepted;
        ++_open;
        std::lock_guard<std::mutex> lock(_mutex);
        _fds.push_back(fd);
        _connections.emplace_back([this, fd] { serve(fd); });
    }
}

void StreamTestServer::serve(int fd) {
    // The request head.
    std::string request;
    char buffer[2048];
    // Reads until the blank line ending the head, the peer closing, or 64 KiB.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            break;
        }
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t space = request.find(' ');
    const size_t end = request.find(' ', space + 1);
    // The path is the text between the first two spaces: "GET /live.ts?x=1 HTTP/1.1" gives
    // "/live.ts?x=1", then "/live.ts" once the query is cut.
    std::string path = space == std::string::npos || end == std::string::npos
                           ? ""
                           : request.substr(space + 1, end - space - 1);
    path = path.substr(0, path.find('?'));

    // fd leaves _fds before it is closed, so stop never shuts down a number the system may have
    // handed out again.
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (auto it = _fds.begin(); it != _fds.end(); ++it) {
                if (*it == fd) {
                    _fds.erase(it);
                    break;
                }
            }
        }
        ::close(fd);
        --_open;
    };

    if (path != "/live.ts" && path != "/drop.ts" && path != "/stall.ts") {
        const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, answer.data(), answer.size());
        finish();
        return;
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
    bool open = sendAll(fd, head.data(), head.size());
    // Sent in chunks at about the stream's own pace, after a head start.
    const size_t chunk = 188 * 64;
    // 188 bytes is one MPEG-TS packet, so a chunk is 64 packets, 12032 bytes; partial is all that
    // drop and stall send.
    const size_t partial = 376; // two packets: less than a picture
    size_t offset = 0;
    size_t total = 0;
    const auto started = std::chrono::steady_clock::now();
    const double bytesPerSecond = static_cast<double>(_stream.size()) / 8.0;
    while (open && !_stopping) {
        if (path != "/live.ts" && total >= partial) {
            // Stall reads and drops what the client sends until it closes or the server stops,
            // keeping the socket open meanwhile.
            if (path == "/stall.ts") {
                // Keep the connection, send nothing.
                while (!_stopping) {
                    pollfd watch{fd, POLLIN, 0};
                    if (::poll(&watch, 1, 50) > 0) {
                        if (::recv(fd, buffer, sizeof(buffer), 0) <= 0) {
                            break;
                        }
                    }
                }
            }
            break;
        }
        size_t length = std::min(chunk, _stream.size() - offset);
        if (path != "/live.ts") {
            // For drop and stall, at most partial - total, so the first pass sends all 376 bytes
            // and the next pass leaves the loop.
            length = std::min(length, partial - total);
        }
        open = sendAll(fd, _stream.data() + offset, length);
        offset = (offset + length) % _stream.size();
        total += length;
        // Bytes fall due one second behind the real pace: with a 100,000-byte pattern, 12,500
        // bytes a second, 25,000 sent bytes are due at 1 s, and the first 12,500 go at once.
        const double due = static_cast<double>(total) / bytesPerSecond - 1.0; // one second ahead
        const auto dueAt = started + std::chrono::microseconds(static_cast<int64_t>(due * 1e6));
        while (open && !_stopping && std::chrono::steady_clock::now() < dueAt) {
            pollfd watch{fd, POLLIN, 0};
            if (::poll(&watch, 1, 10) > 0) {
                // The client closed (or sent something we do not read).
                if (::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) == 0) {
                    open = false;
                }
            }
        }
    }
    finish();
}

} // namespace lark::test
