// The demo city's live streams, played by libVLC itself: the check that a
// camera's address from the camera list (with the definition suffix the
// video screen adds) gives real video frames.
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "net/XHttp.h"
#include "net/XHttpMsgDelegate.h"

#include "support/DirectorHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using vallorin::test::DemoCityProcess;
using vallorin::test::endHttpClient;
using vallorin::test::runFramesUntil;
using vallorin::test::sharedDemoCity;

constexpr unsigned kWidth = 160;
constexpr unsigned kHeight = 90;

// Decoded frames land here through libVLC's video callbacks.
struct FrameSink {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight * 4);
    std::atomic<int> frames{0};
    std::atomic<int> colourful{0};

    static void* lock(void* opaque, void** planes) {
        planes[0] = static_cast<FrameSink*>(opaque)->pixels.data();
        return nullptr;
    }
    static void display(void* opaque, void*) {
        auto* sink = static_cast<FrameSink*>(opaque);
        ++sink->frames;
        // The test pattern has saturated colour bars: a grey or black frame is no picture.
        int spread = 0;
        for (size_t i = 0; i < sink->pixels.size(); i += 4 * 37) {
            const int r = sink->pixels[i + 2], g = sink->pixels[i + 1], b = sink->pixels[i];
            spread = std::max(spread, std::max({r, g, b}) - std::min({r, g, b}));
        }
        if (spread > 100) {
            ++sink->colourful;
        }
    }
};

// Sends one raw request to the demo city and returns the reply's head (up to
// the blank line), or what came before the connection ended.
std::string replyHead(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return "";
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string head;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return head.substr(0, head.find("\r\n\r\n"));
}

class CameraList : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string&) override { reply = text; }
    std::string reply;
};

TEST(DemoCityStream, ACameraStreamFromTheCameraListPlaysInLibVLC) {
    const DemoCityProcess& city = sharedDemoCity();
    ASSERT_TRUE(city.running());

    // The first camera's stream address, as the camera list gives it.
    std::string address;
    {
        lark::test::DirectorHarness harness;
        harness.installView();
        std::string reply;
        {
            CameraList list;
            list.addMsgCallBackListener(XHttp::getInstance()->requestCameraList(""), false);
            runFramesUntil(harness, [&] { return !list.reply.empty(); });
            reply = list.reply;
        }
        endHttpClient(harness);
        const std::string key = "\"dpath\":\"";
        const size_t start = reply.find(key);
        ASSERT_NE(start, std::string::npos) << reply;
        const size_t end = reply.find('"', start + key.size());
        ASSERT_NE(end, std::string::npos) << reply;
        address = reply.substr(start + key.size(), end - start - key.size()) + "&subtype=1";
    }
    ASSERT_EQ(address.rfind(city.url("/live/"), 0), 0u) << address;

    // One libVLC for the process, as a player would keep it: its plug-ins stay
    // loaded, so what they keep until exit is still theirs, not a leak.
    static const char* const args[] = {"--no-audio", "--no-xlib", "--quiet", "--network-caching=300"};
    static libvlc_instance_t* const vlc = libvlc_new(sizeof(args) / sizeof(args[0]), args);
    ASSERT_NE(vlc, nullptr) << (libvlc_errmsg() ? libvlc_errmsg() : "");
    libvlc_media_t* media = libvlc_media_new_location(vlc, address.c_str());
    ASSERT_NE(media, nullptr);
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    FrameSink sink;
    libvlc_video_set_callbacks(player, FrameSink::lock, nullptr, FrameSink::display, &sink);
    libvlc_video_set_format(player, "RV32", kWidth, kHeight, kWidth * 4);
    ASSERT_EQ(libvlc_media_player_play(player), 0);

    const auto deadline = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (sink.colourful < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);

    EXPECT_GE(sink.colourful.load(), 10) << sink.frames.load() << " frames decoded";

    // The server saw the request with its whole query.
    const std::vector<std::string> requests = city.requestsFor("/live/1.ts");
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("query=camera=1&subtype=1 "), std::string::npos) << requests[0];
}

// libVLC opens an http stream with "Range: bytes=0-" and refuses a partial
// reply that names no range; a live stream answers such a request in full.
TEST(DemoCityStream, ALiveStreamOpenedWithAByteRangeIsAnsweredInFull) {
    const DemoCityProcess& city = sharedDemoCity();
    ASSERT_TRUE(city.running());
    const std::string head = replyHead(city.port(), "GET /live/2.ts?camera=2&subtype=1 HTTP/1.1\r\n"
                                                    "Host: 127.0.0.1\r\n"
                                                    "Range: bytes=0-\r\n"
                                                    "Connection: close\r\n\r\n");
    ASSERT_EQ(head.rfind("HTTP/1.1 ", 0), 0u) << head;
    const bool partial = head.rfind("HTTP/1.1 206", 0) == 0;
    EXPECT_TRUE(head.rfind("HTTP/1.1 200", 0) == 0 || partial) << head;
    if (partial) {
        EXPECT_NE(head.find("Content-Range: "), std::string::npos) << head;
    }
    EXPECT_NE(head.find("Content-Type: video/mp2t"), std::string::npos) << head;
}

