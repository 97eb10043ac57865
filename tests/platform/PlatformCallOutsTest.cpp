// Seeded random runs of hostile implementations of every interface through
// which the platform calls out (tests/scripts/platform_callouts.sh lists them
// from the headers): the application delegate, the overlays' touch, wheel
// and paint handlers, the device's orientation observers, the keyboard's notices and
// the text-input delegate's typing, the web page view's delegate and the web
// wrapper's callbacks, the display links and the screenshot callbacks, and
// the video controller's calls of its player's orientation and event
// callbacks. Each call at random closes a window or opens one, takes an overlay down, turns
// the device, opens or closes the keyboard, lets go of what owns it (the
// delegate cleared, the page view or wrapper released, the observer or
// listener removed, the link invalidated), or does nothing, and sometimes
// throws after. The run drives the platform as its outside does: SDL's mouse,
// finger, wheel, key, text and window events through the application's event
// routing, the views' touch entry points called directly, frames through the
// director, refreshes of the run loop, the application's own run, page loads.
//
// After every step:
// - each orientation observer has heard each turn once, and last the
//   device's orientation;
// - each keyboard listener has heard the keyboard's moves in an order the
//   keyboard can take (no "did show" twice, none without its "will"), and
//   last where the keyboard is;
// - the application delegate heard a move's second call only right after
//   its first, each while the application was where the call says;
// - an overlay heard the later phases of a touch only for touches it
//   claimed, and only while it was on its view, and was painted only
//   there, inside its picture; the engine and the overlays
//   have no touch left open once a gesture is over;
// - a page delegate heard at most one answer for each question, about what
//   it was asked;
// - no display link was called twice in one refresh, no screenshot callback
//   twice;
// - a video's movie view is turned as the device is, when it is upright or
//   on its side;
// and a view that went is never called (the sanitizer ends the program, the
// seed and its replay printed first).
//
// The seeds share one platform view and director, so a failing seed is
// replayed with the seeds before it in the batch (LARK_SEEDS=<first>:<count>,
// printed with it). At the end of a default run, every member the script
// lists must have been called by the run, so that a new member of those
// interfaces cannot go untested.

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/GLView.h"
#include "core/ScopeExit.h"
#include "core/Touch.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKDevice.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "platform/LKWebPageView.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "platform/UIWebViewWrapper.h"
#include "scene/IMEDelegate.h"
#include "scene/IMEDispatcher.h"
#include "scene/Scene.h"
#include "support/HangLimit.h"
#include "support/Seeds.h"
#include "widgets/VideoPlayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using lark::LKDevice;
using lark::LKEAGLView;
using lark::LKOverlayView;
using lark::LKWebPageView;
using lark::Rect;
using lark::Vec2;
using lark::test::pushFinger;
using lark::test::pushKey;
using lark::test::pushMouseButton;
using lark::test::pushMouseMotion;
using lark::test::pushText;
using lark::test::pushWindowEvent;

constexpr int kSteps = 14;
constexpr int kMostWindows = 3;
constexpr float kWide = 640;
constexpr float kHigh = 1136;

// What a hostile call throws; the step that drove it catches it.
struct Thrown {};

class Random {
public:
    explicit Random(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return static_cast<uint32_t>(_state >> 32);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    Vec2 point() { return Vec2(static_cast<float>(below(640)), static_cast<float>(below(1136))); }

private:
    uint64_t _state;
};

// How often the run called each member of the platform's interfaces.
std::map<std::string, uint64_t> g_called;

class World;

// An overlay the run made, with what it heard: the touches it claimed and
// has not heard the end of.
struct OverlayProbe {
    std::string name;
    uint32_t window = 0;
    LKOverlayView* overlay = nullptr; // looked at only while on its view
    bool gone = false;
    int open = 0;
};

// The keyboard as a listener hears it.
enum class Keyboard { Hidden, Showing, Shown, Hiding };

class KeyListener : public lark::IMEDelegate {
public:
    KeyListener(World& world, std::string name, Keyboard state)
        : _world(world), name(std::move(name)), state(state) {}
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char*, size_t) override;
    void deleteBackward() override;
    void keyboardWillShow(lark::KeyboardNotificationInfo&) override;
    void keyboardDidShow(lark::KeyboardNotificationInfo&) override;
    void keyboardWillHide(lark::KeyboardNotificationInfo&) override;
    void keyboardDidHide(lark::KeyboardNotificationInfo&) override;

private:
    /// A notice the listener may hear in the states `from` (a set of bits,
    /// one for each state), taking it to `to`.
    void hear(const char* member, unsigned from, Keyboard to);
    World& _world;

public:
    const std::string name;
    Keyboard state;
    bool registered = true;
};

struct TurnObserver {
    std::string name;
    int token = 0;
    int last = 0;
    bool registered = true;
};

class AppDelegate : public lark::LKApplicationDelegate {
public:
    AppDelegate(World& world, std::string name) : _world(world), name(std::move(name)) {}
    bool applicationDidFinishLaunching() override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;

private:
    void move(const char* member, bool background, const char* first);
    World& _world;

public:
    const std::string name;
    bool launched = false;
};

