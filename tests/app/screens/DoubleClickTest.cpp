// A real double click, as SDL delivers one (the second click counted as the
// second of a double click), on every control of the launched application
// that changes what is shown, on every screen, dialog, menu and page, with
// its clicks 30, 100 and 200 ms apart: each acts once, as one click does.
// The second click lands on what the first one brought up (the picker, the
// list rebuilt, the next screen, the share menu, the page loaded) and does
// nothing there.
//
// One launched session walks through them all, a double click at each step
// and the screen left to settle before the next; each step prints what it
// left, and the test holds that to what one click leaves. Each gap runs in a
// child of its own, as the screen-change tests do.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "MainScreenMap.h"
#include "PushedEvents.h"
#include "ScreenPoints.h"
#include "screens/SelectPlaceInfoView.h"
#include "share/ShareMenu.h"
#include "share/ShareOutbox.h"
#include "support/Seeds.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"

#include "core/Console.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/SeenChanges.h"
#include "platform/LKWebPageView.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebViewImpl.h"
#include "scene/Label.h"
#include "widgets/WebView.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;
using vallorin::test::backArrowOf;
using vallorin::test::centreOf;
using vallorin::test::LaunchedSession;
using vallorin::test::layerOn;
using vallorin::test::nodesOf;
using vallorin::test::say;
using vallorin::test::screenName;
using vallorin::test::ScreenPoint;
using vallorin::test::showing;
using vallorin::test::worldCentre;
using vallorin::test::yesNo;

constexpr const char* kGapVariable = "VALLORIN_DOUBLE_CLICK_GAP_MS";
constexpr const char* kWalkVariable = "VALLORIN_DOUBLE_CLICK_WALK_SEED";

// The user's hand on the launched application, and what it left.
class Hand {
public:
    Hand(AppRun& app, int gapMs) : _app(app), _gapMs(gapMs) {}

    // Both clicks of a double click on SDL's queue, as the window system
    // gives them: the first, the frames of the gap, the second counted as
    // SDL counts it. Then the screen settles.
    void doubleClick(const ScreenPoint& at) {
        click(at, 1);
        const int gapFrames = int(std::lround(_gapMs / (1000.0 / 60.0)));
        for (int i = 0; i < gapFrames; ++i) {
            _app.refresh();
        }
        click(at, 2);
        settle();
    }
    void singleClick(const ScreenPoint& at) {
        click(at, 1);
        settle();
    }

    // A second of frames, and any page still loading loaded.
    void settle() {
        for (int i = 0; i < 60; ++i) {
            _app.refresh();
        }
        if (lark::LKWebPageView* page = pageView()) {
            _app.refreshUntil([page] { return !page->isLoading(); });
        }
    }

    // The lines the program logged since the last call.
    std::vector<std::string> takeLines() { return _app.director()->getConsole()->takeDebugMessages(); }

    static size_t count(const std::vector<std::string>& lines, const std::string& start) {
        size_t found = 0;
        for (const std::string& line : lines) {
            found += line.rfind(start, 0) == 0 ? 1 : 0;
        }
        return found;
    }

    lark::Scene* running() const { return _app.director()->getRunningScene(); }
    XVideoLayer* video() const { return layerOn<XVideoLayer>(running()); }
    WayfenAdLayer* advertising() const { return layerOn<WayfenAdLayer>(running()); }
    bool pickerShown() const { return !nodesOf<SelectPlaceInfoView>(running()).empty(); }

    lark::LKWebPageView* pageView() const {
        WayfenAdLayer* page = advertising();
        return page && page->getWebView() ? page->getWebView()->getImpl()->getWrapper()->uiWebView()
                                          : nullptr;
    }

    static size_t sharesDelivered() {
        size_t shares = 0;
        if (DIR* folder = opendir(ShareOutbox::folder().c_str())) {
            while (const dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                shares += name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 ? 1 : 0;
            }
            closedir(folder);
        }
        return shares;
    }

