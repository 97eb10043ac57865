// Probes of the reply listeners that XHttpMsgDelegate sets up: each screen
// that asks for an address listens once for that address's reply, and what
// one screen's listener does as it hears its reply must not take another
// screen's away. Against the demo city, through the engine's HTTP client.

#include "net/XHttp.h"
#include "net/XHttpMsgDelegate.h"

#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "support/DirectorHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using lark::test::DirectorHarness;
using lark::test::TempFolder;
using vallorin::test::deliverQueuedReplies;
using vallorin::test::endHttpClient;
using vallorin::test::sharedDemoCity;

class Screen : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string& tag) override { tags.push_back(tag); }
    std::vector<std::string> tags;
};

class XHttpCallOutProbe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        harness.installView();
    }
    void TearDown() override {
        endHttpClient(harness);
        unsetenv("LARK_WRITABLE_DIR");
    }

    TempFolder writable;
    DirectorHarness harness;
};

// Two screens ask for the camera list, each with its own request: each hears
// its reply once.
TEST_F(XHttpCallOutProbe, TwoScreensAskingForOneAddressEachHearTheirReply) {
    XHttp* http = XHttp::getInstance();
    Screen first;
    Screen second;
    first.addMsgCallBackListener(http->requestCameraList("first"), false);
    second.addMsgCallBackListener(http->requestCameraList("second"), false);
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(first.tags.size(), 1u);
    EXPECT_EQ(second.tags.size(), 1u) << "the second screen's reply was lost";
}

// A screen that goes away while another waits for the same address takes
// nothing of the other's with it.
TEST_F(XHttpCallOutProbe, AScreenGoneTakesNoOtherScreensListener) {
    XHttp* http = XHttp::getInstance();
    auto leaving = std::make_unique<Screen>();
    Screen staying;
    staying.addMsgCallBackListener(http->getLinkListAddress(), false);
    leaving->addMsgCallBackListener(http->getLinkListAddress(), false);
    leaving.reset();
    http->requestLinkList("staying");
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(staying.tags, std::vector<std::string>{"staying"}) << "the staying screen's reply was lost";
}

} // namespace