// A page view the run holds, and its delegate; or a web wrapper and its
// callbacks. Either hears questions and answers about what it was asked.
struct PageProbe : public LKWebPageView::Delegate {
    PageProbe(World& world, std::string name) : world(world), name(std::move(name)) {}
    bool shouldStartLoad(LKWebPageView* view, const std::string& url,
                         LKWebPageView::NavigationType type) override;
    void didFinishLoad(LKWebPageView* view) override;
    void didFailLoad(LKWebPageView* view, const std::string& failingURL, const std::string& reason) override;
    bool asked(const char* member, const std::string& url);
    void answered(const char* member, const std::string& url);
    /// The owner lets go: it clears what it set, then releases.
    void letGo();

    World& world;
    const std::string name;
    LKWebPageView* page = nullptr;             // held while not gone
    lark::UIWebViewWrapper* wrapper = nullptr; // held while not gone
    std::string question;                      // the last question, until it is answered
    bool gone = false;
};

struct LinkProbe {
    std::string name;
    lark::LKDisplayLink* link = nullptr; // held by the run until the seed ends
    uint64_t lastRefresh = 0;
};

class World {
public:
    World(lark::test::ViewRig& rig, uint64_t seed, bool showSteps)
        : rig(rig), random(seed), _showSteps(showSteps) {}

    std::string play();

    // A hostile call's choice: what it does to what called it.
    void act(const char* member, const std::function<void()>& letGo);
    void fail(const std::string& what) {
        show("broken: " + what);
        if (violation.empty()) {
            violation = what;
        }
    }
    bool onItsView(OverlayProbe& probe) {
        if (probe.gone) {
            return false;
        }
        LKEAGLView* view = LKEAGLView::viewForWindowID(probe.window);
        if (!view || !view->getOverlays().contains(probe.overlay)) {
            probe.gone = true;
        }
        return !probe.gone;
    }
    LKEAGLView* main() const { return rig.view(); }

    lark::test::ViewRig& rig;
    Random random;
    std::string violation;
    bool quiet = false;
    std::string lastAppCall; // "<delegate> <member>"
    uint64_t refreshes = 0;
    std::vector<std::unique_ptr<OverlayProbe>> overlays;
    std::vector<std::unique_ptr<KeyListener>> listeners;
    std::vector<std::unique_ptr<TurnObserver>> observers;
    std::vector<std::unique_ptr<AppDelegate>> delegates;
    std::vector<std::unique_ptr<PageProbe>> pages;
    std::vector<std::unique_ptr<LinkProbe>> links;
    lark::experimental::ui::VideoPlayer* video = nullptr; // held while not let go of
    std::map<int, int> shots;                             // screenshot callbacks asked for, and their calls
    std::set<int> engineOpen;                             // the engine's touches begun and not ended

private:
    void setUp();
    void tearDown();
    void step();
    void check(const std::string& after);
    void show(const std::string& text) {
        if (_showSteps) {
            std::printf("  %s\n", text.c_str());
        }
    }

    // The hostile actions.
    void closeWindow();
    void openWindow();
    void takeOverlayDown();
    void moveKeyboard();

    // The run's own steps.
    void pumpAll();
    std::vector<LKEAGLView*> liveViews();
    LKEAGLView* anyView();
    void addOverlay(LKEAGLView* view, const std::string& name, const Rect& frame);
    void mouseGesture();
    void fingerGesture();
    void directGesture();
    void wheel();
    void minimise();
    void turn();
    void keyboard();
    void frame();
    void refresh();
    void navigate();
    void finishVideo();
    void runApplication();

    std::vector<uint32_t> _windows; // the windows the run opened
    lark::EventListenerTouchOneByOne* _engine = nullptr;
    int _depth = 0;
    int _nextShot = 0;
    uint32_t _mainHeld = 0;
    bool _showSteps;
};

// The hostile implementations. -------------------------------------------------

void World::act(const char* member, const std::function<void()>& letGo) {
    ++g_called[member];
    if (quiet || _depth >= 2) {
        return;
    }
    ++_depth;
    const lark::ScopeExit back([this] { --_depth; });
    const int choice = random.below(100);
    show(std::string(static_cast<size_t>(_depth) * 2, ' ') + member + " acts (" + std::to_string(choice) +
         ")");
    if (choice < 35) {
        // Nothing.
    } else if (choice < 45) {
        closeWindow();
    } else if (choice < 50) {
        openWindow();
    } else if (choice < 60) {
        takeOverlayDown();
    } else if (choice < 70) {
        LKDevice::currentDevice()->setOrientation(random.below(7));
    } else if (choice < 80) {
        moveKeyboard();
    } else if (choice < 90) {
        if (letGo) {
            letGo();
        }
    }
    if (random.chance(12)) {
        throw Thrown();
    }
}

constexpr unsigned bit(Keyboard state) {
    return 1u << static_cast<unsigned>(state);
}

void KeyListener::hear(const char* member, unsigned from, Keyboard to) {
    if (!(from & bit(state))) {
        _world.fail(name + " heard " + member + " in state " + std::to_string(static_cast<int>(state)));
    }
    state = to;
    _world.act(member, [this] {
        registered = false;
        lark::IMEDispatcher::getInstance()->removeDelegate(this);
    });
}

