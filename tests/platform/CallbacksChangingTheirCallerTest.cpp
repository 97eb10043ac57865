// The engine's widgets, text field, scroll view, layouts, focus navigation,
// video and web views, and the platform's own callers (overlays, the
// keyboard's notices, the application's delegate, the device's orientation
// observers, the run loop's display links), when a callback or delegate they
// call frees or changes its caller: removes it, lets go of its last
// reference, replaces the callback that is running or the delegate, disables
// or hides it, or throws. Driven as a user drives them, on the platform view:
// touches through the GL view or the platform's mouse events, keys and text
// through the platform's keyboard path (which reaches the text-input
// dispatcher), the device turned with F1 to F6, pages over HTTP, frames
// through the director. Each case runs in a fresh rig and asserts what the
// user sees after it, and what a callback that threw left held; a use after
// free ends the run under the sanitizer.

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/DisplayLinkDirector.h"
#include "core/EventDispatcher.h"
#include "core/EventFocus.h"
#include "core/EventKeyboard.h"
#include "core/EventListener.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/HttpClient.h"
#include "core/Touch.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKDevice.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/IMEDelegate.h"
#include "scene/IMEDispatcher.h"
#include "scene/Scene.h"
#include "scene/TextFieldDelegate.h"
#include "scene/TextFieldTTF.h"
#include "support/FrameWaits.h"
#include "support/HangLimit.h"
#include "support/HttpTestServer.h"
#include "widgets/Layout.h"
#include "widgets/LayoutComponent.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/ScrollView.h"
#include "widgets/VideoPlayer.h"
#include "widgets/WebView.h"
#include "widgets/Widget.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::LKEAGLView;
using lark::LKOverlayView;
using lark::Node;
using lark::Rect;
using lark::Ref;
using lark::Size;
using lark::TextFieldTTF;
using lark::Vec2;
using lark::experimental::ui::VideoPlayer;
using lark::experimental::ui::WebView;
using lark::extension::ScrollView;
using lark::test::pushKey;
using lark::test::pushMouseButton;
using lark::test::pushText;
using lark::test::pushWindowEvent;
using lark::ui::Layout;
using lark::ui::Widget;
using Log = std::vector<std::string>;
using Touch = Widget::TouchEventType;

// What a callback throws; the case catches it where it comes out.
struct Thrown {};

// Longer than any string kept inside the object: it lives on the heap, so a
// callback that reads it after its own storage was freed is caught.
const std::string kCaptured(64, 'c');

/// One screen on the platform view, 640 × 1136 points at one pixel a point,
/// so design points, screen points and pixels coincide (y from the top for
/// the screen).
class Stage {
public:
    Stage() {
        lark::test::ViewRigOptions options;
        options.width = 640;
        options.height = 1136;
        _rig = std::make_unique<lark::test::ViewRig>(options);
        scene = lark::Scene::create();
        _rig->director()->runWithScene(scene);
        frame();
        _ownChildren = scene->getChildrenCount();
    }
    ~Stage() {
        scene->removeAllChildren();
        frame();
    }

    bool valid() const { return _rig->valid(); }
    lark::test::ViewRig& rig() { return *_rig; }
    /// One pass of the frame loop; it also empties the autorelease pool, so
    /// what was made before is held by its parents alone afterwards.
    void frame() { _rig->harness().frame(); }

    void down(const Vec2& at, intptr_t id = 1) { touch(&lark::GLView::handleTouchesBegin, at, id); }
    void move(const Vec2& at, intptr_t id = 1) { touch(&lark::GLView::handleTouchesMove, at, id); }
    void up(const Vec2& at, intptr_t id = 1) { touch(&lark::GLView::handleTouchesEnd, at, id); }
    void tap(const Vec2& at) {
        down(at);
        up(at);
    }

    /// Typed text and keys, through SDL and the platform view.
    void type(const char* text) {
        pushText(_rig->view()->getWindowID(), text);
        _rig->pump();
    }
    void key(SDL_Keycode code) {
        pushKey(_rig->view()->getWindowID(), code, true);
        pushKey(_rig->view()->getWindowID(), code, false);
        _rig->pump();
    }

    /// The left mouse button, through SDL and the platform view.
    void mouse(bool down, const Vec2& at) {
        pushMouseButton(_rig->view()->getWindowID(), down, static_cast<int>(at.x), static_cast<int>(at.y));
        _rig->pump();
    }
    /// The window minimised (true) or restored, through SDL.
    void minimise(bool minimised) {
        pushWindowEvent(_rig->view()->getWindowID(),
                        minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED);
        _rig->pump();
    }

    /// The children a case added to the scene and left there.
    size_t added() const { return scene->getChildrenCount() - _ownChildren; }

    lark::Scene* scene = nullptr;

private:
    void touch(void (lark::GLView::*entry)(int, intptr_t[], float[], float[]), const Vec2& at, intptr_t id) {
        intptr_t ids[] = {id};
        float xs[] = {at.x};
        float ys[] = {1136 - at.y};
        (_rig->glView()->*entry)(1, ids, xs, ys);
    }

    std::unique_ptr<lark::test::ViewRig> _rig;
    size_t _ownChildren = 0; // the scene's camera
};

/// A touch-enabled widget on `frame` (design points) whose touch events and
/// clicks go to the log.
Widget* button(Node* parent, const Rect& frame, Log* log) {
    Widget* widget = Widget::create();
    widget->setIgnoreSize(false);
    widget->setContentSize(frame.size);
    widget->setAnchorPoint(Vec2(0, 0));
    widget->setPosition(frame.origin);
    widget->setTouchEnabled(true);
    widget->addTouchEventListener(
        [log](Ref*, Touch type) { log->push_back("event " + std::to_string(static_cast<int>(type))); });
    widget->addClickEventListener([log](Ref*) { log->push_back("click"); });
    parent->addChild(widget);
    return widget;
}

/// A widget whose own setPosition runs a hook once: where a layout pass or a
/// refit calls out.
class PlacedWidget : public Widget {
public:
    static PlacedWidget* make(const Size& size) {
        auto* widget = new PlacedWidget();
        widget->init();
        widget->autorelease();
        widget->setIgnoreSize(false);
        widget->setContentSize(size);
        return widget;
    }
    using Widget::setPosition;
    // Every setter of the position ends here.
    void setPosition(float x, float y) override {
        Widget::setPosition(x, y);
        if (onPlaced) {
            const std::function<void()> hook = std::move(onPlaced);
            onPlaced = nullptr;
            hook();
        }
    }
    std::function<void()> onPlaced;
};

/// A web view whose callbacks a test can set (the widget offers no setters).
class ProbeWebView : public WebView {
public:
    static ProbeWebView* make() {
        auto* view = new ProbeWebView();
        view->init();
        view->autorelease();
        return view;
    }
    void setDidFinish(WebViewCallback callback) { _onDidFinishLoading = std::move(callback); }
};