// A live stream's body, de-chunked, as one viewer reads it.
class StreamViewer {
public:
    StreamViewer(int port, const std::string& path) {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        if (_fd < 0) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            send(_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            close(_fd);
            _fd = -1;
        }
    }
    ~StreamViewer() {
        if (_fd >= 0) {
            close(_fd);
        }
    }
    StreamViewer(const StreamViewer&) = delete;
    StreamViewer& operator=(const StreamViewer&) = delete;

    /// Reads on until the body holds at least `count` bytes; false when the
    /// connection ends or stalls first.
    bool readBody(size_t count) {
        while (body.size() < count) {
            if (!decode()) {
                char buffer[16 * 1024];
                const ssize_t n = _fd < 0 ? -1 : recv(_fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    return false;
                }
                _raw.append(buffer, static_cast<size_t>(n));
            }
        }
        return true;
    }

    std::string body;

private:
    // Moves what is complete from the raw bytes to the body; false when more is needed.
    bool decode() {
        if (!_headDone) {
            const size_t end = _raw.find("\r\n\r\n");
            if (end == std::string::npos) {
                return false;
            }
            _raw.erase(0, end + 4);
            _headDone = true;
        }
        const size_t line = _raw.find("\r\n");
        if (line == std::string::npos) {
            return false;
        }
        const size_t size = std::stoul(_raw.substr(0, line), nullptr, 16);
        if (_raw.size() < line + 2 + size + 2) {
            return false;
        }
        body.append(_raw, line + 2, size);
        _raw.erase(0, line + 2 + size + 2);
        return true;
    }

    int _fd = -1;
    std::string _raw;
    bool _headDone = false;
};

// The transport stream's packets as the test reads them.
struct Packet {
    unsigned id = 0;
    bool tableStart = false; // a program association table starts here
    bool videoStart = false; // a video PES packet starts here
    bool keyFrame = false;   // ... whose picture opens with a sequence header
};

std::vector<Packet> packetsOf(const std::string& body) {
    std::vector<Packet> packets;
    for (size_t at = 0; at + 188 <= body.size(); at += 188) {
        const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
        Packet packet;
        packet.id = ((p[1] & 0x1fu) << 8) | p[2];
        const bool unitStart = p[0] == 0x47 && (p[1] & 0x40) != 0;
        const unsigned adaptation = (p[3] >> 4) & 3;
        const size_t payload = adaptation == 3 ? 5u + p[4] : 4u;
        if (unitStart && (adaptation & 1) != 0 && payload + 9 < 188) {
            const unsigned char* pes = p + payload;
            packet.tableStart = packet.id == 0;
            packet.videoStart = pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] & 0xf0) == 0xe0;
            const size_t data = payload + 9 + pes[8];
            packet.keyFrame = packet.videoStart && data + 4 <= 188 && p[data] == 0 && p[data + 1] == 0 &&
                              p[data + 2] == 1 && p[data + 3] == 0xb3;
        }
        packets.push_back(packet);
    }
    return packets;
}

// A viewer who joins a stream that others watch already starts at its newest
// key frame, program tables first, so the player's first picture is decoded
// as its first data arrives; joined in the middle of a group of pictures,
// libVLC's start waited on a decoder that had nothing yet and logged "buffer
// deadlock prevented".
TEST(DemoCityStream, AViewerWhoJoinsARunningStreamStartsAtAKeyFrame) {
    const DemoCityProcess& city = sharedDemoCity();
    ASSERT_TRUE(city.running());
    const std::string path = "/live/9.ts?camera=9&subtype=1";
    StreamViewer first(city.port(), path);
    // The stream runs on into its third group of pictures.
    size_t keyFrames = 0;
    while (keyFrames < 3) {
        ASSERT_TRUE(first.readBody(first.body.size() + 188)) << "the first viewer's stream ended";
        const std::vector<Packet> packets = packetsOf(first.body);
        keyFrames = static_cast<size_t>(
            std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.keyFrame; }));
    }
    ASSERT_TRUE(first.readBody(first.body.size() + 20 * 188)); // and a little into it

    for (int viewer = 0; viewer < 3; ++viewer) {
        SCOPED_TRACE("joining viewer " + std::to_string(viewer));
        StreamViewer joining(city.port(), path);
        ASSERT_TRUE(joining.readBody(64 * 188));
        const std::vector<Packet> packets = packetsOf(joining.body);
        EXPECT_TRUE(packets[0].tableStart) << "the first packet's id is " << packets[0].id;
        const auto video =
            std::find_if(packets.begin(), packets.end(), [](const Packet& p) { return p.videoStart; });
        ASSERT_NE(video, packets.end());
        EXPECT_TRUE(video->keyFrame) << "the first picture is no key frame";
        ASSERT_TRUE(first.readBody(first.body.size() + 10 * 188)); // the stream goes on
    }
}

} // namespace