// A "will" may come in any state but its own: a move that a listener before
// this one ended by a move of its own is told to this one no further, and it
// hears the new one. A "did" ends its own "will" alone: twice, or without
// it, is a notice told twice or one told after the move was undone.
void KeyListener::keyboardWillShow(lark::KeyboardNotificationInfo&) {
    hear("IMEDelegate::keyboardWillShow", ~bit(Keyboard::Showing), Keyboard::Showing);
}
void KeyListener::keyboardDidShow(lark::KeyboardNotificationInfo&) {
    hear("IMEDelegate::keyboardDidShow", bit(Keyboard::Showing), Keyboard::Shown);
}
void KeyListener::keyboardWillHide(lark::KeyboardNotificationInfo&) {
    hear("IMEDelegate::keyboardWillHide", ~bit(Keyboard::Hiding), Keyboard::Hiding);
}
void KeyListener::keyboardDidHide(lark::KeyboardNotificationInfo&) {
    hear("IMEDelegate::keyboardDidHide", bit(Keyboard::Hiding), Keyboard::Hidden);
}

void KeyListener::insertText(const char*, size_t) {
    _world.act("IMEDelegate::insertText", [this] { detachWithIME(); });
}
void KeyListener::deleteBackward() {
    _world.act("IMEDelegate::deleteBackward", [this] { detachWithIME(); });
}

void AppDelegate::move(const char* member, bool background, const char* first) {
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    if (application->isInBackground() != background) {
        _world.fail(name + " heard " + member + " with the application " +
                    (background ? "in the foreground" : "in the background"));
    }
    if (first && _world.lastAppCall != name + " " + first) {
        _world.fail(name + " heard " + member + " after \"" + _world.lastAppCall + "\"");
    }
    _world.lastAppCall = name + " " + member;
    _world.act(member, [this, application] {
        // Cleared, or handed to another delegate.
        AppDelegate* other = _world.delegates[static_cast<size_t>(_world.random.below(2))].get();
        application->setDelegate(other == this ? nullptr : other);
    });
}

bool AppDelegate::applicationDidFinishLaunching() {
    if (launched) {
        _world.fail(name + " launched twice");
    }
    launched = true;
    _world.lastAppCall = name + " launch";
    _world.act("LKApplicationDelegate::applicationDidFinishLaunching", nullptr);
    return _world.random.chance(90);
}
void AppDelegate::applicationWillResignActive() {
    move("LKApplicationDelegate::applicationWillResignActive", true, nullptr);
}
void AppDelegate::applicationDidEnterBackground() {
    move("LKApplicationDelegate::applicationDidEnterBackground", true,
         "LKApplicationDelegate::applicationWillResignActive");
}
void AppDelegate::applicationWillEnterForeground() {
    move("LKApplicationDelegate::applicationWillEnterForeground", false, nullptr);
}
void AppDelegate::applicationDidBecomeActive() {
    move("LKApplicationDelegate::applicationDidBecomeActive", false,
         "LKApplicationDelegate::applicationWillEnterForeground");
}
void AppDelegate::applicationWillTerminate() {
    // The delegate of the run's end, which may be another than its launch's.
    launched = false;
    _world.lastAppCall = name + " terminate";
    _world.act("LKApplicationDelegate::applicationWillTerminate", nullptr);
}

void PageProbe::letGo() {
    if (gone) {
        return;
    }
    gone = true;
    if (page) {
        page->setDelegate(nullptr);
        page->release();
    } else {
        wrapper->release();
    }
}

bool PageProbe::asked(const char* member, const std::string& url) {
    question = url;
    world.act(member, [this] { letGo(); });
    return world.random.chance(85);
}

void PageProbe::answered(const char* member, const std::string& url) {
    if (question.empty()) {
        world.fail(name + " heard " + member + " for " + url + " with no question open");
    } else if (url != question) {
        world.fail(name + " heard " + member + " for " + url + ", asked about " + question);
    }
    question.clear();
    world.act(member, [this] { letGo(); });
}

bool PageProbe::shouldStartLoad(LKWebPageView*, const std::string& url, LKWebPageView::NavigationType) {
    return asked("LKWebPageView::Delegate::shouldStartLoad", url);
}
void PageProbe::didFinishLoad(LKWebPageView* view) {
    answered("LKWebPageView::Delegate::didFinishLoad", view->currentURL());
}
void PageProbe::didFailLoad(LKWebPageView*, const std::string& failingURL, const std::string&) {
    answered("LKWebPageView::Delegate::didFailLoad", failingURL);
}

// The hostile actions. ---------------------------------------------------------

std::vector<LKEAGLView*> World::liveViews() {
    std::vector<LKEAGLView*> views{main()};
    for (uint32_t window : _windows) {
        if (LKEAGLView* view = LKEAGLView::viewForWindowID(window)) {
            views.push_back(view);
        }
    }
    return views;
}

LKEAGLView* World::anyView() {
    const std::vector<LKEAGLView*> views = liveViews();
    return views[static_cast<size_t>(random.below(static_cast<int>(views.size())))];
}