    // A click on SDL's queue, routed at once.
    void clickNow(const ScreenPoint& at, Uint8 clicks) {
        click(at, clicks);
        _app.pump();
    }

private:
    void click(const ScreenPoint& at, Uint8 clicks) {
        const Uint32 window = _app.view()->getWindowID();
        lark::test::pushMouseButton(window, true, int(at.x), int(at.y), clicks);
        lark::test::pushMouseButton(window, false, int(at.x), int(at.y), clicks);
    }

    AppRun& _app;
    int _gapMs;
};

// The main screen's dialog buttons, left to right.
std::vector<XMenuNode*> questionButtons(LaunchedSession& session) {
    std::vector<XMenuNode*> buttons;
    if (!session.questions().empty()) {
        buttons = nodesOf<XMenuNode>(session.questions().front());
    }
    std::sort(buttons.begin(), buttons.end(),
              [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).x < worldCentre(b).x; });
    return buttons;
}

TEST(DoubleClickChild, Run) {
    const char* gap = std::getenv(kGapVariable);
    if (!gap) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    LaunchedSession session;
    AppRun& app = session.app;
    Hand hand(app, std::atoi(gap));
    // The program's lines are kept for the steps to count.
    app.director()->getConsole()->setSendDebugMessages(true);
    auto& city = vallorin::test::sharedDemoCity();

    // The intro's enter button, on its last slide.
    ASSERT_TRUE(session.runIntroUntil(4.1));
    hand.takeLines();
    hand.doubleClick(centreOf(app.intro()->getEnterButton()));
    ASSERT_TRUE(app.refreshUntil([&] {
        session.root = layerOn<XRootLayer>(hand.running());
        return session.root && session.root->getPlaceView() && session.questions().size() == 1;
    }));
    std::vector<std::string> lines = hand.takeLines();
    say("enter: the " + std::string(screenName(hand.running())) + " screen, cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));

    // The definition question's 低清: the list under it takes nothing.
    hand.doubleClick(centreOf(questionButtons(session).back()));
    lines = hand.takeLines();
    say("低清: questions " + std::to_string(session.questions().size()) + ", cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));

    // The region selector: the picker opens, and stays open.
    XRootLayer* root = session.root;
    hand.doubleClick(centreOf(root->getRegionSelector()));
    say("region selector: picker shown " + yesNo(hand.pickerShown()) + ", region " +
        root->getRegionLabel()->getString());

    // A region in the picker: chosen, the picker closes and the list is built
    // again under the pointer; the second click opens nothing there.
    XMenuNode* region = showing<XMenuNode>(hand.running(), "西城区");
    ASSERT_NE(region, nullptr);
    hand.doubleClick(centreOf(region));
    lines = hand.takeLines();
    say("西城区: picker shown " + yesNo(hand.pickerShown()) + ", region " +
        root->getRegionLabel()->getString() + ", cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));

    // The search box: it takes the keyboard.
    hand.doubleClick(centreOf(root->getSearchBox()));
    lines = hand.takeLines();
    say("search box: focused " + yesNo(root->getSearchBox()->isFocused()) + ", picker shown " +
        yesNo(hand.pickerShown()) + ", cameras opened " + std::to_string(Hand::count(lines, "open camera ")));

    // A camera row: one video screen, and nothing on it.
    hand.doubleClick(centreOf(root->getPlaceView()->getRows().back()));
    lines = hand.takeLines();
    XVideoLayer* video = hand.video();
    say("camera row: the " + std::string(screenName(hand.running())) + " screen, cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(app.refreshUntil([&] { return video->getAdvertisements().size() >= 2; }));
    hand.settle();
    lark::Node* share = video->getHeader()->getMenu()->getChildren().at(0);

    // The share item: the frame captured once, the menu shown; the second
    // click, on the menu, shares nothing.
    hand.takeLines();
    hand.doubleClick(centreOf(share));
    lines = hand.takeLines();
    ShareMenu* menu = ShareMenu::getShownMenu();
    say("share item: menu shown " + yesNo(menu != nullptr) + ", shares " +
        std::to_string(Hand::sharesDelivered()) + ", toasts " +
        std::to_string(Hand::count(lines, "toast: ")));
    ASSERT_NE(menu, nullptr);

    // The menu's 取消: the menu goes once, and what lay under it (an
    // advertising picture) opens nothing.
    hand.doubleClick(centreOf(menu->rowFrame(menu->getNetworks().size())));
    lines = hand.takeLines();
    say("取消: menu shown " + yesNo(ShareMenu::getShownMenu() != nullptr) + ", the " +
        std::string(screenName(hand.running())) + " screen, toasts " +
        std::to_string(Hand::count(lines, "toast: ")));

    // A network's row: one share, the menu gone, nothing under it opened.
    hand.singleClick(centreOf(share));
    menu = ShareMenu::getShownMenu();
    ASSERT_NE(menu, nullptr);
    hand.takeLines();
    hand.doubleClick(centreOf(menu->rowFrame(0)));
    lines = hand.takeLines();
    say("network row: menu shown " + yesNo(ShareMenu::getShownMenu() != nullptr) + ", shares " +
        std::to_string(Hand::sharesDelivered()) + ", the " + std::string(screenName(hand.running())) +
        " screen");

    // The share item when the frame cannot be saved (a folder stands at the
    // capture's name): one failure, said once.
    const std::string capture = app.writable().path() + "uplode.jpg";
    std::remove(capture.c_str());
    ASSERT_EQ(mkdir(capture.c_str(), 0700), 0);
    hand.doubleClick(centreOf(share));
    lines = hand.takeLines();
    say("share item, the frame not saved: toasts 分享失败 " +
        std::to_string(Hand::count(lines, "toast: 分享失败")) + ", menu shown " +
        yesNo(ShareMenu::getShownMenu() != nullptr));
    ASSERT_EQ(rmdir(capture.c_str()), 0);

    // An advertising picture: its page, and no link on it followed.
    const size_t moreBefore = city.requestsFor("/ad/1/more.html").size();
    hand.doubleClick(centreOf(video->getAdPicture(1)));
    lark::LKWebPageView* page = hand.pageView();
    say("advertising picture: the " + std::string(screenName(hand.running())) + " screen, links followed " +
        std::to_string(city.requestsFor("/ad/1/more.html").size() - moreBefore));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(app.refreshUntil([&] { return !page->isLoading() && !page->links().empty(); }));

    // The page's 了解更多: its page once; the second click, on the new
    // page's 返回, follows nothing.
    lark::Rect more;
    for (const auto& link : page->links()) {
        if (link.href.find("more.html") != std::string::npos) {
            more = link.area;
        }
    }
    ASSERT_GT(more.size.height, 0);
    const size_t pageBefore = city.requestsFor("/ad/1.html").size();
    const size_t followedBefore = city.requestsFor("/ad/1/more.html").size();
    more.origin = more.origin + page->getFrame().origin;
    hand.doubleClick(centreOf(more));
    const std::string url = page->currentURL();
    say("了解更多: the page " + url.substr(url.rfind("/ad/") == std::string::npos ? 0 : url.rfind("/ad/")) +
        ", followed " + std::to_string(city.requestsFor("/ad/1/more.html").size() - followedBefore) +
        ", back to the first " + std::to_string(city.requestsFor("/ad/1.html").size() - pageBefore));

    // The advertising screen's back arrow: one screen left; the second click
    // opens no picker on the screen that came.
    hand.doubleClick(centreOf(backArrowOf(hand.advertising()->getHeader())));
    say("the advertising screen's back arrow: the " + std::string(screenName(hand.running())) +
        " screen, picker shown " + yesNo(hand.pickerShown()));
    ASSERT_EQ(layerOn<XRootLayer>(hand.running()), root);

    // The video screen's back arrow, likewise.
    hand.singleClick(centreOf(root->getPlaceView()->getRows().back()));
    ASSERT_NE(hand.video(), nullptr);
    hand.doubleClick(centreOf(backArrowOf(hand.video()->getHeader())));
    say("the video screen's back arrow: the " + std::string(screenName(hand.running())) +
        " screen, picker shown " + yesNo(hand.pickerShown()));

    // A map pin: one video screen.
    ASSERT_TRUE(app.refreshUntil([&] {
        MapView* map = vallorin::test::mapViewOf(root);
        return map && !map->isAnimating() && !vallorin::test::pinsWellInsideTheMap(root).empty();
    }));
    const lark::Vec2 pin = vallorin::test::pinsWellInsideTheMap(root).front().head;
    hand.takeLines();
    hand.doubleClick({pin.x, pin.y});
    lines = hand.takeLines();
    say("map pin: the " + std::string(screenName(hand.running())) + " screen, cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));
    ASSERT_NE(hand.video(), nullptr);
    hand.singleClick(centreOf(backArrowOf(hand.video()->getHeader())));

    // The exit question's 取消: the question goes, and the list under it
    // opens nothing.
    vallorin::test::queueBackKey(app);
    ASSERT_TRUE(app.refreshUntil([&] { return session.questions().size() == 1; }));
    hand.settle();
    hand.takeLines();
    hand.doubleClick(centreOf(questionButtons(session).back()));
    lines = hand.takeLines();
    say("the exit question's 取消: questions " + std::to_string(session.questions().size()) + ", the " +
        std::string(screenName(hand.running())) + " screen, cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));
    std::_Exit(0);
}

// Whether the node and every node above it are shown.
bool shownOnStage(lark::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

// Where a click may act on what shows now: the items of the menus, the share
// menu's rows, the page's links, the map's pins and the search box, and a
// few points anywhere.
std::vector<ScreenPoint> targets(Hand& hand, std::mt19937_64& random) {
    std::vector<ScreenPoint> points;
    lark::Scene* scene = hand.running();
    // Under a question, only its last button (the exit question's 确定
    // would end the program, and a point elsewhere may land on it).
    const std::vector<XMessageBox*> questions = nodesOf<XMessageBox>(scene);
    if (!questions.empty()) {
        points.push_back(centreOf(questions.back()->getCancelItem()));
        return points;
    }
    for (XMenuNode* item : nodesOf<XMenuNode>(scene)) {
        if (shownOnStage(item)) {
            points.push_back(centreOf(item));
        }
    }
    if (ShareMenu* menu = ShareMenu::getShownMenu()) {
        for (size_t row = 0; row <= menu->getNetworks().size(); ++row) {
            points.push_back(centreOf(menu->rowFrame(row)));
        }
    }
    if (lark::LKWebPageView* page = hand.pageView()) {
        for (const auto& link : page->links()) {
            lark::Rect area = link.area;
            area.origin = area.origin + page->getFrame().origin;
            points.push_back(centreOf(area));
        }
    }
    if (XRootLayer* root = layerOn<XRootLayer>(scene)) {
        for (const vallorin::test::PinOnMap& pin : vallorin::test::pinsWellInsideTheMap(root)) {
            points.push_back({pin.head.x, pin.head.y});
        }
        points.push_back(centreOf(root->getSearchBox()));
    }
    std::uniform_real_distribution<float> x(0, 639), y(0, 1135);
    for (int i = 0; i < 3; ++i) {
        points.push_back({x(random), y(random)});
    }
    return points;
}

// A walk of clicks over whatever shows, from the main screen: double clicks
// at random places with random gaps, single clicks and back keys between.
// What must always hold: once anything the user sees has changed since the
// first click of a double click was given (by that click or by anything
// else), handling the second click changes nothing.
TEST(DoubleClickChild, Walk) {
    const char* seedText = std::getenv(kWalkVariable);
    if (!seedText) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    std::mt19937_64 random(std::strtoull(seedText, nullptr, 10));
    LaunchedSession session;
    AppRun& app = session.app;
    ASSERT_TRUE(session.toMainScreen());
    Hand hand(app, 0);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> gapMs(30, 200);
    int doubles = 0;
    int guarded = 0;
    for (int step = 0; step < 40; ++step) {
        if (chance(random) < 0.1) {
            vallorin::test::queueBackKey(app);
            hand.settle();
            continue;
        }
        const std::vector<ScreenPoint> points = targets(hand, random);
        const ScreenPoint at = points[std::uniform_int_distribution<size_t>(0, points.size() - 1)(random)];
        if (chance(random) < 0.2) {
            hand.singleClick(at);
            continue;
        }
        const int gap = gapMs(random);
        const uint64_t before = lark::SeenChanges::count();
        hand.clickNow(at, 1);
        for (int i = 0; i < int(std::lround(gap / (1000.0 / 60.0))); ++i) {
            app.refresh();
        }
        const uint64_t betweenClicks = lark::SeenChanges::count();
        hand.clickNow(at, 2);
        const uint64_t after = lark::SeenChanges::count();
        ++doubles;
        if (betweenClicks != before) {
            ++guarded;
            if (after != betweenClicks) {
                say("step " + std::to_string(step) + ": a second click " + std::to_string(gap) +
                    " ms after its first, at (" + std::to_string(int(at.x)) + ", " +
                    std::to_string(int(at.y)) + ") on the " + screenName(hand.running()) +
                    " screen, acted after the first changed what was shown");
            }
        }
        hand.settle();
    }
    say("walk over: " + std::to_string(doubles) + " double clicks, " + std::to_string(guarded) +
        " of them after a change");
    std::_Exit(0);
}

TEST(DoubleClickWalk, ASecondClickChangesNothingOnceTheFirstOrAnythingElseHas) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 3);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    for (uint64_t seed = seeds.first; seed != seeds.end(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + "; replay it with\n  " +
                     lark::test::Seeds::replay(seed));
        const vallorin::test::ChildResult child = vallorin::test::runChildTest(
            "DoubleClickChild.Walk", {{kWalkVariable, std::to_string(seed)},
                                      {"LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet"}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_TRUE(vallorin::test::linesWith(child.output, "acted after the first changed").empty())
            << child.output;
        const std::vector<std::string> over = vallorin::test::linesWith(child.output, "walk over: ");
        ASSERT_EQ(over.size(), 1u) << child.output;
        // The walk met the case it is about.
        EXPECT_EQ(over.front().find(" 0 of them after a change"), std::string::npos) << child.output;
    }
}

class DoubleClick : public testing::TestWithParam<int> {};

TEST_P(DoubleClick, EveryControlActsOnceWhereverTheSecondClickLands) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const std::string gap = std::to_string(GetParam());
    vallorin::test::playSessionCase(
        "DoubleClickChild.Run", kGapVariable, gap.c_str(),
        {
            "enter: the main screen, cameras opened 0",
            "低清: questions 0, cameras opened 0",
            "region selector: picker shown yes, region 全部",
            "西城区: picker shown no, region 西城区, cameras opened 0",
            "search box: focused yes, picker shown no, cameras opened 0",
            "camera row: the video screen, cameras opened 1",
            "share item: menu shown yes, shares 0, toasts 0",
            "取消: menu shown no, the video screen, toasts 1",
            "network row: menu shown no, shares 1, the video screen",
            "share item, the frame not saved: toasts 分享失败 1, menu shown no",
            "advertising picture: the advertising screen, links followed 0",
            "了解更多: the page /ad/1/more.html, followed 1, back to the first 0",
            "the advertising screen's back arrow: the main screen, picker shown no",
            "the video screen's back arrow: the main screen, picker shown no",
            "map pin: the video screen, cameras opened 1",
            "the exit question's 取消: questions 0, the main screen, cameras opened 0",
        });
}

INSTANTIATE_TEST_SUITE_P(ClicksApart, DoubleClick, testing::Values(30, 100, 200),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

} // namespace
