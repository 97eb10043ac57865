// The rule presses follow (lark::SeenChanges, XScreens), at its edges: a
// press acts at its end only when nothing the user sees changed since it
// began, and one gesture acts once: a triple click, a double tap on a touch
// screen, a double click with another button or the back key between its
// clicks. What nobody sees change drops no press (a toast leaving once it
// has faded out), and a completion (a reply, a capture) that lands in a
// frame in which something other than a screen or a dialog changed still
// shows what it brought. Each case drives the launched application in a
// child of its own, with SDL's events as a user's hand gives them, and
// prints what it left; the parent holds the lines to what a user expects.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "PushedEvents.h"
#include "ScreenPoints.h"
#include "device/OMGToast.h"
#include "screens/MainLayer.h"
#include "screens/SelectPlaceInfoView.h"
#include "share/ShareMenu.h"
#include "toolkit/XScreens.h"

#include "core/Console.h"
#include "core/Director.h"
#include "scene/Label.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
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

constexpr const char* kCaseVariable = "VALLORIN_PRESS_RULE_CASE";
// The gap between the clicks or taps of one gesture: well inside SDL's
// double-click time.
constexpr int kGapFrames = 6;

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
        lark::test::pushTouchMouseButton(window(), true, int(at.x), int(at.y), clicks);
        lark::test::pushFinger(window(), SDL_FINGERDOWN, 1, u, v);
        lark::test::pushTouchMouseButton(window(), false, int(at.x), int(at.y), clicks);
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

// The overlays on the application's window (a toast leaving takes one off).
size_t overlaysOn(AppRun& app) {
    return app.view()->getOverlays().size();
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
    const size_t before = overlaysOn(app);
    for (int i = 0; i < 60 && overlaysOn(app) == before; ++i) {
        app.refresh();
    }
    say("the toast left during the press: " + yesNo(overlaysOn(app) != before));
    hand.mouseUp(at);
    hand.settle();
    say("region selector pressed as a faded toast left: picker shown " + yesNo(hand.pickerShown()));
}

// The share item clicked, and before the frame in which its capture
// completes, something else the user sees changes (a picker opened or
// closed, a share's outcome said): the capture is the screen's all the same,
// and its menu shows. Completions heed the screens and the dialogs only.
void shareAsAnotherChangeShows(LaunchedSession& session, Hand& hand) {
    AppRun& app = session.app;
    XVideoLayer* video = session.toVideoScreen();
    if (!video || !app.refreshUntil([&] { return video->getAdvertisements().size() >= 2; })) {
        say("no video screen");
        return;
    }
    hand.settle();
    hand.click(centreOf(video->getHeader()->getMenu()->getChildren().at(0)));
    app.pump();
    const bool capturing = XVideoLayer::isCapturePending();
    XScreens::changed();
    hand.settle();
    say("share item clicked, another change before its capture: capturing " + yesNo(capturing) +
        ", menu shown " + yesNo(ShareMenu::getShownMenu() != nullptr));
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
    const size_t before = overlaysOn(app);
    for (int i = 0; i < 60 && overlaysOn(app) == before; ++i) {
        app.refresh();
    }
    say("the toast left while the key was down: " + yesNo(overlaysOn(app) != before));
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

// Two swipes on the intro, the second begun where the first did and soon
// after it (SDL then counts its press the second click of a double click):
// a swipe is no click, and each turns its slide.
void twoQuickSwipes(LaunchedSession& session, Hand& hand) {
    MainLayer* intro = session.app.intro();
    const int before = intro->getCurrentSlide();
    for (Uint8 clicks = 1; clicks <= 2; ++clicks) {
        hand.mouseDown({500, 600}, clicks);
        for (int x = 460; x >= 200; x -= 40) {
            lark::test::pushMouseMotion(hand.window(), x, 600);
        }
        hand.mouseUp({200, 600}, clicks);
        hand.frames(kGapFrames);
    }
    say("two quick swipes on the intro: slides turned " + std::to_string(intro->getCurrentSlide() - before));
}

TEST(PressRuleChild, Run) {
    const char* job = std::getenv(kCaseVariable);
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    LaunchedSession session;
    session.app.director()->getConsole()->setSendDebugMessages(true);
    Hand hand(session.app);
    const std::string name = job;
    if (name == "two quick swipes") {
        ASSERT_TRUE(session.runIntroUntil(0.5));
        twoQuickSwipes(session, hand);
        std::_Exit(0);
    }
    ASSERT_TRUE(session.toMainScreen());
    hand.settle();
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
    } else if (name == "share as another change shows") {
        shareAsAnotherChangeShows(session, hand);
    } else {
        ADD_FAILURE() << "no case " << name;
    }
    std::_Exit(0);
}

// A case: the child's job, the test's name, the lines it must print once each.
struct PressCase {
    const char* job;
    const char* name;
    std::vector<std::string> lines;
};

void PrintTo(const PressCase& pressCase, std::ostream* out) {
    *out << pressCase.job;
}

class PressRule : public testing::TestWithParam<PressCase> {};

TEST_P(PressRule, ActsAsOnePressOfTheUser) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const PressCase& pressCase = GetParam();
    vallorin::test::playSessionCase("PressRuleChild.Run", kCaseVariable, pressCase.job, pressCase.lines);
}

std::string caseName(const testing::TestParamInfo<PressCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    OneGesture, PressRule,
    testing::Values(
        PressCase{
            "mouse triple click", "MouseTripleClick", {"region selector, three clicks: picker shown yes"}},
        PressCase{"back key inside a double click",
                  "BackKeyInsideADoubleClick",
                  {"camera row, back key, second click: the main screen, cameras opened 1, questions 0"}},
        PressCase{"two quick swipes", "TwoQuickSwipes", {"two quick swipes on the intro: slides turned 2"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(Edges, PressRule,
                         testing::Values(
                             // A touch screen's double tap acts once: its second tap counts as
                             // given with the first, as a double click's second click does.
                             PressCase{"finger double taps",
                                       "FingerDoubleTaps",
                                       {"region selector: picker shown yes, region 全部",
                                        "西城区: picker shown no, region 西城区, cameras opened 0",
                                        "camera row: the video screen, cameras opened 1"}},
                             // A click of another button between the clicks of a double click
                             // leaves it one double click.
                             PressCase{"right click inside a double click",
                                       "RightClickInsideADoubleClick",
                                       {"region selector, left, right, left again: picker shown yes"}},
                             // A toast leaving once faded out drops no press elsewhere.
                             PressCase{"press while a toast leaves",
                                       "PressWhileAToastLeaves",
                                       {"the toast left during the press: yes",
                                        "region selector pressed as a faded toast left: picker shown yes"}},
                             PressCase{"back key while a toast leaves",
                                       "BackKeyWhileAToastLeaves",
                                       {"the toast left while the key was down: yes",
                                        "back key held as a faded toast left: questions 1"}},
                             // A reply handed over in the frame in which a menu closed shows.
                             PressCase{"reply after the share menu closes",
                                       "ReplyAfterTheShareMenuCloses",
                                       {"the reply as the share menu closed: weather 晴",
                                        "the reply in a quiet frame: weather 多云"}},
                             // A capture that completes in a frame in which something else
                             // changed shows its menu.
                             PressCase{"share as another change shows",
                                       "ShareAsAnotherChangeShows",
                                       {"share item clicked, another change before its capture: capturing "
                                        "yes, menu shown yes"}}),
                         caseName);

} // namespace