void World::closeWindow() {
    // Any window the run opened; the platform view of the director stays.
    const std::vector<LKEAGLView*> views = liveViews();
    if (views.size() > 1) {
        LKEAGLView* view = views[1 + static_cast<size_t>(random.below(static_cast<int>(views.size()) - 1))];
        show("close window " + std::to_string(view->getWindowID()));
        view->removeFromSuperview();
        main()->makeCurrent();
    }
}

void World::openWindow() {
    if (liveViews().size() > kMostWindows) {
        return;
    }
    LKEAGLView* view = LKEAGLView::viewWithFrame(Rect(0, 0, kWide, kHigh), lark::kEAGLColorFormatRGBA8);
    if (!view) {
        fail("no window could be opened");
        return;
    }
    view->setMultipleTouchEnabled(true);
    view->makeKeyAndVisible();
    _windows.push_back(view->getWindowID());
    show("open window " + std::to_string(view->getWindowID()));
    main()->makeCurrent();
}

void World::takeOverlayDown() {
    const size_t pick = static_cast<size_t>(random.below(static_cast<int>(overlays.size())));
    OverlayProbe& probe = *overlays[pick];
    if (onItsView(probe)) {
        show("take " + probe.name + " down");
        LKEAGLView::viewForWindowID(probe.window)->removeOverlay(probe.overlay);
        probe.gone = true;
    }
}

void World::moveKeyboard() {
    // Through the GL view, as the engine's text input does.
    main()->isFirstResponder() ? main()->resignFirstResponder() : main()->becomeFirstResponder();
}

// The run's steps. -------------------------------------------------------------

void World::addOverlay(LKEAGLView* view, const std::string& name, const Rect& frame) {
    auto probe = std::make_unique<OverlayProbe>();
    probe->name = name;
    probe->window = view->getWindowID();
    probe->overlay = LKOverlayView::create();
    probe->overlay->setFrame(frame);
    OverlayProbe* p = probe.get();
    probe->overlay->setTouchHandler(
        [this, p](LKOverlayView* self, LKOverlayView::TouchPhase phase, const Vec2&) {
            if (!onItsView(*p)) {
                fail(p->name + " was told of a touch off its view");
            }
            const bool claims = random.chance(60);
            if (phase != LKOverlayView::TouchPhase::Began) {
                if (p->open <= 0) {
                    fail(p->name + " heard a later phase of a touch it did not claim");
                }
                if (phase != LKOverlayView::TouchPhase::Moved) {
                    --p->open;
                }
            }
            const auto letGo = [this, p] {
                if (onItsView(*p)) {
                    LKEAGLView::viewForWindowID(p->window)->removeOverlay(p->overlay);
                    p->gone = true;
                }
            };
            act("LKOverlayView::TouchHandler", letGo);
            if (phase == LKOverlayView::TouchPhase::Began && claims && onItsView(*p)) {
                ++p->open;
            }
            return claims;
        });
    probe->overlay->setWheelHandler([this, p](LKOverlayView* self, const Vec2&, const Vec2& notches) {
        if (!onItsView(*p)) {
            fail(p->name + " was told of a wheel off its view");
        }
        // What the overlay shows moves: what comes into view is painted in the next frame.
        self->scrollContent(0, static_cast<int>(notches.y * 7));
        act("LKOverlayView::WheelHandler", nullptr);
        return random.chance(50);
    });
    // Its picture is painted when it is marked, in a frame: while it is on
    // its view, only inside the picture.
    probe->overlay->setPictureSize(static_cast<int>(frame.size.width) / 4,
                                   static_cast<int>(frame.size.height) / 4);
    probe->overlay->setPaintHandler(
        [this, p](LKOverlayView* self, const LKOverlayView::PaintArea& area, uint8_t* pixels, size_t stride) {
            if (!onItsView(*p)) {
                fail(p->name + " was painted off its view");
            }
            if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
                area.x + area.width > self->getPixelsWide() || area.y + area.height > self->getPixelsHigh()) {
                fail(p->name + " was asked to paint outside its picture");
                return;
            }
            for (int row = 0; row < area.height; ++row) {
                std::fill_n(pixels + static_cast<size_t>(row) * stride, static_cast<size_t>(area.width) * 4,
                            uint8_t(row * 9));
            }
            if (random.chance(30)) {
                self->setNeedsDisplayInArea({random.below(40), random.below(40), 1 + random.below(40), 9});
            }
            act("LKOverlayView::PaintHandler", [this, p] {
                if (onItsView(*p)) {
                    LKEAGLView::viewForWindowID(p->window)->removeOverlay(p->overlay);
                    p->gone = true;
                }
            });
        });
    view->addOverlay(probe->overlay);
    overlays.push_back(std::move(probe));
}

