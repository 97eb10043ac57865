// Probes of the rule presses follow (lark::SeenChanges, XScreens): a press
// acts at its end only when nothing the user sees changed since it began,
// and a double click acts once. Each case drives the launched application
// in a child of its own, with SDL's events as a user's hand gives them, and
// prints what it left; the parent holds the lines to what a user expects.
//
// The cases under PressRuleHolds are kept as what was tried and held; those
// under DISABLED_PressRuleFaults fail on the code as it stands (run them with
// --gtest_also_run_disabled_tests).
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "PushedEvents.h"
#include "device/OMGToast.h"
#include "screens/SelectPlaceInfoView.h"
#include "share/ShareMenu.h"

#include "core/Console.h"
#include "core/Director.h"
#include "core/SeenChanges.h"
#include "scene/Label.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;
using vallorin::test::backArrowOf;
using vallorin::test::LaunchedSession;
using vallorin::test::layerOn;
using vallorin::test::nodesOf;
using vallorin::test::screenName;
using vallorin::test::worldCentre;

constexpr const char* kCaseVariable = "VALLORIN_PRESS_RULE_PROBE";
// The gap between the clicks or taps of one gesture: well inside SDL's
// double-click time.
constexpr int kGapFrames = 6;

// A point of the window, in pixels from its top left (the rig's screen is
// 640 x 1136 at scale 1).
struct ScreenPoint {
    float x = 0;
    float y = 0;
};

ScreenPoint centreOf(lark::Node* node) {
    const lark::Vec2 at = worldCentre(node);
    return {at.x, 1136 - at.y};
}

ScreenPoint centreOf(const lark::Rect& rect) {
    return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

// A mouse button event that SDL makes from a touch (which = SDL_TOUCH_MOUSEID),
// counted as SDL counts clicks.
void pushTouchMouseButton(Uint32 window, bool down, int x, int y, Uint8 clicks) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window;
    event.button.which = SDL_TOUCH_MOUSEID;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// The user's hand on the launched application.
class Hand {
public:
    explicit Hand(AppRun& app) : _app(app) {}

    Uint32 window() const { return _app.view()->getWindowID(); }

    // A click on SDL's queue, counted `clicks` as SDL counts them.
    void mouseDown(const ScreenPoint& at, Uint8 clicks = 1) {
        lark::test::pushMouseButton(window(), true, int(at.x), int(at.y), clicks);
    }
    void mouseUp(const ScreenPoint& at, Uint8 clicks = 1) {
        lark::test::pushMouseButton(window(), false, int(at.x), int(at.y), clicks);
    }
    void click(const ScreenPoint& at, Uint8 clicks = 1) {
        mouseDown(at, clicks);
        mouseUp(at, clicks);
    }

    // A tap of a touch screen as SDL gives it: the mouse events it makes
    // from the touch first (counted as clicks), then the finger's own.
    void tap(const ScreenPoint& at, Uint8 clicks = 1) {
        const float u = at.x / 640.0f;
        const float v = at.y / 1136.0f;
        pushTouchMouseButton(window(), true, int(at.x), int(at.y), clicks);
        lark::test::pushFinger(window(), SDL_FINGERDOWN, 1, u, v);
        pushTouchMouseButton(window(), false, int(at.x), int(at.y), clicks);
        lark::test::pushFinger(window(), SDL_FINGERUP, 1, u, v);
    }

    // A double tap of a touch screen: the second tap kGapFrames later.
    void doubleTap(const ScreenPoint& at) {
        tap(at, 1);
        frames(kGapFrames);
        tap(at, 2);
        settle();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            _app.refresh();
        }
    }
    // A second of frames.
    void settle() { frames(60); }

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
    bool pickerShown() const { return !nodesOf<SelectPlaceInfoView>(running()).empty(); }

private:
    AppRun& _app;
};

// The first node under `root` of type T that shows `text` in one of its labels.
template <typename T> T* showing(lark::Node* root, const std::string& text) {
    for (T* node : nodesOf<T>(root)) {
        for (lark::Label* label : nodesOf<lark::Label>(node)) {
            if (label->getString() == text) {
                return node;
            }
        }
    }
    return nullptr;
}

