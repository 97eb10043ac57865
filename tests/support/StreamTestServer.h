#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark::test {

/// A small MPEG-TS test pattern made with ffmpeg (once per process, in a
/// temporary folder): 640 × 420 at 25 frames a second, the quadrants red
/// (top left), green (top right), white (bottom left) and blue (bottom
/// right), with a small black square moving along the middle so that every
/// picture differs. Empty when ffmpeg cannot make it.
const std::string& testPatternStream();

/// A short MPEG-TS video (made with ffmpeg, each call) of `width` × `height`
/// stored pixels whose own shape is `pixelWide` : `pixelHigh` (1 : 1 for
/// square pixels), left half red and right half blue; empty when ffmpeg
/// cannot make it.
std::string shapedVideo(int width, int height, int pixelWide, int pixelHigh);

/// An HTTP server on 127.0.0.1 that serves the test pattern as an endless
/// stream at "/live.ts" (whatever the query) and misbehaves on purpose at
/// other paths: "/missing.ts" answers 404, "/drop.ts" sends a little of the
/// stream and closes the connection, "/stall.ts" sends a little of it and
/// then nothing more.
class StreamTestServer {
public:
    StreamTestServer();
    ~StreamTestServer();
    StreamTestServer(const StreamTestServer&) = delete;
    StreamTestServer& operator=(const StreamTestServer&) = delete;

    /// False when the pattern cannot be made or the port cannot be bound.
    bool start();
    void stop();
    std::string url(const std::string& path) const;

    /// Connections accepted so far, and those still open.
    int connectionsAccepted() const { return _accepted.load(); }
    int connectionsOpen() const { return _open.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    std::string _stream;
    int _listenFd = -1;
    uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _accepted{0};
    std::atomic<int> _open{0};
    std::thread _acceptThread;
    std::mutex _mutex;
    std::vector<std::thread> _connections;
    std::vector<int> _fds;
};

} // namespace lark::test