void World::setUp() {
    LKDevice* device = LKDevice::currentDevice();
    lark::Director* director = rig.director();
    _engine = lark::EventListenerTouchOneByOne::create();
    _engine->touchBegan = [this](lark::Touch* touch, lark::Event*) {
        engineOpen.insert(touch->getId());
        return true;
    };
    const auto ended = [this](lark::Touch* touch, lark::Event*) {
        if (engineOpen.erase(touch->getId()) == 0) {
            fail("the engine heard the end of a touch it had not begun");
        }
    };
    _engine->touchEnded = ended;
    _engine->touchCancelled = ended;
    director->getEventDispatcher()->addListenerWithFixedPriority(_engine, 1);

    addOverlay(main(), "main overlay 1", Rect(0, 0, 320, 300));
    addOverlay(main(), "main overlay 2", Rect(200, 200, 300, 300));
    addOverlay(main(), "main overlay 3", Rect(100, 700, 400, 300));
    openWindow();
    if (LKEAGLView* second = LKEAGLView::viewForWindowID(_windows.back())) {
        addOverlay(second, "second overlay 1", Rect(0, 0, 400, 400));
        addOverlay(second, "second overlay 2", Rect(300, 300, 300, 600));
    }
    for (int i = 0; i < 3; ++i) {
        listeners.push_back(
            std::make_unique<KeyListener>(*this, "listener " + std::to_string(i), Keyboard::Hidden));
    }
    listeners[0]->attachWithIME();
    for (int i = 0; i < 3; ++i) {
        auto observer = std::make_unique<TurnObserver>();
        observer->name = "observer " + std::to_string(i);
        observer->last = device->getOrientation();
        TurnObserver* o = observer.get();
        observer->token = device->addOrientationObserver([this, o, device](int orientation) {
            if (!o->registered) {
                fail(o->name + " heard a turn after it was removed");
            }
            show(o->name + " hears " + std::to_string(orientation));
            if (orientation == o->last) {
                fail(o->name + " heard the turn to " + std::to_string(orientation) + " twice");
            }
            o->last = orientation;
            act("LKDevice::OrientationObserver", [o, device] {
                o->registered = false;
                device->removeOrientationObserver(o->token);
            });
        });
        observers.push_back(std::move(observer));
    }
    for (int i = 0; i < 2; ++i) {
        delegates.push_back(std::make_unique<AppDelegate>(*this, "delegate " + std::to_string(i)));
    }
    lark::LKPlatformApplication::sharedApplication()->setDelegate(delegates[0].get());
    for (int i = 0; i < 2; ++i) {
        auto probe = std::make_unique<PageProbe>(*this, "page " + std::to_string(i));
        probe->page = LKWebPageView::create();
        probe->page->retain();
        probe->page->setDelegate(probe.get());
        probe->page->addToView(main());
        probe->page->setFrame(i == 0 ? Rect(0, 400, 640, 300) : Rect(0, 800, 640, 336));
        pages.push_back(std::move(probe));
    }
    {
        auto probe = std::make_unique<PageProbe>(*this, "wrapper");
        probe->wrapper = lark::UIWebViewWrapper::webViewWrapper();
        probe->wrapper->retain();
        probe->wrapper->setJavascriptInterfaceScheme("larkjs");
        PageProbe* p = probe.get();
        probe->wrapper->setShouldStartLoading(
            [p](const std::string& url) { return p->asked("UIWebViewWrapper::ShouldStartLoading", url); });
        probe->wrapper->setDidFinishLoading(
            [p](const std::string& url) { p->answered("UIWebViewWrapper::UrlCallback", url); });
        probe->wrapper->setDidFailLoading(
            [p](const std::string& url) { p->answered("UIWebViewWrapper::UrlCallback", url); });
        // A script's call is a question of its own, never answered.
        probe->wrapper->setOnJsCallback([p](const std::string& url) {
            p->asked("UIWebViewWrapper::UrlCallback", url);
            p->question.clear();
        });
        probe->wrapper->setFrame(0, 0, 640, 200);
        pages.push_back(std::move(probe));
    }
    video = lark::experimental::ui::VideoPlayer::create();
    video->retain();
    const auto letGoOfVideo = [this] {
        if (lark::experimental::ui::VideoPlayer* held = video) {
            video = nullptr;
            held->release();
        }
    };
    video->setOrientationCallback(
        [this, letGoOfVideo](int) { act("VideoPlayer::OrientationCallback", letGoOfVideo); });
    video->addEventListener([this, letGoOfVideo](lark::Ref*, lark::experimental::ui::VideoPlayer::EventType) {
        act("VideoPlayer::ccVideoPlayerCallback", letGoOfVideo);
    });
    for (int i = 0; i < 2; ++i) {
        auto probe = std::make_unique<LinkProbe>();
        probe->name = "link " + std::to_string(i);
        LinkProbe* p = probe.get();
        probe->link = lark::LKDisplayLink::create([this, p](lark::LKDisplayLink* self) {
            if (p->lastRefresh == refreshes) {
                fail(p->name + " was called twice in one refresh");
            }
            p->lastRefresh = refreshes;
            act("LKDisplayLink::Callback", [self] { self->invalidate(); });
        });
        probe->link->retain();
        probe->link->addToRunLoop(lark::LKRunLoop::main());
        links.push_back(std::move(probe));
    }
}

void World::pumpAll() {
    // A handler that throws leaves the events after it for the next pass.
    for (int pass = 0; pass < 32; ++pass) {
        try {
            rig.pump();
            return;
        } catch (const Thrown&) {
        }
    }
    fail("events kept throwing");
}