// Double taps on a touch screen, where a double click of the mouse acts
// once: the region selector, a region, a camera row, the video screen's back
// arrow.
void fingerDoubleTaps(LaunchedSession& session, Hand& hand) {
    XRootLayer* root = session.root;
    hand.takeLines();
    hand.doubleTap(centreOf(root->getRegionSelector()));
    say("region selector: picker shown " + yesNo(hand.pickerShown()) + ", region " +
        root->getRegionLabel()->getString());

    // The picker opened by one tap, whatever the double tap left.
    if (!hand.pickerShown()) {
        hand.tap(centreOf(root->getRegionSelector()));
        hand.settle();
    }
    if (XMenuNode* region = showing<XMenuNode>(hand.running(), "西城区")) {
        hand.doubleTap(centreOf(region));
    }
    std::vector<std::string> lines = hand.takeLines();
    say("西城区: picker shown " + yesNo(hand.pickerShown()) + ", region " +
        root->getRegionLabel()->getString() + ", cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));

    if (hand.pickerShown() || root->getPlaceView()->getRows().empty()) {
        return;
    }
    hand.doubleTap(centreOf(root->getPlaceView()->getRows().back()));
    lines = hand.takeLines();
    say("camera row: the " + std::string(screenName(hand.running())) + " screen, cameras opened " +
        std::to_string(Hand::count(lines, "open camera ")));
}

// A triple click of the mouse, each click the gap after the last: the third
// counts as given with the first, as the second does.
void mouseTripleClick(LaunchedSession& session, Hand& hand) {
    const ScreenPoint at = centreOf(session.root->getRegionSelector());
    for (Uint8 clicks = 1; clicks <= 3; ++clicks) {
        hand.click(at, clicks);
        hand.frames(kGapFrames);
    }
    hand.settle();
    say("region selector, three clicks: picker shown " + yesNo(hand.pickerShown()));
}

// A right click between the two clicks of a left double click on the region
// selector (SDL counts each button's clicks apart): the left's second click
// is still the second of its double click, and closes nothing.
void rightClickInsideADoubleClick(LaunchedSession& session, Hand& hand) {
    const ScreenPoint at = centreOf(session.root->getRegionSelector());
    hand.click(at, 1);
    hand.frames(kGapFrames / 2);
    const Uint32 window = hand.window();
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window;
        event.button.button = SDL_BUTTON_RIGHT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = int(at.x);
        event.button.y = int(at.y);
        SDL_PushEvent(&event);
    }
    hand.frames(kGapFrames / 2);
    hand.click(at, 2);
    hand.settle();
    say("region selector, left, right, left again: picker shown " + yesNo(hand.pickerShown()));
}

// A double click on a camera row with the back key pressed and let go
// between its clicks, once the video screen showed: the back key goes back,
// the second click opens nothing.
void backKeyInsideADoubleClick(LaunchedSession& session, Hand& hand) {
    const ScreenPoint row = centreOf(session.root->getPlaceView()->getRows().back());
    hand.takeLines();
    hand.click(row, 1);
    hand.frames(kGapFrames);
    vallorin::test::queueBackKey(session.app);
    hand.frames(1);
    hand.click(row, 2);
    hand.settle();
    const std::vector<std::string> lines = hand.takeLines();
    say("camera row, back key, second click: the " + std::string(screenName(hand.running())) +
        " screen, cameras opened " + std::to_string(Hand::count(lines, "open camera ")) + ", questions " +
        std::to_string(session.questions().size()));
}

// A click on the region selector held while a toast that had faded out of
// sight leaves the screen (the toast a picture that failed to load shows):
// nothing the user sees changes, and the click stands.
void pressWhileAToastLeaves(LaunchedSession& session, Hand& hand) {
    AppRun& app = session.app;
    const double shown = app.elapsed();
    const double duration = 0.5;
    OMGToast::showWithText("load image http://127.0.0.1/none.png faild", duration);
    // Near the end of its fade out: all but gone.
    app.runUntil(shown + duration + OMGToast::kFadeSeconds * 0.9);
    const ScreenPoint at = centreOf(session.root->getRegionSelector());
    hand.mouseDown(at);
    app.pump();
    const uint64_t before = lark::SeenChanges::count();
    for (int i = 0; i < 60 && lark::SeenChanges::count() == before; ++i) {
        app.refresh();
    }
    say("the toast left during the press: " + yesNo(lark::SeenChanges::count() != before));
    hand.mouseUp(at);
    hand.settle();
    say("region selector pressed as a faded toast left: picker shown " + yesNo(hand.pickerShown()));
}