/// A text-field delegate that records what it is asked and runs a hook on
/// the questions a case picks.
class FieldDelegate : public lark::TextFieldDelegate {
public:
    bool onTextFieldDetach(TextFieldTTF* field) override {
        asked.push_back("detach");
        return onDetach && onDetach(field);
    }
    bool onTextFieldInsertText(TextFieldTTF* field, const char* text, size_t length) override {
        asked.push_back("insert " + std::string(text, length));
        return onInsert && onInsert(field, std::string(text, length));
    }
    bool onTextFieldDeleteBackward(TextFieldTTF* field, const char* text, size_t length) override {
        asked.push_back("delete " + std::string(text, length));
        return onDelete && onDelete(field);
    }
    bool onTextFieldVisit(TextFieldTTF* field, lark::Renderer*, const lark::Mat4&, uint32_t) override {
        if (!onVisit) {
            return false;
        }
        asked.push_back("visit");
        return onVisit(field);
    }
    std::function<bool(TextFieldTTF*)> onDetach;
    std::function<bool(TextFieldTTF*)> onVisit;
    std::function<bool(TextFieldTTF*, const std::string&)> onInsert;
    std::function<bool(TextFieldTTF*)> onDelete;
    Log asked;
};

class ScrollDelegate : public lark::extension::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView* view) override {
        heard.push_back("scroll");
        if (onScroll) {
            onScroll(view);
        }
    }
    void scrollViewDidZoom(ScrollView* view) override {
        heard.push_back("zoom");
        if (onZoom) {
            onZoom(view);
        }
    }
    std::function<void(ScrollView*)> onScroll;
    std::function<void(ScrollView*)> onZoom;
    Log heard;
};

/// Hears the focus events the dispatcher delivers.
class FocusListener : public lark::EventListener {
public:
    static FocusListener* create(std::function<void(lark::Event*)> callback) {
        return lark::makeRef<FocusListener>([&](FocusListener* listener) {
            return listener->init(Type::Custom, "__lk_focus_event", callback);
        });
    }
    bool checkAvailable() override { return true; }
    lark::EventListener* clone() override { return nullptr; }
};

TextFieldTTF* field(Node* parent, const Vec2& at, lark::TextFieldDelegate* delegate) {
    TextFieldTTF* field = TextFieldTTF::create("name", "Arial", 28);
    field->setPosition(at);
    field->setDelegate(delegate);
    parent->addChild(field);
    return field;
}

Layout* column(Node* parent, int count, std::vector<PlacedWidget*>* children) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::VERTICAL);
    layout->setContentSize(Size(300, 600));
    for (int i = 0; i < count; ++i) {
        PlacedWidget* child = PlacedWidget::make(Size(100, 50));
        child->setName(std::string(1, static_cast<char>('A' + i)));
        layout->addChild(child);
        children->push_back(child);
    }
    parent->addChild(layout);
    return layout;
}

/// An overlay over the top-left corner of the screen (200 × 200 points)
/// whose touch handler is the case's; the view holds it alone after a frame.
LKOverlayView* overlay(Stage& stage, LKOverlayView::TouchHandler handler) {
    LKOverlayView* made = LKOverlayView::create();
    made->setFrame(Rect(0, 0, 200, 200));
    made->setTouchHandler(std::move(handler));
    stage.rig().view()->addOverlay(made);
    stage.frame();
    return made;
}

/// Hears the keyboard's notices, as any text-input delegate does; a hook
/// runs at the ones a case picks.
class KeyboardListener : public lark::IMEDelegate {
public:
    void keyboardWillShow(lark::KeyboardNotificationInfo&) override { hear("will show", onWillShow); }
    void keyboardDidShow(lark::KeyboardNotificationInfo&) override { hear("did show", nullptr); }
    void keyboardWillHide(lark::KeyboardNotificationInfo&) override { hear("will hide", onWillHide); }
    void keyboardDidHide(lark::KeyboardNotificationInfo&) override { hear("did hide", nullptr); }
    std::function<void()> onWillShow;
    std::function<void()> onWillHide;
    Log heard;

private:
    void hear(const char* notice, const std::function<void()>& hook) {
        heard.push_back(notice);
        if (const std::function<void()> run = hook) {
            run();
        }
    }
};

/// Hears the touches that reach the engine, each as its phase and the x of
/// its finger (the fingers of a case stand at distinct x).
class EngineTouches {
public:
    explicit EngineTouches(Stage& stage) : _dispatcher(stage.rig().director()->getEventDispatcher()) {
        _listener = lark::EventListenerTouchOneByOne::create();
        _listener->touchBegan = [this](lark::Touch* touch, lark::Event*) {
            record("began", touch);
            return true;
        };
        _listener->touchMoved = [this](lark::Touch* touch, lark::Event*) { record("moved", touch); };
        _listener->touchEnded = [this](lark::Touch* touch, lark::Event*) { record("ended", touch); };
        _listener->touchCancelled = [this](lark::Touch* touch, lark::Event*) { record("cancelled", touch); };
        _dispatcher->addListenerWithFixedPriority(_listener, 1);
    }
    ~EngineTouches() { _dispatcher->removeEventListener(_listener); }
    EngineTouches(const EngineTouches&) = delete;
    EngineTouches& operator=(const EngineTouches&) = delete;

    Log heard;

private:
    void record(const char* phase, lark::Touch* touch) {
        heard.push_back(std::string(phase) + " " +
                        std::to_string(static_cast<int>(touch->getLocationInView().x)));
    }
    lark::EventDispatcher* _dispatcher;
    lark::EventListenerTouchOneByOne* _listener = nullptr;
};

/// A second window on the screen, which its window alone holds once the
/// pool has let go of it; the stage's view stays the key one and current.
LKEAGLView* secondWindow(Stage& stage) {
    LKEAGLView* second = LKEAGLView::viewWithFrame(Rect(0, 0, 640, 1136), lark::kEAGLColorFormatRGBA8);
    if (second) {
        second->makeKeyAndVisible();
    }
    stage.rig().view()->makeKeyAndVisible();
    stage.rig().view()->makeCurrent();
    return second;
}

/// The stage's view current again, after a second view went.
void backToTheStage(Stage& stage) {
    stage.rig().view()->makeKeyAndVisible();
    stage.rig().view()->makeCurrent();
}

// The platform's touch entry point of a phase (0 began to 3 cancelled).
void touchesOf(LKEAGLView* view, int phase, const std::vector<LKEAGLView::TouchPoint>& touches) {
    switch (phase) {
    case 0:
        view->touchesBegan(touches);
        break;
    case 1:
        view->touchesMoved(touches);
        break;
    case 2:
        view->touchesEnded(touches);
        break;
    default:
        view->touchesCancelled(touches);
        break;
    }
}
const char* const kPhaseNames[] = {"began", "moved", "ended", "cancelled"};