void World::mouseGesture() {
    LKEAGLView* view = anyView();
    const uint32_t window = view->getWindowID();
    show("mouse on window " + std::to_string(window));
    const Vec2 from = random.point();
    const Vec2 to = random.chance(50) ? from : random.point();
    const bool oneBatch = random.chance(50);
    const auto push = [&](Uint32 type, const Vec2& at) {
        const int x = static_cast<int>(at.x);
        const int y = static_cast<int>(at.y);
        if (type == SDL_MOUSEMOTION) {
            pushMouseMotion(window, x, y);
        } else {
            pushMouseButton(window, type == SDL_MOUSEBUTTONDOWN, x, y);
        }
        if (!oneBatch) {
            pumpAll();
        }
    };
    push(SDL_MOUSEBUTTONDOWN, from);
    push(SDL_MOUSEMOTION, to);
    push(SDL_MOUSEBUTTONUP, to);
    pumpAll();
}

void World::fingerGesture() {
    LKEAGLView* view = anyView();
    const uint32_t window = view->getWindowID();
    const int count = 1 + random.below(3);
    show("fingers " + std::to_string(count) + " on window " + std::to_string(window));
    std::vector<Vec2> at;
    for (int i = 0; i < count; ++i) {
        at.push_back(random.point());
    }
    for (Uint32 type : {Uint32(SDL_FINGERDOWN), Uint32(SDL_FINGERMOTION), Uint32(SDL_FINGERUP)}) {
        for (int i = 0; i < count; ++i) {
            pushFinger(window, type, i, at[static_cast<size_t>(i)].x / kWide,
                       at[static_cast<size_t>(i)].y / kHigh);
        }
        pumpAll();
    }
}

void World::directGesture() {
    LKEAGLView* view = anyView();
    const uint32_t window = view->getWindowID();
    // Held by the run for the gesture: the platform's caller holds its view.
    view->retain();
    const lark::ScopeExit letGo([view] { view->release(); });
    std::vector<LKEAGLView::TouchPoint> touches;
    const int count = 1 + random.below(3);
    for (int i = 0; i < count; ++i) {
        touches.push_back({100 + i, random.point()});
    }
    const bool cancelled = random.chance(25);
    show("entry points, " + std::to_string(count) + " touches on window " + std::to_string(window));
    const auto call = [&](void (LKEAGLView::*entry)(const std::vector<LKEAGLView::TouchPoint>&)) {
        try {
            (view->*entry)(touches);
        } catch (const Thrown&) {
        }
    };
    call(&LKEAGLView::touchesBegan);
    call(&LKEAGLView::touchesMoved);
    call(cancelled ? &LKEAGLView::touchesCancelled : &LKEAGLView::touchesEnded);
}

void World::wheel() {
    LKEAGLView* view = anyView();
    show("wheel on window " + std::to_string(view->getWindowID()));
    const Vec2 at = random.point();
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = view->getWindowID();
    event.wheel.preciseY = static_cast<float>(random.below(5) - 2);
    event.wheel.mouseX = static_cast<int>(at.x);
    event.wheel.mouseY = static_cast<int>(at.y);
    SDL_PushEvent(&event);
    pumpAll();
}

void World::minimise() {
    LKEAGLView* view = anyView();
    const bool minimised = random.chance(50);
    show(std::string(minimised ? "minimise" : "restore") + " window " + std::to_string(view->getWindowID()));
    pushWindowEvent(view->getWindowID(), minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED);
    pumpAll();
}

void World::turn() {
    const int orientation = random.below(7);
    show("turn to " + std::to_string(orientation));
    if (orientation > 0 && random.chance(50)) {
        pushKey(anyView()->getWindowID(), SDLK_F1 + orientation - 1, true);
        pumpAll();
        return;
    }
    try {
        LKDevice::currentDevice()->setOrientation(orientation);
    } catch (const Thrown&) {
    }
}

void World::keyboard() {
    const int what = random.below(4);
    show(what == 0 ? "keyboard switched" : "typing");
    if (what == 0) {
        try {
            rig.glView()->setIMEKeyboardState(!main()->isFirstResponder());
        } catch (const Thrown&) {
        }
        return;
    }
    if (what == 1) {
        pushText(main()->getWindowID(), "ab");
    } else {
        pushKey(main()->getWindowID(), what == 2 ? SDLK_BACKSPACE : SDLK_RETURN, true);
    }
    pumpAll();
}

void World::frame() {
    const int count = random.below(3);
    show("frame, " + std::to_string(count) + " screenshots");
    for (int i = 0; i < count; ++i) {
        const int shot = _nextShot++;
        shots[shot] = 0;
        main()->screenshotAfterNextSwap([this, shot](int, int, const std::vector<uint8_t>&) {
            if (++shots[shot] > 1) {
                fail("screenshot " + std::to_string(shot) + " was called twice");
            }
            act("LKEAGLView::ScreenshotCallback", nullptr);
        });
    }
    try {
        rig.harness().frame();
    } catch (const Thrown&) {
    }
}

void World::refresh() {
    show("refresh");
    ++refreshes;
    try {
        lark::LKRunLoop::main()->refresh();
    } catch (const Thrown&) {
    }
}