// The share item clicked (pressed and let go between two frames) in the
// frame before the toast of the last share leaves: the capture completes in
// the frame the toast leaves in, and the share menu must show all the same.
void shareAsTheLastToastLeaves(LaunchedSession& session, Hand& hand) {
    AppRun& app = session.app;
    XVideoLayer* video = session.toVideoScreen();
    if (!video || !app.refreshUntil([&] { return video->getAdvertisements().size() >= 2; })) {
        say("no video screen");
        return;
    }
    hand.settle();
    const ScreenPoint share = centreOf(video->getHeader()->getMenu()->getChildren().at(0));

    // How many frames the 取消 toast stays after the click that shows it.
    auto cancelShare = [&] {
        hand.click(share);
        hand.settle();
        ShareMenu* menu = ShareMenu::getShownMenu();
        if (!menu) {
            return false;
        }
        hand.click(centreOf(menu->rowFrame(menu->getNetworks().size())));
        app.pump();
        return ShareMenu::getShownMenu() == nullptr;
    };
    if (!cancelShare()) {
        say("no share menu");
        return;
    }
    uint64_t before = lark::SeenChanges::count();
    int toastFrames = 0;
    while (lark::SeenChanges::count() == before && toastFrames < 600) {
        app.refresh();
        ++toastFrames;
    }
    hand.settle();

    // Again, and the share item clicked in the last frame the toast stays.
    if (!cancelShare()) {
        say("no share menu");
        return;
    }
    before = lark::SeenChanges::count();
    hand.frames(toastFrames - 1);
    const bool toastStayed = lark::SeenChanges::count() == before;
    hand.takeLines();
    hand.click(share);
    app.pump();
    app.refresh();
    say("the toast left in the capture's frame: " +
        yesNo(toastStayed && lark::SeenChanges::count() != before));
    hand.settle();
    say("share item clicked as the last toast left: menu shown " +
        yesNo(ShareMenu::getShownMenu() != nullptr));
}

// The back key held on the main screen while a toast that had faded out of
// sight leaves: the key's release asks the exit question all the same.
void backKeyWhileAToastLeaves(LaunchedSession& session, Hand& hand) {
    AppRun& app = session.app;
    const double shown = app.elapsed();
    const double duration = 0.5;
    OMGToast::showWithText("load image http://127.0.0.1/none.png faild", duration);
    app.runUntil(shown + duration + OMGToast::kFadeSeconds * 0.9);
    lark::test::pushKey(hand.window(), SDLK_ESCAPE, true);
    app.pump();
    const uint64_t before = lark::SeenChanges::count();
    for (int i = 0; i < 60 && lark::SeenChanges::count() == before; ++i) {
        app.refresh();
    }
    say("the toast left while the key was down: " + yesNo(lark::SeenChanges::count() != before));
    lark::test::pushKey(hand.window(), SDLK_ESCAPE, false);
    hand.settle();
    say("back key held as a faded toast left: questions " + std::to_string(session.questions().size()));
}

// The weather reply of the video screen handed over (as the HTTP client
// hands it, in a frame's update) right after the user closed the share
// menu, and once more in a quiet frame: each shows its weather.
void replyAfterTheShareMenuCloses(LaunchedSession& session, Hand& hand) {
    AppRun& app = session.app;
    XVideoLayer* video = session.toVideoScreen();
    if (!video || !app.refreshUntil([&] { return !video->getWeatherLabel()->getString().empty(); })) {
        say("no weather");
        return;
    }
    hand.settle();
    auto weather = [](const char* sky) {
        return std::string("{\"errNum\":0,\"errMsg\":\"success\",\"retData\":{\"weather\":\"") + sky +
               "\",\"l_tmp\":\"5\",\"h_tmp\":\"12\"}}";
    };
    hand.click(centreOf(video->getHeader()->getMenu()->getChildren().at(0)));
    hand.settle();
    ShareMenu* menu = ShareMenu::getShownMenu();
    if (!menu) {
        say("no share menu");
        return;
    }
    hand.click(centreOf(menu->rowFrame(menu->getNetworks().size())));
    app.pump();
    video->onHttpMsg(weather("晴"), XVideoLayer::kWeatherTag);
    app.refresh();
    say("the reply as the share menu closed: weather " + video->getWeatherLabel()->getString());
    hand.settle();
    video->onHttpMsg(weather("多云"), XVideoLayer::kWeatherTag);
    app.refresh();
    say("the reply in a quiet frame: weather " + video->getWeatherLabel()->getString());
}

