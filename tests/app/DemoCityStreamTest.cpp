// The demo city's live streams, played by libVLC itself: the check that a
// camera's address from the camera list (with the definition suffix the
// video screen adds) gives real video frames.
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "XHttp.h"
#include "XHttpMsgDelegate.h"

#include "support/DirectorHarness.h"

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

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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

} // namespace
