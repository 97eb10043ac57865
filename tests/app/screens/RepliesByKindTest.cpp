// Replies of every kind at every address the application asks for, given to
// the launched application by a demo city whose advertising links point the
// pictures at the camera server's and the weather service's own addresses: a
// picture node and a screen waiting at one address each take the reply of
// their own kind, and the program goes on. Run in a child, with the
// settings pointed at that city: a reply read as the other kind may end it.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "net/XHttp.h"
#include "screens/XVideoLayer.h"
#include "toolkit/XDrawNode.h"

#include "scene/Label.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vallorin::test::DemoCityProcess;
using vallorin::test::LaunchedSession;

// The forced city's address, handed to the child.
constexpr const char* kCity = "VALLORIN_REPLY_KINDS_CITY";

TEST(RepliesByKindChild, Run) {
    const char* city = std::getenv(kCity);
    if (!city) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    // The launch starts the shared demo city and points the settings at it;
    // they are read once, later: pointed at the forced city now.
    vallorin::test::sharedDemoCity();
    setenv("VALLORIN_CAMERA_SERVER", city, 1);
    setenv("VALLORIN_WEATHER_SERVER", city, 1);

    LaunchedSession session;
    ASSERT_TRUE(session.toMainScreen());
    XVideoLayer* video = session.toVideoScreen();
    ASSERT_NE(video, nullptr);
    // Until the weather has come and each picture's reply has been taken.
    ASSERT_TRUE(session.app.refreshUntil([&] {
        return video->getTemperatureLabel()->getString() != "6℃~10℃" && video->getAdPicture(1)->isLoaded() &&
               video->getAdPicture(2)->isLoaded() && video->getAdPicture(3)->isLoaded();
    }));
    std::printf("weather: %s %s\n", video->getTemperatureLabel()->getString().c_str(),
                video->getWeatherLabel()->getString().c_str());
    std::printf("advertisements: %zu\n", video->getAdvertisements().size());
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(RepliesByKind, PicturesAtTheServersOwnAddressesLeaveEachReplyToItsListener) {
    lark::test::TempFolder bodies;
    const std::string links = bodies / "links.json";
    // The city reads the file again for each request: it is written once its address is known.
    std::ofstream(links) << "{}";
    // The weather comes late, after the pictures at its address are asked for.
    DemoCityProcess city({"--force", "/Index/Link.html:body=" + links, "--force",
                          "/apistore/weatherservice/weather:delay=3000"});
    ASSERT_TRUE(city.running());
    const std::string pictures[] = {
        city.url(XHttp::kCameraListPath),
        city.url(XHttp::kLinkListPath),
        city.url(XHttp::kWeatherPath) + "?citypinyin=qinghe",
    };
    std::string json = "{\"rel\":[";
    for (int i = 0; i < 3; ++i) {
        json += std::string(i ? "," : "") + "{\"fld_name\":\"广告" + std::to_string(i + 1) +
                "\",\"fld_url\":\"" + city.url("/ad/" + std::to_string(i + 1) + ".html") +
                "\",\"fld_image\":\"" + pictures[i] + "\"}";
    }
    std::ofstream(links, std::ios::trunc) << json << "]}";

    const vallorin::test::ChildResult child = vallorin::test::runChildTest(
        "RepliesByKindChild.Run",
        {{kCity, city.url()}, {"LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet"}});
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.status, 0) << child.output;
    // The screen took its weather reply, not a picture's.
    EXPECT_EQ(vallorin::test::linesWith(child.output, "weather: "),
              std::vector<std::string>{"weather: 5℃~12℃ 小雨"})
        << child.output;
    EXPECT_EQ(vallorin::test::linesWith(child.output, "advertisements: "),
              std::vector<std::string>{"advertisements: 3"})
        << child.output;
    // Each picture node took its own download (the server's JSON, which is no
    // picture), not the screen's replies.
    for (const std::string& picture : pictures) {
        EXPECT_EQ(vallorin::test::linesWith(child.output, "toast: load image " + picture + " faild").size(),
                  1u)
            << picture << "\n"
            << child.output;
    }
    EXPECT_EQ(city.requestsFor(XHttp::kWeatherPath).size(), 2u) << "the screen's weather and one picture";
}

} // namespace
