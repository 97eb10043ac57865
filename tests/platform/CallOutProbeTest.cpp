// Probes of the platform's entry points around the calls they make: the
// application's moves between foreground and background told to its
// delegate, and a window taken down while the engine hears its touches end.
// Driven as the platform's outside drives it: SDL's events through the
// application's routing, the run loop's own run.

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/RetainGuard.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "scene/Scene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::LKPlatformApplication;
using lark::test::pushFinger;
using lark::test::pushWindowEvent;
using lark::test::ViewRig;

// A delegate that, as it is told of a move, lets the platform handle what is
// pending (a run loop pass of its own, as a controller saving its state
// might), and journals what it hears with where the application says it is.
class PumpingDelegate : public lark::LKApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationWillResignActive() override { hear("resign", true); }
    void applicationDidEnterBackground() override { hear("background", true); }
    void applicationWillEnterForeground() override { hear("foreground", false); }
    void applicationDidBecomeActive() override { hear("active", false); }

    std::vector<std::string> heard;
    std::vector<std::string> wrong;
    bool pumpOnce = true;

private:
    void hear(const char* what, bool background) {
        heard.push_back(what);
        if (LKPlatformApplication::sharedApplication()->isInBackground() != background) {
            wrong.push_back(what);
        }
        if (pumpOnce) {
            pumpOnce = false;
            lark::LKRunLoop::main()->runOnce();
        }
    }
};

// A window minimised and restored at once: both events are pending when the
// first is handled, and the delegate's pass handles the second inside the
// first's telling. Whatever the order, the delegate must end up told where
// the application is, and hear each call while the application is there.
TEST(PlatformCallOutProbe, DelegatePumpingEventsAsItResignsHearsTheMovesInOrder) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    PumpingDelegate delegate;
    LKPlatformApplication* application = LKPlatformApplication::sharedApplication();
    application->setDelegate(&delegate);
    const Uint32 window = rig.view()->getWindowID();
    pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    rig.pump();
    application->setDelegate(nullptr);

    EXPECT_FALSE(application->isInBackground());
    ASSERT_FALSE(delegate.heard.empty());
    EXPECT_EQ(delegate.heard.back(), "active")
        << "the delegate was last told the application is in the background";
    std::string order;
    for (const std::string& call : delegate.heard) {
        order += call + " ";
    }
    EXPECT_TRUE(delegate.wrong.empty())
        << "heard while the application was elsewhere, in the order " << order;
}

// The last window taken down ends the run, as closing it does. A touch that
// the engine hears cancelled as the window goes may put the window back:
// then a window is shown and the run goes on.
TEST(PlatformCallOutProbe, WindowShownAgainAsItsTouchIsCancelledKeepsTheRunGoing) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();
    lark::LKEAGLView* view = rig.view();
    auto* listener = lark::EventListenerTouchOneByOne::create();
    listener->touchBegan = [](lark::Touch*, lark::Event*) { return true; };
    listener->touchCancelled = [view](lark::Touch*, lark::Event*) { view->makeKeyAndVisible(); };
    rig.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    lark::LKRunLoop* runLoop = lark::LKRunLoop::main();
    bool runningAfter = false;
    bool shownAfter = false;
    bool done = false;
    lark::LKDisplayLink* link = lark::LKDisplayLink::create([&](lark::LKDisplayLink* self) {
        if (done) {
            return;
        }
        done = true;
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.windowID = view->getWindowID();
        press.button.button = SDL_BUTTON_LEFT;
        press.button.state = SDL_PRESSED;
        press.button.x = 20;
        press.button.y = 20;
        SDL_PushEvent(&press);
        runLoop->runOnce();
        view->removeFromSuperview();
        runningAfter = runLoop->isRunning();
        shownAfter = lark::LKEAGLView::viewForWindowID(0) == view;
        self->invalidate();
        runLoop->stop();
    });
    ASSERT_NE(link, nullptr);
    link->addToRunLoop(runLoop);
    runLoop->run();
    rig.director()->getEventDispatcher()->removeEventListener(listener);

    ASSERT_TRUE(done);
    ASSERT_TRUE(shownAfter) << "the cancel's listener did not put the window back";
    EXPECT_TRUE(runningAfter) << "the run was ended while a window is shown";
}

// A window taken down ends the touches in progress on it: its overlays hear
// no more of theirs. That holds too for the touch whose beginning the
// overlay claims as its handler takes the window down.
TEST(PlatformCallOutProbe, OverlayTakingItsWindowDownAsItClaimsHearsNoMoreOfTheTouch) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    lark::LKEAGLView* second =
        lark::LKEAGLView::viewWithFrame(lark::Rect(0, 0, 160, 284), lark::kEAGLColorFormatRGBA8);
    ASSERT_NE(second, nullptr);
    const lark::RetainGuard keep(second);
    second->setMultipleTouchEnabled(true);
    second->makeKeyAndVisible();
    rig.pump();
    rig.view()->makeCurrent();

    lark::LKOverlayView* overlay = lark::LKOverlayView::create();
    overlay->setFrame(lark::Rect(0, 0, 160, 284));
    std::vector<std::string> heard;
    overlay->setTouchHandler(
        [&heard, second](lark::LKOverlayView*, lark::LKOverlayView::TouchPhase phase, const lark::Vec2&) {
            heard.push_back(phase == lark::LKOverlayView::TouchPhase::Began ? "began" : "later");
            if (phase == lark::LKOverlayView::TouchPhase::Began) {
                second->removeFromSuperview();
            }
            return true;
        });
    second->addOverlay(overlay);

    const Uint32 window = second->getWindowID();
    pushFinger(window, SDL_FINGERDOWN, 4, 0.5f, 0.5f);
    rig.pump();
    ASSERT_EQ(heard, std::vector<std::string>{"began"});
    pushFinger(window, SDL_FINGERUP, 4, 0.5f, 0.5f);
    rig.pump();
    rig.view()->makeCurrent();
    second->removeOverlay(overlay);
    EXPECT_EQ(heard, std::vector<std::string>{"began"})
        << "the overlay heard its touch after its window went";
}

} // namespace