// A second window whose overlay takes it down in one phase of a touch,
// called through the platform's touch entry point of that phase, with a
// finger for the engine after the overlay's in the same call: the view goes
// once the call is over, and the engine's finger is cancelled with the
// window.
void windowTakenDownByItsOverlay(Stage& stage, int downAt) {
    using Phase = LKOverlayView::TouchPhase;
    LKEAGLView* second = secondWindow(stage);
    ASSERT_NE(second, nullptr);
    second->setMultipleTouchEnabled(true);
    Log overlayHeard;
    LKOverlayView* made = LKOverlayView::create();
    made->setFrame(Rect(0, 0, 200, 200));
    made->setTouchHandler([second, downAt, &overlayHeard](LKOverlayView*, Phase phase, const Vec2&) {
        overlayHeard.push_back(kPhaseNames[static_cast<int>(phase)]);
        if (static_cast<int>(phase) == downAt) {
            second->removeFromSuperview();
        }
        return true;
    });
    second->addOverlay(made);
    EngineTouches engine(stage);
    stage.frame(); // the window holds the view alone, the view its overlay
    const uint32_t window = second->getWindowID();
    const std::vector<LKEAGLView::TouchPoint> fingers = {{1, Vec2(50, 50)}, {2, Vec2(400, 600)}};
    touchesOf(second, 0, fingers);
    if (downAt != 0) {
        touchesOf(second, downAt, fingers);
    }
    EXPECT_EQ(LKEAGLView::viewForWindowID(window), nullptr) << "the view went with its window";
    Log expectedOverlay{"began"};
    if (downAt != 0) {
        expectedOverlay.push_back(kPhaseNames[downAt]);
    }
    // The window went while the engine's finger was down: it ends there, and
    // what the call brought of it after is for a touch that has ended.
    const Log expectedEngine{"began 400", "cancelled 400"};
    EXPECT_EQ(overlayHeard, expectedOverlay);
    EXPECT_EQ(engine.heard, expectedEngine);
    backToTheStage(stage);
}

// A listener of the keyboard's notices that closes or opens the keyboard as
// it is told of a move: the move it undid or redid is told no further, and
// every listener hears the new one, each notice once.
struct KeyboardChange {
    bool showing;                            // the move told: the keyboard shows, or hides
    std::function<void(LKEAGLView*)> change; // what the first listener does at its first "will"
    Log first;
    Log later;
    bool shownAfter;
};

void keyboardChangedAsItMoves(Stage& stage, const KeyboardChange& c) {
    LKEAGLView* view = stage.rig().view();
    if (!c.showing) {
        ASSERT_TRUE(view->becomeFirstResponder());
    }
    KeyboardListener later; // registered first: told after the one below
    KeyboardListener first;
    bool once = true;
    const auto hook = [&] {
        if (once) {
            once = false;
            c.change(view);
        }
    };
    (c.showing ? first.onWillShow : first.onWillHide) = hook;
    if (c.showing) {
        EXPECT_TRUE(view->becomeFirstResponder());
    } else {
        EXPECT_TRUE(view->resignFirstResponder());
    }
    EXPECT_EQ(first.heard, c.first);
    EXPECT_EQ(later.heard, c.later);
    EXPECT_EQ(view->isKeyboardShown(), c.shownAfter);
    view->resignFirstResponder();
}

/// The program's controller, as the platform application tells it of the
/// moves between foreground and background; a hook runs in the first call
/// of each move.
class MoveDelegate : public lark::LKApplicationDelegate {
public:
    MoveDelegate(std::string name, Log* heard) : _name(std::move(name)), _heard(heard) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationWillResignActive() override { first("resign"); }
    void applicationDidEnterBackground() override { _heard->push_back(_name + " background"); }
    void applicationWillEnterForeground() override { first("foreground"); }
    void applicationDidBecomeActive() override { _heard->push_back(_name + " active"); }
    std::function<void()> onFirst;

private:
    void first(const std::string& call) {
        _heard->push_back(_name + " " + call);
        if (onFirst) {
            onFirst();
        }
    }
    std::string _name;
    Log* _heard;
};

// A move between background and foreground whose first call clears the
// delegate, or hands the application another: the move's second call
// reaches no delegate, for either move.
void delegateGoneAtTheFirstCall(Stage& stage, bool replaced) {
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    ASSERT_FALSE(application->isInBackground());
    Log heard;
    MoveDelegate first("first", &heard);
    MoveDelegate second("second", &heard);
    first.onFirst = [application, replaced, &second] {
        application->setDelegate(replaced ? &second : nullptr);
    };
    for (const bool minimised : {true, false}) {
        application->setDelegate(&first);
        stage.minimise(minimised);
        EXPECT_EQ(application->isInBackground(), minimised);
    }
    EXPECT_EQ(heard, (Log{"first resign", "first foreground"}));
    application->setDelegate(nullptr);
}

// Two orientation observers of the device, from upright: the first turns the
// device as it hears its first turn (`itsTurns`), and the test turns it as
// `turns` says. What the two heard, in order, and where the device ends.
struct ObserverTurns {
    std::vector<int> itsTurns;
    std::vector<int> turns;
    Log heard;
    int last;
};

void observerTurningTheDevice(const ObserverTurns& c) {
    lark::LKDevice* device = lark::LKDevice::currentDevice();
    device->setOrientation(lark::LKDevice::OrientationPortrait);
    Log heard;
    bool once = true;
    const int first = device->addOrientationObserver([device, &heard, &once, &c](int orientation) {
        heard.push_back("first " + std::to_string(orientation));
        if (once) {
            once = false;
            for (const int turn : c.itsTurns) {
                device->setOrientation(turn);
            }
        }
    });
    const int second = device->addOrientationObserver(
        [&heard](int orientation) { heard.push_back("second " + std::to_string(orientation)); });
    for (const int turn : c.turns) {
        device->setOrientation(turn);
    }
    device->removeOrientationObserver(first);
    device->removeOrientationObserver(second);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(device->getOrientation(), c.last);
    device->setOrientation(lark::LKDevice::OrientationPortrait);
}

// The cases. ------------------------------------------------------------------

// A press that its own BEGAN callback ends: the release gives no click, the
// widget is left as it was before the press, and a later tap, with the
// change undone, is a whole tap again.
void pressEndedFromItsBegan(Stage& stage, const std::function<void(Widget*)>& change,
                            const std::function<void(Widget*)>& undo) {
    Log log;
    Widget* widget = button(stage.scene, Rect(100, 100, 200, 100), &log);
    widget->addTouchEventListener([&log, change](Ref* sender, Touch type) {
        log.push_back("event " + std::to_string(static_cast<int>(type)));
        if (type == Touch::BEGAN) {
            change(static_cast<Widget*>(sender));
        }
    });
    stage.tap(Vec2(200, 150));
    EXPECT_EQ(log, (Log{"event 0", "event 3"}));
    EXPECT_FALSE(widget->isHighlighted());

    undo(widget);
    widget->addTouchEventListener(
        [&log](Ref*, Touch type) { log.push_back("event " + std::to_string(static_cast<int>(type))); });
    log.clear();
    stage.tap(Vec2(200, 150));
    EXPECT_EQ(log, (Log{"event 0", "event 2", "click"}));
    EXPECT_FALSE(widget->isHighlighted());
}

struct Case {
    const char* name;
    void (*run)(Stage&);
};