void World::navigate() {
    PageProbe& probe = *pages[static_cast<size_t>(random.below(static_cast<int>(pages.size())))];
    if (probe.gone) {
        return;
    }
    const int what = random.below(6);
    show(probe.name + " navigates (" + std::to_string(what) + ")");
    const std::string base = "http://pages.test/" + std::to_string(random.below(4)) + "/";
    // Links lead where nothing is fetched: their loads fail at once.
    const std::string html =
        "<title>T</title><p><a href=\"ftp://files.test/a\">A</a> <a href=\"ftp://files.test/"
        "b\">B</a></p><p>Text.</p>";
    // A question may let go of the page view or the wrapper: held for the call.
    lark::Ref* held = probe.page ? static_cast<lark::Ref*>(probe.page) : probe.wrapper;
    held->retain();
    const lark::ScopeExit letGo([held] { held->release(); });
    try {
        if (probe.wrapper) {
            switch (what) {
            case 0:
                probe.wrapper->loadUrl("larkjs://call");
                break;
            case 1:
                probe.wrapper->loadUrl("ftp://files.test/c");
                break;
            case 2:
                probe.wrapper->reload();
                break;
            default:
                probe.wrapper->loadHTMLString(html, "/pages/");
                break;
            }
            return;
        }
        switch (what) {
        case 0:
            probe.page->loadHTMLString(html, base);
            break;
        case 1:
            probe.page->loadData("plain text", "text/plain", "utf-8", base);
            break;
        case 2:
            probe.page->loadRequest("ftp://files.test/c");
            break;
        case 3:
            probe.page->reload();
            break;
        case 4:
            probe.page->goBack();
            break;
        default:
            probe.page->goForward();
            break;
        }
    } catch (const Thrown&) {
    }
}

void World::finishVideo() {
    if (!video) {
        return;
    }
    show("the video ends");
    lark::experimental::ui::VideoPlayer* held = video;
    held->retain();
    const lark::ScopeExit letGo([held] { held->release(); });
    try {
        held->getController()->videoFinished();
    } catch (const Thrown&) {
    }
}

void World::runApplication() {
    show("the application's run");
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    lark::LKApplicationDelegate* before = application->getDelegate();
    AppDelegate* delegate = delegates[static_cast<size_t>(random.below(2))].get();
    // The run ends at its first refresh.
    lark::LKDisplayLink* stopper = lark::LKDisplayLink::create([application](lark::LKDisplayLink* self) {
        self->invalidate();
        application->terminate();
    });
    stopper->addToRunLoop(lark::LKRunLoop::main());
    ++refreshes;
    try {
        application->run(delegate);
    } catch (const Thrown&) {
    }
    stopper->invalidate();
    delegate->launched = false;
    application->setDelegate(before);
}

void World::step() {
    const int kind = random.below(100);
    if (kind < 14) {
        mouseGesture();
    } else if (kind < 28) {
        fingerGesture();
    } else if (kind < 38) {
        directGesture();
    } else if (kind < 42) {
        wheel();
    } else if (kind < 50) {
        minimise();
    } else if (kind < 58) {
        turn();
    } else if (kind < 68) {
        keyboard();
    } else if (kind < 78) {
        frame();
    } else if (kind < 86) {
        refresh();
    } else if (kind < 94) {
        navigate();
    } else if (kind < 97) {
        finishVideo();
    } else {
        runApplication();
    }
    main()->makeCurrent();
}

void World::check(const std::string& after) {
    const auto broken = [&](const std::string& what) { fail(what + " (after " + after + ")"); };
    const int orientation = LKDevice::currentDevice()->getOrientation();
    for (const auto& observer : observers) {
        if (observer->registered && observer->last != orientation) {
            broken(observer->name + " last heard " + std::to_string(observer->last) + ", the device is at " +
                   std::to_string(orientation));
        }
    }
    const bool shown = main()->isKeyboardShown();
    if (shown != main()->isFirstResponder()) {
        broken("the keyboard is shown: " + std::to_string(shown) +
               ", taken: " + std::to_string(main()->isFirstResponder()));
    }
    for (const auto& listener : listeners) {
        if (listener->registered && listener->state != (shown ? Keyboard::Shown : Keyboard::Hidden)) {
            broken(listener->name + " last heard state " + std::to_string(static_cast<int>(listener->state)) +
                   " with the keyboard " + (shown ? "shown" : "hidden"));
        }
    }
    for (const auto& probe : overlays) {
        if (onItsView(*probe) && probe->open != 0) {
            broken(probe->name + " holds " + std::to_string(probe->open) + " touches after the gesture");
        }
    }
    if (!engineOpen.empty()) {
        broken(std::to_string(engineOpen.size()) + " touches of the engine left open");
    }
    if (video && orientation >= LKDevice::OrientationPortrait &&
        orientation <= LKDevice::OrientationLandscapeRight) {
        const bool side = orientation >= LKDevice::OrientationLandscapeLeft;
        const int tag = video->getController()->viewTag();
        if (tag !=
            (side ? lark::UIVideoViewWrapperIos::kTurnedQuarter : lark::UIVideoViewWrapperIos::kPortrait)) {
            broken("the movie view is turned " + std::to_string(tag) + " with the device at " +
                   std::to_string(orientation));
        }
    }
    if (main()->getReferenceCount() != _mainHeld) {
        broken("the platform view is held " + std::to_string(main()->getReferenceCount()) + " times, " +
               std::to_string(_mainHeld) + " before");
    }
}

