// The demo city serves what the application reads, member by member.
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "net/XHttp.h"
#include "net/XHttpMsgDelegate.h"
#include "net/XReadJson.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "rendering/Image.h"
#include "support/DirectorHarness.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

using vallorin::test::DemoCityProcess;
using vallorin::test::endHttpClient;
using vallorin::test::runFramesUntil;
using vallorin::test::sharedDemoCity;

class Replies : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string& tag) override { byTag[tag] = text; }
    std::map<std::string, std::string> byTag;
};

// Fetches the three replies and every advertising picture and page through the application's own front.
class DemoCityTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        harness.installView();
    }
    void TearDown() override { endHttpClient(harness); }

    std::string get(const std::string& url) {
        Replies replies;
        replies.addMsgCallBackListener(XHttp::getInstance()->sendGet(url, "get"), false);
        EXPECT_TRUE(runFramesUntil(harness, [&] { return replies.byTag.count("get") > 0; }));
        return replies.byTag["get"];
    }

    lark::test::DirectorHarness harness;
};

TEST_F(DemoCityTest, TheCameraListIsADozenChineseCamerasInFewRegionsAroundOneCentre) {
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(get(XHttp::getInstance()->getCameraListAddress()).c_str(), doc));
    const rapidjson::Value& rel = json->getObject(doc, "rel");
    ASSERT_TRUE(rel.IsArray());
    EXPECT_GE(rel.Size(), 10u);
    EXPECT_LE(rel.Size(), 14u);

    std::set<std::string> regions;
    std::set<std::string> ids;
    double sumLatitude = 0;
    double sumLongitude = 0;
    for (unsigned i = 0; i < rel.Size(); ++i) {
        const rapidjson::Value& camera = rel[i];
        for (const char* member : {"cameraid", "name", "dpath", "region", "latitude", "longitude"}) {
            ASSERT_TRUE(camera.HasMember(member) && camera[member].IsString())
                << member << " of camera " << i;
        }
        ids.insert(json->getString(camera, "cameraid"));
        regions.insert(json->getString(camera, "region"));
        EXPECT_GT(static_cast<unsigned char>(json->getString(camera, "name")[0]), 0xE0u) << "a Chinese name";
        EXPECT_EQ(json->getString(camera, "dpath").find(sharedDemoCity().url("/live/")), 0u);
        EXPECT_NE(json->getString(camera, "dpath").find('?'), std::string::npos)
            << "the suffix starts with &";
        sumLatitude += std::atof(json->getString(camera, "latitude").c_str());
        sumLongitude += std::atof(json->getString(camera, "longitude").c_str());
    }
    EXPECT_EQ(ids.size(), rel.Size()) << "distinct camera ids";
    EXPECT_GE(regions.size(), 3u);
    EXPECT_LE(regions.size(), 4u);
    const double latitude = sumLatitude / rel.Size();
    const double longitude = sumLongitude / rel.Size();
    for (unsigned i = 0; i < rel.Size(); ++i) {
        EXPECT_LT(std::abs(std::atof(json->getString(rel[i], "latitude").c_str()) - latitude), 0.02);
        EXPECT_LT(std::abs(std::atof(json->getString(rel[i], "longitude").c_str()) - longitude), 0.02);
    }
}

TEST_F(DemoCityTest, LinksLeadToPicturesThatDecodeAndPagesThatLinkOn) {
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(get(XHttp::getInstance()->getLinkListAddress()).c_str(), doc));
    const rapidjson::Value& rel = json->getObject(doc, "rel");
    ASSERT_TRUE(rel.IsArray());
    EXPECT_GT(rel.Size(), 3u) << "more advertisements than picture slots";
    for (unsigned i = 0; i < rel.Size(); ++i) {
        SCOPED_TRACE(i);
        const rapidjson::Value& link = rel[i];
        const std::string picture = json->getString(link, "fld_image");
        const std::string page = json->getString(link, "fld_url");
        EXPECT_FALSE(json->getString(link, "fld_name").empty());

        std::string body;
        auto* listener = lark::Director::getInstance()->getEventDispatcher()->addCustomListener(
            picture,
            [&body](lark::EventCustom* event) { body = *static_cast<std::string*>(event->getUserData()); });
        XHttp::getInstance()->loadImage(picture);
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !body.empty(); }));
        lark::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        lark::Image image;
        EXPECT_TRUE(image.initFromEncodedData(reinterpret_cast<const unsigned char*>(body.data()),
                                              static_cast<int64_t>(body.size())));

        const std::string html = get(page);
        EXPECT_NE(html.find("<title>" + json->getString(link, "fld_name") + "</title>"), std::string::npos)
            << html;
        const size_t href = html.find("href=\"");
        ASSERT_NE(href, std::string::npos);
        const std::string next = html.substr(href + 6, html.find('"', href + 6) - href - 6);
        const std::string second = get(sharedDemoCity().url(next));
        EXPECT_NE(second.find("<title>"), std::string::npos) << second;
    }
}

TEST_F(DemoCityTest, TheWeatherAnswersOnlyTheRightKeyAndCity) {
    DemoCityProcess city({"--weather-key", "k123"});
    ASSERT_TRUE(city.running());
    // The application's own request carries the default key, which this city does not take.
    const std::string wrongKey = get(city.url("/apistore/weatherservice/weather?citypinyin=qinghe"));
    EXPECT_EQ(wrongKey.find("retData"), std::string::npos) << wrongKey;
    EXPECT_NE(wrongKey.find("errNum"), std::string::npos);

    // Without the header the shared city refuses too; with it (the application's request) it answers.
    EXPECT_EQ(get(XHttp::getInstance()->getWeatherAddress()).find("retData"), std::string::npos);
    Replies replies;
    replies.addMsgCallBackListener(XHttp::getInstance()->requestWeather("wearther"), false);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return replies.byTag.count("wearther") > 0; }));
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(replies.byTag["wearther"].c_str(), doc));
    const rapidjson::Value& data = json->getObject(doc, "retData");
    ASSERT_TRUE(data.IsObject());
    for (const char* member : {"weather", "h_tmp", "l_tmp"}) {
        EXPECT_FALSE(json->getString(data, member).empty()) << member;
    }
}

TEST(DemoCity, RefusesMalformedOptions) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--force", "no-slash:drop"},
                                                    {"--force", "/a:status=99"},
                                                    {"--force", "/a:sleep=5"},
                                                    {"--port", "70000"},
                                                    {"--unknown", "x"},
                                                    {"--port"}}) {
        std::string command = std::string(VALLORIN_DEMO_CITY);
        for (const std::string& option : options) {
            command += " '" + option + "'";
        }
        SCOPED_TRACE(command);
        const int status = std::system((command + " 2>/dev/null >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

} // namespace
