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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <regex>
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
        std::smatch match;
        ASSERT_TRUE(std::regex_search(reply, match, std::regex("\"dpath\":\"([^\"]+)\"")));
        address = match[1].str() + "&subtype=1";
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

} // namespace