void World::tearDown() {
    quiet = true;
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    if (application->isInBackground()) {
        pushWindowEvent(main()->getWindowID(), SDL_WINDOWEVENT_RESTORED);
        pumpAll();
    }
    application->setDelegate(nullptr);
    main()->resignFirstResponder();
    LKDevice::currentDevice()->setOrientation(LKDevice::OrientationPortrait);
    // The screenshots still waiting come with the next frames.
    for (int i = 0; i < 4; ++i) {
        rig.harness().frame();
    }
    for (const auto& shot : shots) {
        if (shot.second != 1) {
            fail("screenshot " + std::to_string(shot.first) + " was called " + std::to_string(shot.second) +
                 " times");
        }
    }
    for (const auto& probe : overlays) {
        if (onItsView(*probe)) {
            LKEAGLView::viewForWindowID(probe->window)->removeOverlay(probe->overlay);
        }
    }
    for (const auto& observer : observers) {
        if (observer->registered) {
            LKDevice::currentDevice()->removeOrientationObserver(observer->token);
        }
    }
    listeners.clear();
    for (const auto& probe : pages) {
        if (!probe->gone && probe->page) {
            probe->page->setDelegate(nullptr);
            probe->page->removeFromSuperview();
            probe->page->release();
        } else if (!probe->gone) {
            probe->wrapper->release();
        }
    }
    for (const auto& probe : links) {
        probe->link->invalidate();
        probe->link->release();
    }
    if (video) {
        video->release();
        video = nullptr;
    }
    for (uint32_t window : _windows) {
        if (LKEAGLView* view = LKEAGLView::viewForWindowID(window)) {
            view->removeFromSuperview();
        }
    }
    for (uint32_t window : _windows) {
        if (LKEAGLView::viewForWindowID(window)) {
            fail("window " + std::to_string(window) + " outlived the run");
        }
    }
    rig.director()->getEventDispatcher()->removeEventListener(_engine);
    main()->makeKeyAndVisible();
    main()->makeCurrent();
    rig.pump();
    rig.harness().frame();
}

std::string World::play() {
    setUp();
    // The pool lets go: what the run made is held by its owners alone. The
    // overlays' first paints, in this frame, act as the set-up: quietly.
    quiet = true;
    rig.harness().frame();
    quiet = false;
    _mainHeld = main()->getReferenceCount();
    check("the set-up");
    for (int i = 0; i < kSteps && violation.empty(); ++i) {
        step();
        check("step " + std::to_string(i));
    }
    tearDown();
    return violation;
}

// The members the script lists, from the headers.
std::set<std::string> listedMembers(int* status) {
    std::set<std::string> members;
    const std::string command =
        std::string("bash ") + LARK_SOURCE_DIR + "/tests/scripts/platform_callouts.sh " + LARK_SOURCE_DIR;
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        *status = -1;
        return members;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), out)) {
        std::string member(line);
        while (!member.empty() && (member.back() == '\n' || member.back() == '\r')) {
            member.pop_back();
        }
        if (!member.empty()) {
            members.insert(member);
        }
    }
    *status = pclose(out);
    return members;
}

// Listed members the run cannot call, and why.
const std::map<std::string, std::string> kNotCalled = {
    {"VLCInstance::LogListener", "libVLC calls it on its own threads while a player runs, "
                                 "where nothing may touch the engine or throw back "
                                 "into libVLC: it has no hostile choice to make"},
    {"UIVideoViewWrapperIos::MediaHandOverListener",
     "a test's seam, called on a player's command thread just before libVLC is given a media, where "
     "nothing may touch the engine: it has no hostile choice to make"},
};

TEST(PlatformCallOuts, HostileDelegatesAndObserversLeaveThePlatformSound) {
    setenv("LARK_VLC_OPTIONS", "--no-audio --aout=adummy --ignore-config", 0);
    lark::test::ViewRigOptions options;
    options.width = kWide;
    options.height = kHigh;
    lark::test::ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();
    g_called.clear();

    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 60);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    seeds.playBatch("PlatformCallOutsTest", [&](uint64_t seed) {
        const bool shown = seeds.replaying && seed + 1 == seeds.end();
        if (shown) {
            std::printf("seed %llu:\n", static_cast<unsigned long long>(seed));
        }
        World world(rig, seed, shown);
        return world.play();
    });
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));

    if (seeds.replaying) {
        return;
    }
    int status = 0;
    const std::set<std::string> members = listedMembers(&status);
    ASSERT_EQ(status, 0) << "tests/scripts/platform_callouts.sh failed";
    ASSERT_FALSE(members.empty());
    for (const std::string& member : members) {
        if (kNotCalled.count(member) == 0) {
            EXPECT_GT(g_called[member], 0u) << member
                                            << " was never called: the run has no hostile "
                                               "implementation of it";
        }
    }
    for (const auto& entry : kNotCalled) {
        EXPECT_EQ(members.count(entry.first), 1u) << entry.first << " is no longer listed";
    }
}

} // namespace