TEST(PressRuleProbeChild, Run) {
    const char* job = std::getenv(kCaseVariable);
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    LaunchedSession session;
    session.app.director()->getConsole()->setSendDebugMessages(true);
    ASSERT_TRUE(session.toMainScreen());
    Hand hand(session.app);
    hand.settle();
    const std::string name = job;
    if (name == "finger double taps") {
        fingerDoubleTaps(session, hand);
    } else if (name == "mouse triple click") {
        mouseTripleClick(session, hand);
    } else if (name == "right click inside a double click") {
        rightClickInsideADoubleClick(session, hand);
    } else if (name == "back key inside a double click") {
        backKeyInsideADoubleClick(session, hand);
    } else if (name == "press while a toast leaves") {
        pressWhileAToastLeaves(session, hand);
    } else if (name == "back key while a toast leaves") {
        backKeyWhileAToastLeaves(session, hand);
    } else if (name == "reply after the share menu closes") {
        replyAfterTheShareMenuCloses(session, hand);
    } else if (name == "share as the last toast leaves") {
        shareAsTheLastToastLeaves(session, hand);
    } else {
        ADD_FAILURE() << "no case " << name;
    }
    std::_Exit(0);
}

// A case: the child's job, the test's name, the lines it must print once each.
struct ProbeCase {
    const char* job;
    const char* name;
    std::vector<std::string> lines;
};

void PrintTo(const ProbeCase& probe, std::ostream* out) {
    *out << probe.job;
}

class PressRuleProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(PressRuleProbe, ActsAsOnePressOfTheUser) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const ProbeCase& probe = GetParam();
    vallorin::test::playSessionCase("PressRuleProbeChild.Run", kCaseVariable, probe.job, probe.lines);
}

std::string caseName(const testing::TestParamInfo<ProbeCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    PressRuleHolds, PressRuleProbe,
    testing::Values(
        ProbeCase{
            "mouse triple click", "MouseTripleClick", {"region selector, three clicks: picker shown yes"}},
        ProbeCase{"back key inside a double click",
                  "BackKeyInsideADoubleClick",
                  {"camera row, back key, second click: the main screen, cameras opened 1, questions 0"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(DISABLED_PressRuleFaults, PressRuleProbe,
                         testing::Values(
                             // A touch screen's double tap acts twice: the second tap is given
                             // now, not with the first as a double click's second click is.
                             ProbeCase{"finger double taps",
                                       "FingerDoubleTaps",
                                       {"region selector: picker shown yes, region 全部",
                                        "西城区: picker shown no, region 西城区, cameras opened 0",
                                        "camera row: the video screen, cameras opened 1"}},
                             // A click of another button between the clicks of a double click
                             // takes the place of its first: the second click acts.
                             ProbeCase{"right click inside a double click",
                                       "RightClickInsideADoubleClick",
                                       {"region selector, left, right, left again: picker shown yes"}},
                             // A toast leaving, all but faded out, drops a press elsewhere.
                             ProbeCase{"press while a toast leaves",
                                       "PressWhileAToastLeaves",
                                       {"the toast left during the press: yes",
                                        "region selector pressed as a faded toast left: picker shown yes"}},
                             ProbeCase{"back key while a toast leaves",
                                       "BackKeyWhileAToastLeaves",
                                       {"the toast left while the key was down: yes",
                                        "back key held as a faded toast left: questions 1"}},
                             // A reply handed over in a frame in which anything was noted is
                             // thrown away: the weather bar keeps what it had (or stays empty).
                             ProbeCase{"reply after the share menu closes",
                                       "ReplyAfterTheShareMenuCloses",
                                       {"the reply as the share menu closed: weather 晴",
                                        "the reply in a quiet frame: weather 多云"}},
                             // A capture that completes in a frame in which anything was noted
                             // (here the last share's toast leaving) shows no share menu.
                             ProbeCase{"share as the last toast leaves",
                                       "ShareAsTheLastToastLeaves",
                                       {"the toast left in the capture's frame: yes",
                                        "share item clicked as the last toast left: menu shown yes"}}),
                         caseName);

} // namespace