const Case kCases[] = {
    {"AClickCallbackThatSetsAnotherReadsItsOwnData",
     [](Stage& stage) {
         Log log;
         Widget* widget = button(stage.scene, Rect(100, 100, 200, 100), &log);
         const std::string data = kCaptured;
         widget->addClickEventListener([widget, &log, data](Ref*) {
             widget->addClickEventListener([&log](Ref*) { log.push_back("second"); });
             log.push_back(data);
         });
         stage.tap(Vec2(200, 150));
         stage.tap(Vec2(200, 150));
         EXPECT_EQ(log, (Log{"event 0", "event 2", kCaptured, "event 0", "event 2", "second"}));
     }},
    {"ATouchCallbackThatSetsAnotherReadsItsOwnData",
     [](Stage& stage) {
         Log log;
         Widget* widget = button(stage.scene, Rect(100, 100, 200, 100), &log);
         const std::string data = kCaptured;
         widget->addTouchEventListener([widget, &log, data](Ref*, Touch type) {
             widget->addTouchEventListener([&log](Ref*, Touch type) {
                 log.push_back("second " + std::to_string(static_cast<int>(type)));
             });
             log.push_back(data);
         });
         stage.tap(Vec2(200, 150));
         EXPECT_EQ(log, (Log{kCaptured, "second 2", "click"}));
     }},
    {"TouchesStoppedInBeganEndThePressAsACancel",
     [](Stage& stage) {
         pressEndedFromItsBegan(
             stage, [](Widget* w) { w->setTouchEnabled(false); },
             [](Widget* w) { w->setTouchEnabled(true); });
     }},
    {"DisabledInBeganEndsThePressAsACancel",
     [](Stage& stage) {
         pressEndedFromItsBegan(
             stage, [](Widget* w) { w->setEnabled(false); }, [](Widget* w) { w->setEnabled(true); });
     }},
    {"HiddenInBeganEndsThePressAsACancel",
     [](Stage& stage) {
         pressEndedFromItsBegan(
             stage, [](Widget* w) { w->setVisible(false); }, [](Widget* w) { w->setVisible(true); });
     }},
    {"AReleaseThatTakesTheWidgetAwayGivesNoClick",
     [](Stage& stage) {
         Log log;
         Widget* widget = button(stage.scene, Rect(100, 100, 200, 100), &log);
         widget->addTouchEventListener([&log](Ref* sender, Touch type) {
             log.push_back("event " + std::to_string(static_cast<int>(type)));
             if (type == Touch::ENDED) {
                 static_cast<Widget*>(sender)->removeFromParent();
             }
         });
         stage.frame();
         stage.tap(Vec2(200, 150));
         EXPECT_EQ(log, (Log{"event 0", "event 2"}));
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"APinchWhoseZoomCallbackLetsGoOfTheView",
     [](Stage& stage) {
         ScrollView* view = ScrollView::create(Size(400, 400));
         view->setPosition(Vec2(100, 100));
         view->setContentSize(Size(800, 800));
         view->setMaxZoom(3.0f);
         ScrollDelegate delegate;
         delegate.onZoom = [](ScrollView* zoomed) { zoomed->removeFromParent(); };
         view->setDelegate(&delegate);
         stage.scene->addChild(view);
         stage.frame(); // the scene holds the view's only reference now
         stage.down(Vec2(250, 300), 1);
         stage.down(Vec2(350, 300), 2);
         stage.move(Vec2(200, 300), 1);
         stage.move(Vec2(400, 300), 2);
         stage.up(Vec2(200, 300), 1);
         stage.up(Vec2(400, 300), 2);
         stage.frame();
         // The view went with the zoom: it tells nothing more.
         EXPECT_EQ(delegate.heard, Log{"zoom"});
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AGlideWhoseScrollCallbackLetsGoOfTheView",
     [](Stage& stage) {
         ScrollView* view = ScrollView::create(Size(400, 400));
         view->setPosition(Vec2(100, 100));
         view->setContentSize(Size(400, 2000));
         view->setDirection(ScrollView::VERTICAL);
         view->setContentOffset(Vec2(0, -800));
         ScrollDelegate delegate;
         view->setDelegate(&delegate);
         stage.scene->addChild(view);
         stage.frame();
         stage.down(Vec2(300, 200));
         stage.move(Vec2(300, 260));
         stage.move(Vec2(300, 340));
         stage.up(Vec2(300, 340));
         ASSERT_EQ(delegate.heard, (Log{"scroll", "scroll"}));
         // The first step of the glide lets go of the view.
         delegate.onScroll = [](ScrollView* scrolled) { scrolled->removeFromParent(); };
         for (int i = 0; i < 10; ++i) {
             stage.frame();
         }
         EXPECT_EQ(delegate.heard, (Log{"scroll", "scroll", "scroll"}));
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AButtonInAScrollViewThatTakesTheViewsContainerAway",
     [](Stage& stage) {
         ScrollView* view = ScrollView::create(Size(400, 400));
         view->setPosition(Vec2(100, 100));
         view->setContentSize(Size(400, 1000));
         stage.scene->addChild(view);
         Log log;
         Widget* inside = button(view->getContainer(), Rect(50, 50, 200, 100), &log);
         inside->addClickEventListener([&log](Ref* sender) {
             log.push_back("click");
             static_cast<Widget*>(sender)->getParent()->removeFromParent();
         });
         stage.frame(); // the view holds the container's only reference now
         stage.tap(Vec2(250, 200));
         EXPECT_EQ(log, (Log{"event 0", "event 2", "click"}));
         EXPECT_EQ(view->getContainer(), nullptr);
         // A view without a container takes no touch, and drags nothing.
         stage.down(Vec2(300, 300));
         stage.move(Vec2(300, 350));
         stage.move(Vec2(300, 420));
         EXPECT_EQ(view->getTouchCount(), 0u);
         stage.up(Vec2(300, 420));
         stage.frame();
     }},
    {"AFieldWhoseDelegateTakesItAwayOnReturn",
     [](Stage& stage) {
         FieldDelegate delegate;
         delegate.onInsert = [](TextFieldTTF* typed, const std::string& text) {
             if (text == "\n") {
                 typed->removeFromParent();
             }
             return false;
         };
         TextFieldTTF* typed = field(stage.scene, Vec2(320, 800), &delegate);
         stage.frame();
         ASSERT_TRUE(typed->attachWithIME());
         stage.type("ab");
         stage.key(SDLK_RETURN);
         // Gone, it let go of the keyboard; typing reaches nobody.
         EXPECT_FALSE(stage.rig().view()->isKeyboardShown());
         stage.type("c");
         stage.key(SDLK_BACKSPACE);
         EXPECT_EQ(delegate.asked, (Log{"insert ab", "insert \n", "detach"}));
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AFieldWhoseDelegateTakesItAwayOnBackspace",
     [](Stage& stage) {
         FieldDelegate delegate;
         delegate.onDelete = [](TextFieldTTF* typed) {
             typed->removeFromParent();
             return false;
         };
         TextFieldTTF* typed = field(stage.scene, Vec2(320, 800), &delegate);
         stage.frame();
         ASSERT_TRUE(typed->attachWithIME());
         stage.type("ab");
         stage.key(SDLK_BACKSPACE);
         EXPECT_FALSE(stage.rig().view()->isKeyboardShown());
         stage.type("c");
         EXPECT_EQ(delegate.asked, (Log{"insert ab", "delete b", "detach"}));
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AFieldWhoseDelegateTakesItAwayAtItsVisit",
     [](Stage& stage) {
         FieldDelegate delegate;
         field(stage.scene, Vec2(320, 800), &delegate);
         stage.frame();
         delegate.onVisit = [](TextFieldTTF* drawn) {
             drawn->removeFromParent();
             return false;
         };
         stage.frame();
         stage.frame();
         EXPECT_EQ(delegate.asked, Log{"visit"});
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AFieldAttachingWhileTheAttachedOnesDelegateLetsGoOfIt",
     [](Stage& stage) {
         FieldDelegate first;
         FieldDelegate second;
         TextFieldTTF* attached = field(stage.scene, Vec2(320, 800), &first);
         TextFieldTTF* next = field(stage.scene, Vec2(320, 700), &second);
         first.onDetach = [next](TextFieldTTF*) {
             next->removeFromParent();
             return false;
         };
         stage.frame();
         ASSERT_TRUE(attached->attachWithIME());
         EXPECT_FALSE(next->attachWithIME());
         // The first field keeps the keyboard and the typing.
         EXPECT_TRUE(stage.rig().view()->isKeyboardShown());
         stage.type("x");
         EXPECT_EQ(attached->getString(), "x");
         EXPECT_EQ(first.asked, (Log{"detach", "insert x"}));
         EXPECT_EQ(second.asked, Log{});
         first.onDetach = nullptr;
         EXPECT_TRUE(attached->detachWithIME());
     }},
    {"AVideoWhoseTurnCallbackLetsGoOfIt",
     [](Stage& stage) {
         stage.key(SDLK_F1);
         const size_t overlays = stage.rig().view()->getOverlays().size();
         VideoPlayer* video = VideoPlayer::create();
         video->setContentSize(Size(640, 420));
         int turns = 0;
         Log heard;
         const std::string data = kCaptured;
         video->setOrientationCallback([video, &turns, &heard, data](int landscape) {
             ++turns;
             video->removeFromParent();
             heard.push_back(data);
         });
         stage.scene->addChild(video);
         stage.frame();
         ASSERT_EQ(stage.rig().view()->getOverlays().size(), overlays + 2);
         stage.key(SDLK_F3); // landscape
         stage.key(SDLK_F1);
         EXPECT_EQ(turns, 1);
         EXPECT_EQ(heard, Log{kCaptured});
         EXPECT_EQ(stage.rig().view()->getOverlays().size(), overlays) << "the movie view went with it";
     }},
    {"AVideoEventCallbackThatSetsAnotherReadsItsOwnData",
     [](Stage& stage) {
         VideoPlayer* video = VideoPlayer::create();
         stage.scene->addChild(video);
         Log heard;
         const std::string data = kCaptured;
         video->addEventListener([video, &heard, data](Ref*, VideoPlayer::EventType) {
             video->addEventListener([&heard](Ref*, VideoPlayer::EventType) { heard.push_back("second"); });
             heard.push_back(data);
         });
         stage.frame();
         video->getController()->videoFinished();
         video->getController()->videoFinished();
         EXPECT_EQ(heard, (Log{kCaptured, "second"}));
     }},
    {"APageWhoseFinishCallbackLetsGoOfTheWebView",
     [](Stage& stage) {
         lark::test::HttpTestServer server;
         ASSERT_TRUE(server.start()) << server.error();
         server.respond("/page.html", {200, "", {}, "<title>Page</title><p>Text.</p>"});
         ProbeWebView* view = ProbeWebView::make();
         view->setContentSize(Size(640, 800));
         Log heard;
         const std::string data = kCaptured;
         view->setDidFinish([&heard, data](WebView* sender, const std::string& url) {
             sender->removeFromParent();
             heard.push_back(data);
         });
         stage.scene->addChild(view);
         view->loadURL(server.url("/page.html"));
         stage.frame();
         EXPECT_TRUE(lark::test::runFramesUntil(stage.rig().harness(), [&] { return !heard.empty(); }));
         EXPECT_EQ(heard, Log{kCaptured});
         EXPECT_EQ(stage.added(), 0u);
         lark::network::HttpClient::destroyInstance();
         EXPECT_TRUE(lark::test::endHttpThreads(stage.rig().harness()));
         server.stop();
     }},
    {"AChildPlacedByItsLayoutLetsGoOfTheLayout",
     [](Stage& stage) {
         std::vector<PlacedWidget*> children;
         Layout* layout = column(stage.scene, 3, &children);
         stage.frame();
         children[0]->onPlaced = [layout] { layout->removeFromParent(); };
         layout->addChild(PlacedWidget::make(Size(100, 50))); // lays out again at the next visit
         stage.frame();
         stage.frame();
         EXPECT_EQ(stage.added(), 0u);
     }},
    {"AChildPlacedByItsLayoutTakesANewParameterAndAddsASibling",
     [](Stage& stage) {
         std::vector<PlacedWidget*> children;
         Layout* layout = column(stage.scene, 3, &children);
         stage.frame();
         EXPECT_EQ(children[2]->getPosition(), Vec2(50, 475));
         PlacedWidget* added = PlacedWidget::make(Size(100, 50));
         children[1]->onPlaced = [layout, child = children[1], added] {
             auto* parameter = lark::ui::LinearLayoutParameter::create();
             parameter->setMargin(lark::ui::LayoutMargin(0, 0, 0, 10));
             child->setLayoutParameter(parameter);
             layout->addChild(added);
         };
         layout->setLayoutType(Layout::VERTICAL); // lays out again at the next visit
         stage.frame();
         stage.frame();
         // The new margin counts from the next pass, which also places the sibling added.
         EXPECT_EQ(children[2]->getPosition(), Vec2(50, 465));
         EXPECT_EQ(added->getPosition(), Vec2(50, 415));
     }},
    {"AChildRefittedToItsParentTakesItsSiblingsAway",
     [](Stage& stage) {
         Widget* parent = Widget::create();
         parent->setIgnoreSize(false);
         parent->setContentSize(Size(400, 400));
         stage.scene->addChild(parent);
         std::vector<PlacedWidget*> children;
         for (int i = 0; i < 4; ++i) {
             children.push_back(PlacedWidget::make(Size(10, 10)));
             parent->addChild(children.back());
         }
         stage.frame();
         children[0]->onPlaced = [parent, children] {
             for (size_t i = 1; i < children.size(); ++i) {
                 parent->removeChild(children[i]);
             }
         };
         parent->setContentSize(Size(600, 600));
         EXPECT_EQ(parent->getChildrenCount(), 1u);
     }},
    {"AChildRefreshedByItsComponentTakesItsSiblingsAway",
     [](Stage& stage) {
         Widget* parent = Widget::create();
         parent->setIgnoreSize(false);
         parent->setContentSize(Size(400, 400));
         stage.scene->addChild(parent);
         std::vector<PlacedWidget*> children;
         for (int i = 0; i < 4; ++i) {
             children.push_back(PlacedWidget::make(Size(10, 10)));
             children.back()->obtainLayoutComponent();
             parent->addChild(children.back());
         }
         stage.frame();
         children[0]->onPlaced = [parent, children] {
             for (size_t i = 1; i < children.size(); ++i) {
                 parent->removeChild(children[i]);
             }
         };
         parent->setLayoutComponentEnabled(true);
         parent->obtainLayoutComponent()->refreshLayout();
         EXPECT_EQ(parent->getChildrenCount(), 1u);
     }},
    {"AFocusCallbackThatSetsAnotherReadsItsOwnData",
     [](Stage& stage) {
         std::vector<PlacedWidget*> children;
         Layout* layout = column(stage.scene, 2, &children);
         stage.frame();
         Widget* a = children[0];
         Widget* b = children[1];
         a->setFocused(true);
         Log heard;
         const std::string data = kCaptured;
         b->setFocusChangedCallback([b, &heard, data](Widget* losing, Widget* gaining) {
             b->setFocusChangedCallback([&heard](Widget*, Widget*) { heard.push_back("second"); });
             b->applyFocusChange(losing, gaining);
             heard.push_back(data);
         });
         EXPECT_EQ(layout->findNextFocusedWidget(Widget::FocusDirection::DOWN, a), b);
         EXPECT_EQ(Widget::getFocusedWidget(), b);
         EXPECT_EQ(heard, Log{kCaptured});
         b->setFocused(false);
     }},
    {"AFocusCallbackThatLetsGoOfTheWidgetLosingTheFocus",
     [](Stage& stage) {
         std::vector<PlacedWidget*> children;
         Layout* layout = column(stage.scene, 2, &children);
         stage.frame();
         Widget* a = children[0];
         Widget* b = children[1];
         a->setFocused(true);
         b->setFocusChangedCallback([b](Widget* losing, Widget* gaining) {
             losing->removeFromParent();
             b->applyFocusChange(losing, gaining);
         });
         Log events;
         auto* listener = FocusListener::create([&events](lark::Event* event) {
             Widget* losing = static_cast<lark::EventFocus*>(event)->getWidgetLosingFocus();
             events.push_back(losing->getName() + (losing->isFocused() ? " focused" : " not focused"));
         });
         stage.rig().director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
         EXPECT_EQ(layout->findNextFocusedWidget(Widget::FocusDirection::DOWN, a), b);
         EXPECT_EQ(events, Log{"A not focused"});
         EXPECT_EQ(layout->getChildrenCount(), 1u);
         stage.rig().director()->getEventDispatcher()->removeEventListener(listener);
         b->setFocused(false);
     }},
    {"ANextFocusCallbackThatSetsAnotherReadsItsOwnData",
     [](Stage& stage) {
         std::vector<PlacedWidget*> children;
         column(stage.scene, 2, &children);
         stage.frame();
         Widget* a = children[0];
         Widget* b = children[1];
         a->setFocused(true);
         Log heard;
         const std::string data = kCaptured;
         a->setNextFocusCallback([a, b, &heard, data](Widget::FocusDirection) -> Widget* {
             a->setNextFocusCallback(nullptr);
             heard.push_back(data);
             return b;
         });
         EXPECT_EQ(a->findNextFocusedWidget(Widget::FocusDirection::RIGHT, a), b);
         EXPECT_EQ(heard, Log{kCaptured});
         EXPECT_EQ(Widget::getFocusedWidget(), b);
         b->setFocused(false);
     }},
    {"AnOverlayThatItsOwnHandlerTakesOffTheViewAtThePress",
     [](Stage& stage) {
         LKEAGLView* view = stage.rig().view();
         Log heard;
         overlay(stage, [view, &heard](LKOverlayView* touched, LKOverlayView::TouchPhase phase, const Vec2&) {
             heard.push_back("phase " + std::to_string(static_cast<int>(phase)));
             view->removeOverlay(touched);
             return true;
         });
         const size_t overlays = view->getOverlays().size();
         stage.mouse(true, Vec2(50, 50));
         stage.mouse(false, Vec2(60, 60));
         // It kept the press it claimed, and heard no more of it.
         EXPECT_EQ(heard, Log{"phase 0"});
         EXPECT_EQ(view->getOverlays().size(), overlays - 1);
     }},
    {"AnOverlayHandlerThatThrowsLeavesTheOverlayAndTheViewHeldAsBefore",
     [](Stage& stage) {
         LKEAGLView* view = stage.rig().view();
         LKOverlayView* thrower =
             overlay(stage, [](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2&) {
                 if (phase == LKOverlayView::TouchPhase::Began) {
                     throw Thrown();
                 }
                 return true;
             });
         const uint32_t overlayHeld = thrower->getReferenceCount();
         const uint32_t viewHeld = view->getReferenceCount();
         EXPECT_THROW(stage.mouse(true, Vec2(50, 50)), Thrown);
         EXPECT_EQ(thrower->getReferenceCount(), overlayHeld);
         EXPECT_EQ(view->getReferenceCount(), viewHeld);
         stage.mouse(false, Vec2(50, 50));
         view->removeOverlay(thrower);
     }},
    {"AKeyboardListenerThatTakesItsViewOffTheScreen",
     [](Stage& stage) {
         // A second view, which its window alone holds once the pool has let go of it.
         LKEAGLView* second = LKEAGLView::viewWithFrame(Rect(0, 0, 100, 100), lark::kEAGLColorFormatRGBA8);
         ASSERT_NE(second, nullptr);
         second->makeKeyAndVisible();
         stage.rig().view()->makeCurrent();
         stage.frame();
         KeyboardListener listener;
         listener.onWillShow = [second] { second->removeFromSuperview(); };
         EXPECT_TRUE(second->becomeFirstResponder());
         // The view is gone with its window; the notices it began were all posted.
         EXPECT_EQ(listener.heard, (Log{"will show", "did show"}));
         stage.rig().view()->makeKeyAndVisible();
         stage.rig().view()->makeCurrent();
     }},
    {"AScreenshotCallbackThatThrowsLeavesTheOnesAfterItForTheNextSwap",
     [](Stage& stage) {
         LKEAGLView* view = stage.rig().view();
         Log heard;
         view->screenshotAfterNextSwap([&heard](int, int, const std::vector<uint8_t>&) {
             heard.push_back("first");
             throw Thrown();
         });
         view->screenshotAfterNextSwap([&heard](int width, int, const std::vector<uint8_t>&) {
             heard.push_back("second " + std::to_string(width));
         });
         EXPECT_THROW(stage.frame(), Thrown);
         EXPECT_EQ(heard, Log{"first"});
         stage.frame();
         EXPECT_EQ(heard, (Log{"first", "second 640"}));
     }},
    {"AnApplicationDelegateClearedByTheFirstCallOfAMove",
     [](Stage& stage) { delegateGoneAtTheFirstCall(stage, false); }},
    {"AnApplicationDelegateReplacedByTheFirstCallOfAMove",
     [](Stage& stage) { delegateGoneAtTheFirstCall(stage, true); }},
    {"AnOrientationObserverThatTurnsTheDeviceAgain",
     [](Stage&) {
         // The last turn each observer heard is the device's (upright 1, on
         // its left side 3, on its right 4).
         observerTurningTheDevice({{lark::LKDevice::OrientationLandscapeRight},
                                   {lark::LKDevice::OrientationLandscapeLeft},
                                   {"first 3", "first 4", "second 4"},
                                   lark::LKDevice::OrientationLandscapeRight});
     }},
    {"ADisplayLinkWhoseCallbackThrowsInARefreshOrARun",
     [](Stage& stage) {
         lark::LKRunLoop* loop = lark::LKRunLoop::main();
         int calls = 0;
         lark::LKDisplayLink* link = lark::LKDisplayLink::create([&calls](lark::LKDisplayLink* self) {
             if (++calls <= 2) {
                 throw Thrown();
             }
             self->invalidate();
         });
         link->addToRunLoop(loop);
         stage.frame(); // the run loop holds the link alone
         link->retain();
         const uint32_t held = link->getReferenceCount();
         EXPECT_THROW(loop->refresh(), Thrown);
         EXPECT_EQ(link->getReferenceCount(), held);
         EXPECT_THROW(loop->run(), Thrown);
         EXPECT_FALSE(loop->isRunning()) << "the run ended with the exception";
         EXPECT_EQ(link->getReferenceCount(), held);
         loop->refresh();
         EXPECT_EQ(calls, 3);
         EXPECT_EQ(link->getReferenceCount(), 1u) << "invalidated, the loop let go of it";
         link->release();
     }},
    {"AnOverlayThatTakesItsWindowDownAsATouchBegins",
     [](Stage& stage) { windowTakenDownByItsOverlay(stage, 0); }},
    {"AnOverlayThatTakesItsWindowDownAsATouchMoves",
     [](Stage& stage) { windowTakenDownByItsOverlay(stage, 1); }},
    {"AnOverlayThatTakesItsWindowDownAsATouchEnds",
     [](Stage& stage) { windowTakenDownByItsOverlay(stage, 2); }},
    {"AnOverlayThatTakesItsWindowDownAsATouchIsCancelled",
     [](Stage& stage) { windowTakenDownByItsOverlay(stage, 3); }},
    {"AnApplicationDelegateThatClosesAWindowAsItIsMinimised",
     [](Stage& stage) {
         // The event goes on to no view: the one it was for has gone.
         lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
         LKEAGLView* second = secondWindow(stage);
         ASSERT_NE(second, nullptr);
         stage.frame(); // its window holds the view alone
         const uint32_t window = second->getWindowID();
         Log heard;
         MoveDelegate delegate("delegate", &heard);
         delegate.onFirst = [&second] {
             if (LKEAGLView* closed = second) {
                 second = nullptr;
                 closed->removeFromSuperview();
             }
         };
         application->setDelegate(&delegate);
         pushWindowEvent(second->getWindowID(), SDL_WINDOWEVENT_MINIMIZED);
         stage.rig().pump();
         EXPECT_TRUE(application->isInBackground());
         EXPECT_EQ(LKEAGLView::viewForWindowID(window), nullptr);
         backToTheStage(stage);
         stage.minimise(false);
         EXPECT_EQ(heard,
                   (Log{"delegate resign", "delegate background", "delegate foreground", "delegate active"}));
         application->setDelegate(nullptr);
     }},
    {"AWindowClosedWhileTouchesAreDownCancelsThem",
     [](Stage& stage) {
         // The engine hears the end of its touches on the window, the mouse's
         // and a finger's; the window's next press is a press again.
         LKEAGLView* second = secondWindow(stage);
         ASSERT_NE(second, nullptr);
         second->retain();
         second->setMultipleTouchEnabled(true);
         EngineTouches engine(stage);
         pushMouseButton(second->getWindowID(), true, 300, 500);
         stage.rig().pump();
         second->touchesBegan({{7, Vec2(200, 600)}});
         second->removeFromSuperview();
         std::sort(engine.heard.begin(), engine.heard.end());
         EXPECT_EQ(engine.heard, (Log{"began 200", "began 300", "cancelled 200", "cancelled 300"}));
         second->makeKeyAndVisible();
         engine.heard.clear();
         pushMouseButton(second->getWindowID(), true, 320, 500);
         pushMouseButton(second->getWindowID(), false, 330, 500);
         stage.rig().pump();
         EXPECT_EQ(engine.heard, (Log{"began 320", "ended 330"}));
         second->removeFromSuperview();
         second->release();
         backToTheStage(stage);
     }},
    {"AFrameThatTakesAWindowDownBeforeItsLayout",
     [](Stage& stage) {
         // Laid out in turn, each view draws a frame; one that an earlier
         // frame took off the screen is laid out no more.
         LKEAGLView* second = secondWindow(stage);
         ASSERT_NE(second, nullptr);
         second->retain();
         stage.rig().pump(); // both laid out
         auto* director = static_cast<lark::DisplayLinkDirector*>(stage.rig().director());
         const uint32_t frames = director->getTotalFrames();
         stage.rig().view()->setNeedsLayout();
         second->setNeedsLayout();
         stage.rig().view()->screenshotAfterNextSwap(
             [second](int, int, const std::vector<uint8_t>&) { second->removeFromSuperview(); });
         stage.rig().pump();
         EXPECT_EQ(director->getTotalFrames(), frames + 1);
         EXPECT_TRUE(second->needsLayout());
         second->release();
         backToTheStage(stage);
     }},
    {"AnEventHandlerThatThrowsLeavesTheEventsAfterItsForTheNextPass",
     [](Stage& stage) {
         // A press, a back key whose listener throws and a release come in
         // one pass. The release is not lost: the press ends, and the mouse
         // presses again.
         EngineTouches engine(stage);
         lark::EventDispatcher* dispatcher = stage.rig().director()->getEventDispatcher();
         auto* keys = lark::EventListenerKeyboard::create();
         keys->keyPressed = [](lark::EventKeyboard::KeyCode, lark::Event*) { throw Thrown(); };
         dispatcher->addListenerWithFixedPriority(keys, 1);
         LKEAGLView* view = stage.rig().view();
         pushMouseButton(view->getWindowID(), true, 300, 500);
         pushKey(view->getWindowID(), SDLK_ESCAPE, true);
         pushMouseButton(view->getWindowID(), false, 310, 500);
         EXPECT_THROW(stage.rig().pump(), Thrown);
         dispatcher->removeEventListener(keys);
         stage.rig().pump();
         EXPECT_EQ(engine.heard, (Log{"began 300", "ended 310"}));
         stage.mouse(true, Vec2(320, 500));
         stage.mouse(false, Vec2(330, 500));
         EXPECT_EQ(engine.heard, (Log{"began 300", "ended 310", "began 320", "ended 330"}));
     }},
    {"AnOverlayThatThrowsLosesNoFingerOfItsCall",
     [](Stage& stage) {
         LKEAGLView* view = stage.rig().view();
         view->setMultipleTouchEnabled(true);
         EngineTouches engine(stage);
         using Phase = LKOverlayView::TouchPhase;
         // Throws as a touch begins on it.
         overlay(stage, [](LKOverlayView*, Phase phase, const Vec2&) -> bool {
             if (phase == Phase::Began) {
                 throw Thrown();
             }
             return true;
         });
         // Claims its touches and throws as they end.
         LKOverlayView* claimer = overlay(stage, [](LKOverlayView*, Phase phase, const Vec2&) -> bool {
             if (phase == Phase::Ended) {
                 throw Thrown();
             }
             return true;
         });
         claimer->setFrame(Rect(400, 0, 200, 200));
         // The engine's fingers before and after the thrower's, in one call.
         const std::vector<LKEAGLView::TouchPoint> fingers = {
             {1, Vec2(300, 600)}, {2, Vec2(50, 50)}, {3, Vec2(350, 700)}};
         EXPECT_THROW(view->touchesBegan(fingers), Thrown);
         EXPECT_EQ(engine.heard, (Log{"began 300", "began 350"}));
         view->touchesEnded(fingers);
         EXPECT_EQ(engine.heard, (Log{"began 300", "began 350", "ended 300", "ended 350"}));
         // A claimed touch that throws as it ends, beside an engine finger.
         engine.heard.clear();
         const std::vector<LKEAGLView::TouchPoint> more = {{4, Vec2(500, 100)}, {5, Vec2(200, 600)}};
         view->touchesBegan(more);
         EXPECT_THROW(view->touchesEnded(more), Thrown);
         EXPECT_EQ(engine.heard, (Log{"began 200", "ended 200"}));
     }},
    {"KeyboardListenersThatCloseOrReopenTheKeyboardAsItMoves",
     [](Stage& stage) {
         const KeyboardChange cases[] = {
             {true,
              [](LKEAGLView* view) { view->resignFirstResponder(); },
              {"will show", "will hide", "did hide"},
              {"will hide", "did hide"},
              false},
             {true,
              [](LKEAGLView* view) {
                  view->resignFirstResponder();
                  view->becomeFirstResponder();
              },
              {"will show", "will hide", "did hide", "will show", "did show"},
              {"will hide", "did hide", "will show", "did show"},
              true},
             {false,
              [](LKEAGLView* view) { view->becomeFirstResponder(); },
              {"will hide", "will show", "did show"},
              {"will show", "did show"},
              true},
         };
         for (const KeyboardChange& c : cases) {
             SCOPED_TRACE(c.first.back());
             keyboardChangedAsItMoves(stage, c);
         }
     }},
    {"KeyboardListenersThatCloseAndReopenTheKeyboardInTurn",
     [](Stage& stage) {
         // The last told closes the keyboard as it shows; the one before it
         // reopens it as it hides. The last told never heard of the hide:
         // it hears the show once.
         LKEAGLView* view = stage.rig().view();
         KeyboardListener closer; // registered first: told last
         KeyboardListener reopener;
         KeyboardListener first;
         bool closed = false;
         closer.onWillShow = [&closed, view] {
             if (!closed) {
                 closed = true;
                 view->resignFirstResponder();
             }
         };
         reopener.onWillHide = [view] { view->becomeFirstResponder(); };
         EXPECT_TRUE(view->becomeFirstResponder());
         EXPECT_EQ(closer.heard, (Log{"will show", "did show"}));
         EXPECT_EQ(reopener.heard, (Log{"will show", "will hide", "will show", "did show"}));
         EXPECT_EQ(first.heard, (Log{"will show", "will hide", "will show", "did show"}));
         EXPECT_TRUE(view->isKeyboardShown());
         reopener.onWillHide = nullptr;
         view->resignFirstResponder();
     }},
    {"AnOrientationObserverThatTurnsTheDeviceStraightBack",
     [](Stage&) {
         // The observer after it never heard the turn away: the turn back is
         // none for it.
         observerTurningTheDevice(
             {{lark::LKDevice::OrientationPortrait},
              {lark::LKDevice::OrientationLandscapeLeft, lark::LKDevice::OrientationLandscapeRight},
              {"first 3", "first 1", "first 4", "second 4"},
              lark::LKDevice::OrientationLandscapeRight});
     }},
    {"AKeyboardListenerThatThrowsAsTheKeyboardShows",
     [](Stage& stage) {
         // The others hear the move whole, and the keyboard is shown.
         LKEAGLView* view = stage.rig().view();
         KeyboardListener later;
         KeyboardListener thrower;
         thrower.onWillShow = [] { throw Thrown(); };
         EXPECT_THROW(view->becomeFirstResponder(), Thrown);
         EXPECT_EQ(thrower.heard, (Log{"will show", "did show"}));
         EXPECT_EQ(later.heard, (Log{"will show", "did show"}));
         EXPECT_TRUE(view->isKeyboardShown());
         view->resignFirstResponder();
         EXPECT_EQ(later.heard, (Log{"will show", "did show", "will hide", "did hide"}));
     }},
    {"AnOrientationObserverThatTurnsTheDeviceAwayAndBack",
     [](Stage&) {
         // Each turn heard once by each observer, the last heard the device's.
         observerTurningTheDevice(
             {{lark::LKDevice::OrientationLandscapeRight, lark::LKDevice::OrientationLandscapeLeft},
              {lark::LKDevice::OrientationLandscapeLeft},
              {"first 3", "first 4", "second 4", "first 3", "second 3"},
              lark::LKDevice::OrientationLandscapeLeft});
     }},
    {"AnOrientationObserverThatThrows",
     [](Stage& stage) {
         // The observers after it hear the turn; the exception comes out of
         // the turn once they have.
         lark::LKDevice* device = lark::LKDevice::currentDevice();
         device->setOrientation(lark::LKDevice::OrientationPortrait);
         Log heard;
         const int thrower = device->addOrientationObserver([&heard](int orientation) {
             heard.push_back("thrower " + std::to_string(orientation));
             throw Thrown();
         });
         const int later = device->addOrientationObserver(
             [&heard](int orientation) { heard.push_back("later " + std::to_string(orientation)); });
         EXPECT_THROW(device->setOrientation(lark::LKDevice::OrientationLandscapeLeft), Thrown);
         device->removeOrientationObserver(thrower);
         device->setOrientation(lark::LKDevice::OrientationPortrait);
         device->removeOrientationObserver(later);
         EXPECT_EQ(heard, (Log{"thrower 3", "later 3", "later 1"}));
     }},
    {"AVideoWhoseOrientationCallbackTurnsTheDeviceBack",
     [](Stage& stage) {
         // The movie view follows the device's last turn.
         lark::LKDevice* device = lark::LKDevice::currentDevice();
         device->setOrientation(lark::LKDevice::OrientationPortrait);
         VideoPlayer* video = VideoPlayer::create();
         stage.scene->addChild(video);
         video->setOrientationCallback([device](int landscape) {
             if (landscape) {
                 device->setOrientation(lark::LKDevice::OrientationPortrait);
             }
         });
         stage.frame();
         stage.key(SDLK_F3);
         EXPECT_EQ(device->getOrientation(), lark::LKDevice::OrientationPortrait);
         EXPECT_EQ(video->getController()->viewTag(), lark::UIVideoViewWrapperIos::kPortrait);
     }},
    {"AVideoWhoseOrientationCallbackThrows",
     [](Stage& stage) {
         // The movie view still turns with the device.
         lark::LKDevice* device = lark::LKDevice::currentDevice();
         device->setOrientation(lark::LKDevice::OrientationPortrait);
         VideoPlayer* video = VideoPlayer::create();
         stage.scene->addChild(video);
         video->setOrientationCallback([](int) { throw Thrown(); });
         stage.frame();
         EXPECT_THROW(device->setOrientation(lark::LKDevice::OrientationLandscapeLeft), Thrown);
         EXPECT_EQ(video->getController()->viewTag(), lark::UIVideoViewWrapperIos::kTurnedQuarter);
         video->setOrientationCallback(nullptr);
         device->setOrientation(lark::LKDevice::OrientationPortrait);
         EXPECT_EQ(video->getController()->viewTag(), lark::UIVideoViewWrapperIos::kPortrait);
     }},
};

class CallbackChangesItsCaller : public ::testing::TestWithParam<Case> {
public:
    static void SetUpTestSuite() {
        setenv("LARK_VLC_OPTIONS", "--no-audio --aout=adummy --ignore-config", 0);
    }
    void TearDown() override {
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    }
};

TEST_P(CallbackChangesItsCaller, AndTheCallerStaysSound) {
    Stage stage;
    ASSERT_TRUE(stage.valid());
    GetParam().run(stage);
}

INSTANTIATE_TEST_SUITE_P(Table, CallbackChangesItsCaller, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
