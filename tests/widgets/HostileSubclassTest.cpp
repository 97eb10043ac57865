// Seeded random screens of the widgets' own subclasses: a widget, a layout,
// a scroll view, a nine-slice sprite, a video and a web widget, a layout
// manager and a layout parameter, each overriding every member that the
// engine calls on it (the list below, checked against the headers by
// tests/scripts/callout_members.py), and the delegates the widgets call (the
// scroll view's, the video's event callback, the web view's navigation
// question). Every override does the base's work and then, at random,
// removes its object, its parent or a sibling, adds nodes, replaces the
// scene, lets go of its object's last hold, or throws. Random taps, drags,
// pinches, frames, size and colour changes, clones, focus moves, layout
// passes, scrolls, zooms and video and page events drive them. After every
// step:
// - every parent lists its children and every child names its parent, in
//   both lists of a protected node;
// - no widget is left highlighted (unless a listener threw from the touch's
//   end, which the dispatcher then gives to no listener after it), no touch
//   callback hears a move or an end outside a press or a second beginning
//   inside one;
// - no release (ENDED) lost its click, unless its callbacks took the widget
//   away or threw, and no click came without its release;
// - a step whose calls threw got an exception back (one thrown as another
//   was put back after, by a catch, takes its place);
// and after every run nothing made for it is left. A use after free ends
// the program under the sanitizers, after the seed and its replay are
// printed.
//
// The seeds share one director, so a failing seed is replayed by the command
// printed with it, which plays the batch's seeds up to it
// (LARK_SEEDS=<first>:<count>); a replay prints the failing seed's steps.

#include "RandomScreenFixture.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "core/Vector.h"
#include "platform/LKWebPageView.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebViewImpl.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/SeedInProgress.h"
#include "support/Seeds.h"
#include "widgets/Layout.h"
#include "widgets/LayoutManager.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/LinearVerticalLayoutManager.h"
#include "widgets/RelativeLayoutManager.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Scale9Sprite.h"
#include "widgets/ScrollView.h"
#include "widgets/VideoPlayer.h"
#include "widgets/WebView.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::Rect;
using lark::Ref;
using lark::Size;
using lark::Vec2;
using lark::experimental::ui::VideoPlayer;
using lark::experimental::ui::WebView;
using lark::extension::ScrollView;
using lark::ui::Layout;
using lark::ui::LayoutManager;
using lark::ui::LayoutParameter;
using lark::ui::LayoutProtocol;
using lark::ui::LinearLayoutParameter;
using lark::ui::Scale9Sprite;
using lark::ui::Widget;
using Touch = Widget::TouchEventType;
using Direction = Widget::FocusDirection;

// The screen's size in points. finger() sends y measured from the top as kScreenHigh minus the
// run's y, so a point at (x, 100) reaches the GL view as (x, 1036).
constexpr float kScreenWide = 640;
constexpr float kScreenHigh = 1136;
// Steps per seed, played after start() builds and frames the first screen.
constexpr int kSteps = 28;
// Cap on live hostile records: nested layouts, AddNodes, ReplaceScene, the step's extra widgets,
// added clones and new scroll containers all check it before making more, which keeps nested
// actions from growing the screen step after step.
constexpr size_t kMostObjects = 60;

// What each virtual member of the widget classes gets here. The list is the
// one the headers give (tests/scripts/callout_members.py --names); a member
// added to a header and not to this list fails CoversEveryVirtualMember.
enum class Treatment {
    // Overridden below: the base's work, then a random change or a throw.
    Hostile,
    // A const question; the engine reads the answer and nothing else.
    Question,
    // Runs on an object that only its creator holds (initialisers, and the
    // hooks they call): nothing else can be changed from there.
    Creation,
    // The engine never calls it on an object: only a program does, which is
    // no call out of the engine.
    ProgramOnly,
    // The engine calls it only on an object it made of its own class (a
    // layout's background sprite), never on a subclass.
    OwnClassOnly,
};

// Built once, on first use. Keys are "Class::member" as the header script prints them:
// CoversEveryVirtualMember compares the two sets both ways, and the seeded test expects every
// Hostile entry to be heard by some run.
const std::map<std::string, Treatment>& members() {
    using T = Treatment;
    static const std::map<std::string, Treatment> list = {
        {"Layout::addChild", T::Hostile},
        {"Layout::clipsChildren", T::Question},
        {"Layout::copyClonedWidgetChildren", T::Hostile},
        {"Layout::copySpecialProperties", T::Hostile},
        {"Layout::createCloneInstance", T::Hostile},
        {"Layout::createLayoutManager", T::Hostile},
        {"Layout::description", T::Question},
        {"Layout::doLayout", T::Hostile},
        {"Layout::findNextFocusedWidget", T::Hostile},
        {"Layout::forceDoLayout", T::Hostile},
        {"Layout::getLayoutContentSize", T::Question},
        {"Layout::getLayoutElements", T::Question},
        {"Layout::getLayoutType", T::Question},
        {"Layout::init", T::Creation},
        {"Layout::isClippingEnabled", T::Question},
        {"Layout::isLayoutContainer", T::Question},
        {"Layout::onEnter", T::Hostile},
        {"Layout::onExit", T::Hostile},
        {"Layout::onSizeChanged", T::Hostile},
        {"Layout::removeAllChildren", T::Hostile},
        {"Layout::removeAllChildrenWithCleanup", T::Hostile},
        {"Layout::removeAllProtectedChildrenWithCleanup", T::Hostile},
        {"Layout::removeChild", T::Hostile},
        {"Layout::removeProtectedChild", T::Hostile},
        {"Layout::setClippingEnabled", T::Hostile},
        {"Layout::setLayoutType", T::Hostile},
        {"Layout::visit", T::Hostile},
        {"LayoutManager::doLayout", T::Hostile},
        {"LayoutParameter::copyProperties", T::Hostile},
        {"LayoutParameter::createCloneInstance", T::Hostile},
        {"LayoutParameterProtocol::getLayoutParameter", T::Question},
        {"LayoutProtocol::createLayoutManager", T::Hostile},
        {"LayoutProtocol::doLayout", T::Hostile},
        {"LayoutProtocol::getLayoutContentSize", T::Question},
        {"LayoutProtocol::getLayoutElements", T::Question},
        {"LinearHorizontalLayoutManager::doLayout", T::Hostile},
        {"LinearLayoutParameter::copyProperties", T::Hostile},
        {"LinearLayoutParameter::createCloneInstance", T::Hostile},
        {"LinearVerticalLayoutManager::doLayout", T::Hostile},
        {"RelativeLayoutManager::doLayout", T::Hostile},
        {"RelativeLayoutParameter::copyProperties", T::Hostile},
        {"RelativeLayoutParameter::createCloneInstance", T::Hostile},
        {"Scale9Sprite::cleanup", T::Hostile},
        {"Scale9Sprite::disableCascadeColor", T::Hostile},
        {"Scale9Sprite::disableCascadeOpacity", T::Hostile},
        {"Scale9Sprite::getScale", T::Question},
        {"Scale9Sprite::getScaleX", T::Question},
        {"Scale9Sprite::getScaleY", T::Question},
        {"Scale9Sprite::init", T::Creation},
        {"Scale9Sprite::initWithBatchNode", T::Creation},
        {"Scale9Sprite::initWithBatchNodeRotated", T::Creation},
        {"Scale9Sprite::initWithFile", T::Creation},
        {"Scale9Sprite::initWithFileAndInsets", T::Creation},
        {"Scale9Sprite::initWithFileAndRect", T::Creation},
        {"Scale9Sprite::initWithFileOnly", T::OwnClassOnly},
        {"Scale9Sprite::initWithSprite", T::Creation},
        {"Scale9Sprite::initWithSpriteFrame", T::Creation},
        {"Scale9Sprite::initWithSpriteFrameName", T::Creation},
        {"Scale9Sprite::initWithSpriteFrameNameOnly", T::OwnClassOnly},
        {"Scale9Sprite::initWithSpriteFrameOnly", T::Creation},
        {"Scale9Sprite::initWithSpriteFull", T::Creation},
        {"Scale9Sprite::initWithSpriteRotated", T::Creation},
        {"Scale9Sprite::isFlippedX", T::Question},
        {"Scale9Sprite::isFlippedY", T::Question},
        {"Scale9Sprite::onEnter", T::Hostile},
        {"Scale9Sprite::onEnterTransitionFinished", T::Hostile},
        {"Scale9Sprite::onExit", T::Hostile},
        {"Scale9Sprite::onExitTransitionStarted", T::Hostile},
        {"Scale9Sprite::refreshIfDirty", T::Hostile},
        {"Scale9Sprite::setAnchorPoint", T::Hostile},
        {"Scale9Sprite::setContentSize", T::Hostile},
        {"Scale9Sprite::setFlippedX", T::Hostile},
        {"Scale9Sprite::setFlippedY", T::Hostile},
        {"Scale9Sprite::setScale", T::Hostile},
        {"Scale9Sprite::setScaleX", T::Hostile},
        {"Scale9Sprite::setScaleY", T::Hostile},
        {"Scale9Sprite::setSpriteFrame", T::ProgramOnly},
        {"Scale9Sprite::updateDisplayedColor", T::Hostile},
        {"Scale9Sprite::updateDisplayedOpacity", T::Hostile},
        {"Scale9Sprite::updateWithSprite", T::Hostile},
        {"Scale9Sprite::updateWithSpriteRotated", T::ProgramOnly},
        {"Scale9Sprite::visit", T::Hostile},
        {"ScrollView::addChild", T::Hostile},
        {"ScrollView::clipsChildrenAt", T::Question},
        {"ScrollView::getContentSize", T::Question},
        {"ScrollView::init", T::Creation},
        {"ScrollView::onExit", T::Hostile},
        {"ScrollView::onTouchBegan", T::Hostile},
        {"ScrollView::onTouchCancelled", T::Hostile},
        {"ScrollView::onTouchEnded", T::Hostile},
        {"ScrollView::onTouchMoved", T::Hostile},
        {"ScrollView::removeAllChildrenWithCleanup", T::Hostile},
        {"ScrollView::removeChild", T::Hostile},
        {"ScrollView::setContentSize", T::Hostile},
        {"ScrollView::setDirection", T::ProgramOnly},
        {"ScrollView::updateTweenValue", T::ProgramOnly},
        {"ScrollView::visit", T::Hostile},
        {"ScrollViewDelegate::scrollViewDidScroll", T::Hostile},
        {"ScrollViewDelegate::scrollViewDidZoom", T::Hostile},
        {"VideoPlayer::addEventListener", T::ProgramOnly},
        {"VideoPlayer::copySpecialProperties", T::Hostile},
        {"VideoPlayer::createCloneInstance", T::Hostile},
        {"VideoPlayer::draw", T::Hostile},
        {"VideoPlayer::getFileName", T::Question},
        {"VideoPlayer::getURL", T::Question},
        {"VideoPlayer::isFullScreenEnabled", T::Question},
        {"VideoPlayer::isKeepRatioEnabled", T::Question},
        {"VideoPlayer::isPlaying", T::Question},
        {"VideoPlayer::onEnter", T::Hostile},
        {"VideoPlayer::onExit", T::Hostile},
        {"VideoPlayer::onPlayEvent", T::Hostile},
        {"VideoPlayer::pause", T::Hostile},
        {"VideoPlayer::play", T::ProgramOnly},
        {"VideoPlayer::resume", T::Hostile},
        {"VideoPlayer::seekTo", T::ProgramOnly},
        {"VideoPlayer::setFileName", T::ProgramOnly},
        {"VideoPlayer::setFullScreenEnabled", T::ProgramOnly},
        {"VideoPlayer::setKeepRatioEnabled", T::ProgramOnly},
        {"VideoPlayer::setURL", T::ProgramOnly},
        {"VideoPlayer::setVisible", T::Hostile},
        {"VideoPlayer::stop", T::ProgramOnly},
        {"WebView::copySpecialProperties", T::Hostile},
        {"WebView::createCloneInstance", T::Hostile},
        {"WebView::draw", T::Hostile},
        {"WebView::onEnter", T::Hostile},
        {"WebView::onExit", T::Hostile},
        {"WebView::setVisible", T::Hostile},
        {"Widget::clipsChildren", T::Question},
        {"Widget::clipsChildrenAt", T::Question},
        {"Widget::copyClonedWidgetChildren", T::Hostile},
        {"Widget::copySpecialProperties", T::Hostile},
        {"Widget::createCloneInstance", T::Hostile},
        {"Widget::description", T::Question},
        {"Widget::findNextFocusedWidget", T::Hostile},
        {"Widget::fireCancelEvent", T::Hostile},
        {"Widget::fireReleaseEvent", T::Hostile},
        {"Widget::getLayoutParameter", T::Question},
        {"Widget::getLayoutSize", T::Question},
        {"Widget::getRendererNode", T::Question},
        {"Widget::getRendererSize", T::Question},
        {"Widget::getScale", T::Question},
        {"Widget::getScaleX", T::Question},
        {"Widget::getScaleY", T::Question},
        {"Widget::hitTest", T::Question},
        {"Widget::init", T::Creation},
        {"Widget::initRenderer", T::Creation},
        {"Widget::isFlippedX", T::Question},
        {"Widget::isFlippedY", T::Question},
        {"Widget::isLayoutContainer", T::Question},
        {"Widget::onEnter", T::Hostile},
        {"Widget::onExit", T::Hostile},
        {"Widget::onPressStateDisabled", T::Hostile},
        {"Widget::onPressStateNormal", T::Hostile},
        {"Widget::onPressStatePressed", T::Hostile},
        {"Widget::onSizeChanged", T::Hostile},
        {"Widget::onTouchBegan", T::Hostile},
        {"Widget::onTouchCancelled", T::Hostile},
        {"Widget::onTouchEnded", T::Hostile},
        {"Widget::onTouchMoved", T::Hostile},
        {"Widget::passTouchEventToParent", T::Hostile},
        {"Widget::setContentSize", T::Hostile},
        {"Widget::setEnabled", T::Hostile},
        {"Widget::setEventCallback", T::ProgramOnly},
        {"Widget::setFlippedX", T::Hostile},
        {"Widget::setFlippedY", T::Hostile},
        {"Widget::setIgnoreSize", T::Hostile},
        {"Widget::setPosition", T::Hostile},
        {"Widget::setScale", T::Hostile},
        {"Widget::setScaleX", T::Hostile},
        {"Widget::setScaleY", T::Hostile},
        {"Widget::setSize", T::ProgramOnly},
        {"Widget::setSizePercent", T::ProgramOnly},
        {"Widget::setTouchEnabled", T::Hostile},
        {"Widget::updateRenderers", T::Hostile},
        {"Widget::visit", T::Hostile},
    };
    return list;
}

// Thrown only by act() and caught only in attempt(); the thrown and caught counts of World follow
// it, which is how attempt() notices one lost inside the engine.
struct Thrown {};

class World;
// The run in progress: the test sets it before each seed's start() and clears it after finish().
// Hostile's constructor and destructor use it unchecked, so records are made and destroyed only
// while a run is set; hostile() and note() check it.
World* s_world = nullptr;

// What the run keeps of each object it made.
class Hostile {
public:
    // Bookkeeping beside the engine object: the engine never calls it, and a dynamic_cast from a
    // Ref sender or a Node finds it.
    Hostile(const char* kind, std::string name);
    virtual ~Hostile();
    Hostile(const Hostile&) = delete;
    Hostile& operator=(const Hostile&) = delete;

    /// The node the object is, or stands for (a manager's layout).
    virtual Node* node() = 0;

    const char* const kind; // the engine's class it derives from
    const std::string name;
    bool openPress = false;       // BEGAN heard, no end yet
    bool clickDue = false;        // ENDED heard, its click not yet
    Node* releasedFrom = nullptr; // the parent at the last ENDED
};

// The base's work is done; the object may be gone already (a nested change
// let go of it), and then it does nothing more. `member` is the class that
// declares it and its name; the object's own class counts as heard too.
void hostile(Hostile* self, const char* member, bool mayThrow = true);
// Counts a member as heard, when the object is still there.
void note(Hostile* self, const std::string& member);

// One seed's run. It builds screens of hostile objects, plays random steps on them through
// attempt(), answers each override's call with one random action in act(), and collects the broken
// rules as violations for the test to report.
class World {
public:
    // The actions act() draws from. kActions is their count, eight, and the range of pick(): a
    // call does Nothing three times in four and otherwise draws among all eight, Nothing and Throw
    // included, so Throw comes up about once in 32 calls.
    enum Action {
        Nothing,
        RemoveSelf,
        RemoveParent,
        RemoveSibling,
        AddNodes,
        ReplaceScene,
        LetGo,
        Throw,
        kActions
    };

    // All randomness comes from _rng, seeded here, so a seed replays the same choices as long as
    // the draws are made in the same order.
    World(uint32_t seed, lark::test::DirectorHarness& harness, bool tracing)
        : _rng(seed), _harness(harness), _tracing(tracing) {}

    // Two to four widgets on a new scene, a scroll view with widgets in its container and a
    // nine-slice sprite with one widget under it.
    lark::Scene* buildScreen();
    /// The first screen, made quietly, and its first frame.
    void start();
    void step();
    // Reached only through hostile(), after the override's base work and once its object is known
    // to be live.
    void act(Hostile* self, const char* member, bool mayThrow);
    void check();
    void finish();
    // Looks the address up in live and never follows it, so it may be asked about an object
    // already freed.
    bool isLive(Hostile* object) const { return live.count(object) != 0; }
    bool isQuiet() const { return _quiet; }

    // Fed by the callbacks arm() attaches: they track each record's press and click and record any
    // sequence that breaks the rules.
    void touchEvent(Hostile* probe, Touch type);
    void click(Hostile* probe);
    void violation(const std::string& text) { violations.push_back(text); }
    void trace(const std::string& text) {
        if (_tracing) {
            std::printf("%*s%s\n", _depth * 2, "", text.c_str());
        }
    }

    // A draw in [0, 1): a 32-bit draw of mt19937 over 2^32, so 2147483648 gives 0.5; pick(4) then
    // gives 2, and between(0, 200) about 100.
    double unit() { return static_cast<double>(_rng()) / 4294967296.0; }
    bool chance(double p) { return unit() < p; }
    int pick(int count) { return static_cast<int>(unit() * count); }
    float between(float low, float high) { return low + static_cast<float>(unit()) * (high - low); }

    // One random hostile widget at frame under parent, which may be null; a layout gets one to
    // three children one level deeper, and from depth 2 on only buttons are made.
    Widget* makeWidget(Node* parent, const Rect& frame, int depth);

    // Every hostile record alive now, ordered by address; draws from it go through onStage(),
    // which sorts by name, so a seed's picks repeat.
    std::set<Hostile*> live;
    std::set<std::string> heard; // the overridden members the run called
    std::vector<std::string> violations;
    // Summed over seeds by the test: throws made by act(), throws caught by attempt(), actions
    // act() ran past its guards, and clicks heard.
    int thrown = 0;
    int caught = 0;
    int actions = 0;
    int clicks = 0;

private:
    friend class Quiet;
    // Gives half the objects an extra hold in _held and adds each to parent, when there is one.
    template <class T> T* made(T* object, Node* parent);
    void arm(Widget* widget, Hostile* probe);
    std::vector<Hostile*> onStage();
    template <class T> T* anyOnStage();
    Vec2 pointOnSomething();
    void finger(void (lark::GLView::*phase)(int, intptr_t[], float[], float[]), const Vec2& at, intptr_t id);
    void gesture(int fingers);
    void attempt(const char* what, const std::function<void()>& change);
    void frames(int count);
    void checkTree(Node* node);

    std::mt19937 _rng;
    lark::test::DirectorHarness& _harness;
    lark::Vector<Node*> _held; // half of what is made: the rest has its parent alone
    // The fingers the GL view has been told are down, by id, with their last point; attempt()
    // cancels what a thrown gesture left here.
    std::map<intptr_t, Vec2> _down;
    // Touch ids only rise, over the whole run: no gesture reuses an id that an earlier one left
    // open.
    intptr_t _nextTouch = 1;
    // Numbers each object made, for its name; copies add a prime to the name they copy.
    int _names = 0;
    // Video players made this run; makeWidget makes no third.
    int _videos = 0;
    // Nesting of act() calls: it acts at depths 0 to 2, so at most three actions run inside one
    // another, and trace() indents by it.
    int _depth = 0;
    bool _quiet = false; // making objects, or finishing: no change from the overrides
    // Set while frames run: act() does not throw then, because frames() is not run inside
    // attempt() and nothing there would catch it.
    bool _inFrame = false;
    // At most one scene replaced per step; step() clears it at its start.
    bool _sceneReplaced = false;
    // A gesture ran this step and no throw cut it: only then does check() look for releases that
    // lost their click.
    bool _inGesture = false;
    bool _ending = false;   // a touch's end or cancel is being dispatched
    bool _endThrew = false; // and a listener threw from it, in this step
    const bool _tracing;
};

// While objects are made and set up, their overrides change nothing.
class Quiet {
public:
    // Saves the flag before setting it and puts back the saved value, not false, so makeWidget's
    // Quiet inside start()'s leaves the outer scope quiet.
    explicit Quiet(World& world) : _world(world), _was(world._quiet) { _world._quiet = true; }
    ~Quiet() { _world._quiet = _was; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    World& _world;
    bool _was;
};

// Registering is what makes the object live for hostile() and note().
Hostile::Hostile(const char* kind, std::string name) : kind(kind), name(std::move(name)) {
    s_world->live.insert(this);
}

// Bases are destroyed in reverse order, so this runs before the engine class's destructor; from
// then on hostile() and note() treat the address as gone.
Hostile::~Hostile() {
    s_world->live.erase(this);
}

// Counts only live records and never while quiet, so the calls made while objects are built and
// set up, or torn down by finish(), count for nothing.
void note(Hostile* self, const std::string& member) {
    if (s_world && s_world->isLive(self) && !s_world->isQuiet()) {
        s_world->heard.insert(member);
    }
}

// The liveness check comes before self is read at all: the base's work may have freed the object,
// and then its address is all that is left.
void hostile(Hostile* self, const char* member, bool mayThrow) {
    if (!s_world || !s_world->isLive(self)) {
        return;
    }
    // Counted under the declaring class and under the object's own kind: "Widget::onEnter" on a
    // layout also counts "Layout::onEnter". Names with no "::", such as "video event", count once.
    const std::string full = member;
    note(self, full);
    if (const size_t colons = full.find("::"); colons != std::string::npos) {
        note(self, self->kind + full.substr(colons));
    }
    s_world->act(self, member, mayThrow);
}

// Every member of Widget that the engine calls and a subclass may change,
// overridden for a widget class of the engine's.
template <class Base> class HostileWidget : public Base, public Hostile {
public:
    // Base is the engine class; Hostile is a second base, so node() is the engine side and a
    // dynamic_cast from a callback's Ref sender finds the record side.
    HostileWidget(const char* kind, std::string name) : Hostile(kind, std::move(name)) {}
    Node* node() override { return this; }

    using Base::addChild;
    using Base::setPosition;
    using Base::setScale;

    // Every override does the base's work first and only then calls hostile(); after it, nothing
    // of the object is read, since the action may have freed it.
    void onEnter() override {
        Base::onEnter();
        hostile(this, "Widget::onEnter");
    }
    void onExit() override {
        // A press ends without a word when the widget leaves the stage.
        openPress = false;
        Base::onExit();
        hostile(this, "Widget::onExit");
    }
    void visit(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        Base::visit(renderer, transform, flags);
        hostile(this, "Widget::visit");
    }
    void setPosition(const Vec2& position) override {
        Base::setPosition(position);
        hostile(this, "Widget::setPosition");
    }
    void setContentSize(const Size& size) override {
        Base::setContentSize(size);
        hostile(this, "Widget::setContentSize");
    }
    void setScaleX(float scale) override {
        Base::setScaleX(scale);
        hostile(this, "Widget::setScaleX");
    }
    void setScaleY(float scale) override {
        Base::setScaleY(scale);
        hostile(this, "Widget::setScaleY");
    }
    void setScale(float scale) override {
        Base::setScale(scale);
        hostile(this, "Widget::setScale");
    }
    void setEnabled(bool enabled) override {
        Base::setEnabled(enabled);
        hostile(this, "Widget::setEnabled");
    }
    void setTouchEnabled(bool enabled) override {
        Base::setTouchEnabled(enabled);
        hostile(this, "Widget::setTouchEnabled");
    }
    void setFlippedX(bool flipped) override {
        Base::setFlippedX(flipped);
        hostile(this, "Widget::setFlippedX");
    }
    void setFlippedY(bool flipped) override {
        Base::setFlippedY(flipped);
        hostile(this, "Widget::setFlippedY");
    }
    void setIgnoreSize(bool ignore) override {
        Base::setIgnoreSize(ignore);
        hostile(this, "Widget::setIgnoreSize");
    }
    // The base's answer is taken before hostile() and returned after it, so the action cannot
    // change it; a throw from act() leaves with the exception instead.
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override {
        const bool claimed = Base::onTouchBegan(touch, event);
        hostile(this, "Widget::onTouchBegan");
        return claimed;
    }
    void onTouchMoved(lark::Touch* touch, lark::Event* event) override {
        Base::onTouchMoved(touch, event);
        hostile(this, "Widget::onTouchMoved");
    }
    void onTouchEnded(lark::Touch* touch, lark::Event* event) override {
        Base::onTouchEnded(touch, event);
        hostile(this, "Widget::onTouchEnded");
    }
    void onTouchCancelled(lark::Touch* touch, lark::Event* event) override {
        Base::onTouchCancelled(touch, event);
        hostile(this, "Widget::onTouchCancelled");
    }
    Widget* findNextFocusedWidget(Direction direction, Widget* current) override {
        Widget* next = Base::findNextFocusedWidget(direction, current);
        hostile(this, "Widget::findNextFocusedWidget");
        return next;
    }
    void passTouchEventToParent(int phase, Widget* sender, lark::Touch* touch) override {
        Base::passTouchEventToParent(phase, sender, touch);
        hostile(this, "Widget::passTouchEventToParent");
    }
    void onSizeChanged() override {
        Base::onSizeChanged();
        hostile(this, "Widget::onSizeChanged");
    }
    void onPressStateNormal() override {
        Base::onPressStateNormal();
        hostile(this, "Widget::onPressStateNormal");
    }
    void onPressStatePressed() override {
        Base::onPressStatePressed();
        hostile(this, "Widget::onPressStatePressed");
    }
    void onPressStateDisabled() override {
        Base::onPressStateDisabled();
        hostile(this, "Widget::onPressStateDisabled");
    }
    void fireReleaseEvent() override {
        Base::fireReleaseEvent();
        hostile(this, "Widget::fireReleaseEvent");
    }
    void fireCancelEvent() override {
        Base::fireCancelEvent();
        hostile(this, "Widget::fireCancelEvent");
    }
    // Passes mayThrow false: act() may change things here but not throw, as for the draw-time
    // members further down.
    void updateRenderers() override {
        Base::updateRenderers();
        hostile(this, "Widget::updateRenderers", false);
    }
    void copySpecialProperties(Widget* model) override {
        Base::copySpecialProperties(model);
        hostile(this, "Widget::copySpecialProperties");
    }
    void copyClonedWidgetChildren(Widget* model) override {
        Base::copyClonedWidgetChildren(model);
        hostile(this, "Widget::copyClonedWidgetChildren");
    }
};

// A plain widget: its kind and its declaring class are both Widget, so each member it hears counts
// under one name.
class HostileButton : public HostileWidget<Widget> {
public:
    explicit HostileButton(std::string name) : HostileWidget("Widget", std::move(name)) {}
    Widget* createCloneInstance() override;
};

// Places as the layout's own manager does, after its change.
class HostileManager : public LayoutManager {
public:
    // makeRef is given an init that always answers true; the manager takes its own hold on inner
    // and drops it in its destructor.
    static HostileManager* make(LayoutManager* inner, Hostile* layout) {
        return lark::makeRef(new HostileManager(inner, layout), [](HostileManager*) { return true; });
    }
    ~HostileManager() override { lark::safeRelease(_inner); }
    void doLayout(LayoutProtocol* layout) override {
        // It stands in for the layout's own manager, which it calls.
        const lark::RetainGuard hold(this);
        if (_inner) {
            // The inner manager's class names the concrete member this stands for, e.g.
            // "RelativeLayoutManager::doLayout"; any class that is neither relative nor linear
            // vertical counts as LinearHorizontal.
            const std::string inner = dynamic_cast<lark::ui::RelativeLayoutManager*>(_inner) ? "Relative"
                                      : dynamic_cast<lark::ui::LinearVerticalLayoutManager*>(_inner)
                                          ? "LinearVertical"
                                          : "LinearHorizontal";
            note(_layout, inner + "LayoutManager::doLayout");
        }
        // Unlike the widget overrides, the action comes before the real work: the inner manager
        // then places a layout that the action may have changed.
        hostile(_layout, "LayoutManager::doLayout");
        if (_inner) {
            _inner->doLayout(layout);
        }
    }

private:
    HostileManager(LayoutManager* inner, Hostile* layout) : _inner(inner), _layout(layout) {
        lark::safeRetain(_inner);
    }
    // _inner is held by this manager; _layout is only the record, held by nothing here and checked
    // by hostile() and note() before use.
    LayoutManager* _inner;
    Hostile* _layout;
};

class HostileLayout : public HostileWidget<Layout> {
public:
    explicit HostileLayout(std::string name) : HostileWidget("Layout", std::move(name)) {}
    using HostileWidget::addChild;
    // The layout's own overrides call Layout directly, which is Base here, and report under
    // Layout's names.
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override {
        Layout::addChild(child, localZOrder, tag);
        hostile(this, "Layout::addChild");
    }
    void removeChild(Node* child, bool cleanup) override {
        Layout::removeChild(child, cleanup);
        hostile(this, "Layout::removeChild");
    }
    void removeAllChildrenWithCleanup(bool cleanup) override {
        Layout::removeAllChildrenWithCleanup(cleanup);
        hostile(this, "Layout::removeAllChildrenWithCleanup");
    }
    void removeAllChildren() override {
        Layout::removeAllChildren();
        hostile(this, "Layout::removeAllChildren");
    }
    void removeProtectedChild(Node* child, bool cleanup) override {
        Layout::removeProtectedChild(child, cleanup);
        hostile(this, "Layout::removeProtectedChild");
    }
    void removeAllProtectedChildrenWithCleanup(bool cleanup) override {
        Layout::removeAllProtectedChildrenWithCleanup(cleanup);
        hostile(this, "Layout::removeAllProtectedChildrenWithCleanup");
    }
    void setClippingEnabled(bool enabled) override {
        Layout::setClippingEnabled(enabled);
        hostile(this, "Layout::setClippingEnabled");
    }
    void setLayoutType(int32_t type) override {
        Layout::setLayoutType(type);
        hostile(this, "Layout::setLayoutType");
    }
    void forceDoLayout() override {
        Layout::forceDoLayout();
        hostile(this, "Layout::forceDoLayout");
    }
    void doLayout() override {
        Layout::doLayout();
        // Inside the draw pass too, which no exception leaves.
        note(this, "LayoutProtocol::doLayout");
        hostile(this, "Layout::doLayout", false);
    }
    // Half the managers are wrapped in a HostileManager that reports to this layout's record, so
    // the layout's own placing becomes a call that may act.
    LayoutManager* createLayoutManager() override {
        LayoutManager* manager = Layout::createLayoutManager();
        if (manager && s_world->chance(0.5)) {
            manager = HostileManager::make(manager, this);
        }
        note(this, "LayoutProtocol::createLayoutManager");
        hostile(this, "Layout::createLayoutManager", false);
        return manager;
    }
    Widget* createCloneInstance() override;
};

// A nine-slice sprite is no widget, so it carries its own overrides instead of HostileWidget's, in
// the same shape: base first, then hostile().
class HostileScale9 : public Scale9Sprite, public Hostile {
public:
    explicit HostileScale9(std::string name) : Hostile("Scale9Sprite", std::move(name)) {}
    Node* node() override { return this; }
    using Scale9Sprite::setScale;

    void onEnter() override {
        Scale9Sprite::onEnter();
        hostile(this, "Scale9Sprite::onEnter");
    }
    void onEnterTransitionFinished() override {
        Scale9Sprite::onEnterTransitionFinished();
        hostile(this, "Scale9Sprite::onEnterTransitionFinished");
    }
    void onExit() override {
        Scale9Sprite::onExit();
        hostile(this, "Scale9Sprite::onExit");
    }
    void onExitTransitionStarted() override {
        Scale9Sprite::onExitTransitionStarted();
        hostile(this, "Scale9Sprite::onExitTransitionStarted");
    }
    void cleanup() override {
        Scale9Sprite::cleanup();
        hostile(this, "Scale9Sprite::cleanup");
    }
    // Like the layout's doLayout, visit passes mayThrow false: it runs in the draw pass, which no
    // exception leaves.
    void visit(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        Scale9Sprite::visit(renderer, transform, flags);
        hostile(this, "Scale9Sprite::visit", false);
    }
    void updateDisplayedOpacity(uint8_t opacity) override {
        Scale9Sprite::updateDisplayedOpacity(opacity);
        hostile(this, "Scale9Sprite::updateDisplayedOpacity");
    }
    void updateDisplayedColor(const lark::Color3B& colour) override {
        Scale9Sprite::updateDisplayedColor(colour);
        hostile(this, "Scale9Sprite::updateDisplayedColor");
    }
    void disableCascadeOpacity() override {
        Scale9Sprite::disableCascadeOpacity();
        hostile(this, "Scale9Sprite::disableCascadeOpacity");
    }
    void disableCascadeColor() override {
        Scale9Sprite::disableCascadeColor();
        hostile(this, "Scale9Sprite::disableCascadeColor");
    }
    void setContentSize(const Size& size) override {
        Scale9Sprite::setContentSize(size);
        hostile(this, "Scale9Sprite::setContentSize");
    }
    void setAnchorPoint(const Vec2& anchor) override {
        Scale9Sprite::setAnchorPoint(anchor);
        hostile(this, "Scale9Sprite::setAnchorPoint");
    }
    void setScaleX(float scale) override {
        Scale9Sprite::setScaleX(scale);
        hostile(this, "Scale9Sprite::setScaleX");
    }
    void setScaleY(float scale) override {
        Scale9Sprite::setScaleY(scale);
        hostile(this, "Scale9Sprite::setScaleY");
    }
    void setScale(float scale) override {
        Scale9Sprite::setScale(scale);
        hostile(this, "Scale9Sprite::setScale");
    }
    void setFlippedX(bool flipped) override {
        Scale9Sprite::setFlippedX(flipped);
        hostile(this, "Scale9Sprite::setFlippedX");
    }
    void setFlippedY(bool flipped) override {
        Scale9Sprite::setFlippedY(flipped);
        hostile(this, "Scale9Sprite::setFlippedY");
    }
    // Passes mayThrow false as well: it may act, but never throw.
    void refreshIfDirty() override {
        Scale9Sprite::refreshIfDirty();
        hostile(this, "Scale9Sprite::refreshIfDirty", false);
    }
    // The base's answer is kept before hostile() and returned after it.
    bool updateWithSprite(lark::Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                          const Size& originalSize, const Rect& capInsets) override {
        const bool done =
            Scale9Sprite::updateWithSprite(sprite, rect, rotated, offset, originalSize, capInsets);
        hostile(this, "Scale9Sprite::updateWithSprite");
        return done;
    }
};

// The view is its own delegate (buildScreen sets it), so the delegate's calls reach the same
// record as the view's other members.
class HostileScroll : public ScrollView, public Hostile, public lark::extension::ScrollViewDelegate {
public:
    explicit HostileScroll(std::string name) : Hostile("ScrollView", std::move(name)) {}
    Node* node() override { return this; }
    using ScrollView::addChild;

    void onExit() override {
        ScrollView::onExit();
        hostile(this, "ScrollView::onExit");
    }
    void visit(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        ScrollView::visit(renderer, transform, flags);
        hostile(this, "ScrollView::visit", false);
    }
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override {
        const bool claimed = ScrollView::onTouchBegan(touch, event);
        hostile(this, "ScrollView::onTouchBegan");
        return claimed;
    }
    void onTouchMoved(lark::Touch* touch, lark::Event* event) override {
        ScrollView::onTouchMoved(touch, event);
        hostile(this, "ScrollView::onTouchMoved");
    }
    void onTouchEnded(lark::Touch* touch, lark::Event* event) override {
        ScrollView::onTouchEnded(touch, event);
        hostile(this, "ScrollView::onTouchEnded");
    }
    void onTouchCancelled(lark::Touch* touch, lark::Event* event) override {
        ScrollView::onTouchCancelled(touch, event);
        hostile(this, "ScrollView::onTouchCancelled");
    }
    void setContentSize(const Size& size) override {
        ScrollView::setContentSize(size);
        hostile(this, "ScrollView::setContentSize");
    }
    // Both forms of addChild report as the one name ScrollView::addChild.
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override {
        ScrollView::addChild(child, localZOrder, tag);
        hostile(this, "ScrollView::addChild");
    }
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override {
        ScrollView::addChild(child, localZOrder, name);
        hostile(this, "ScrollView::addChild");
    }
    void removeChild(Node* child, bool cleanup) override {
        ScrollView::removeChild(child, cleanup);
        hostile(this, "ScrollView::removeChild");
    }
    void removeAllChildrenWithCleanup(bool cleanup) override {
        ScrollView::removeAllChildrenWithCleanup(cleanup);
        hostile(this, "ScrollView::removeAllChildrenWithCleanup");
    }
    // The delegate is the view itself.
    void scrollViewDidScroll(ScrollView*) override {
        hostile(this, "ScrollViewDelegate::scrollViewDidScroll");
    }
    void scrollViewDidZoom(ScrollView*) override { hostile(this, "ScrollViewDelegate::scrollViewDidZoom"); }
};

class HostileVideo : public HostileWidget<VideoPlayer> {
public:
    explicit HostileVideo(std::string name) : HostileWidget("VideoPlayer", std::move(name)) {}
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        VideoPlayer::draw(renderer, transform, flags);
        hostile(this, "VideoPlayer::draw", false);
    }
    // Called by the engine and also straight from the video step with events 0 to 3.
    void onPlayEvent(int event) override {
        VideoPlayer::onPlayEvent(event);
        hostile(this, "VideoPlayer::onPlayEvent");
    }
    void setVisible(bool visible) override {
        VideoPlayer::setVisible(visible);
        hostile(this, "VideoPlayer::setVisible");
    }
    void resume() override {
        VideoPlayer::resume();
        hostile(this, "VideoPlayer::resume");
    }
    void pause() override {
        VideoPlayer::pause();
        hostile(this, "VideoPlayer::pause");
    }
    Widget* createCloneInstance() override;
};

class HostileWeb : public HostileWidget<WebView> {
public:
    explicit HostileWeb(std::string name) : HostileWidget("WebView", std::move(name)) {}
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        WebView::draw(renderer, transform, flags);
        hostile(this, "WebView::draw", false);
    }
    void setVisible(bool visible) override {
        WebView::setVisible(visible);
        hostile(this, "WebView::setVisible");
    }
    // The navigation callback captures the record's address, not the object, and hostile() checks
    // that address is live before it does anything.
    void listen() {
        Hostile* self = this;
        _onShouldStartLoading = [self](WebView*, const std::string&) {
            hostile(self, "WebView should start");
            return true;
        };
    }
    Widget* createCloneInstance() override;
};

// A parameter whose copying changes the widget it was made for.
template <class Base> class HostileParameter : public Base {
public:
    // Like HostileManager, made through makeRef with an init that always answers true.
    static HostileParameter* make(Hostile* owner, const char* kind) {
        return lark::makeRef(new HostileParameter(owner, kind), [](HostileParameter*) { return true; });
    }
    // The copy is made first and stands for the same owner, so a copy of a copy still reports to
    // the widget the first parameter was made for.
    LayoutParameter* createCloneInstance() override {
        HostileParameter* copy = make(_owner, _kind);
        note(_owner, _kind + std::string("::createCloneInstance"));
        hostile(_owner, "LayoutParameter::createCloneInstance");
        return copy;
    }
    void copyProperties(LayoutParameter* source) override {
        Base::copyProperties(source);
        note(_owner, _kind + std::string("::copyProperties"));
        hostile(_owner, "LayoutParameter::copyProperties");
    }

private:
    // _owner is not held: hostile() and note() check it is live; _kind is the concrete class name
    // used for coverage.
    HostileParameter(Hostile* owner, const char* kind) : _owner(owner), _kind(kind) {}
    Hostile* _owner;
    const char* _kind;
};

// Copies are made quietly, as every object is; their own overrides change
// things once they are set up.
template <class T> T* quietCopy(const std::string& name) {
    // Made under Quiet so the copy's own set-up calls change nothing; once the scope ends its
    // overrides act like any other. A copy of "button 3" is "button 3'", one of that "button 3''".
    const Quiet quiet(*s_world);
    auto* copy = new T(name + "'");
    copy->init();
    copy->autorelease();
    return copy;
}

// The copy is complete before the original acts; the action may free the original, so only the
// copy is used after.
Widget* HostileButton::createCloneInstance() {
    Widget* copy = quietCopy<HostileButton>(name);
    hostile(this, "Widget::createCloneInstance");
    return copy;
}
Widget* HostileLayout::createCloneInstance() {
    Widget* copy = quietCopy<HostileLayout>(name);
    hostile(this, "Layout::createCloneInstance");
    return copy;
}
Widget* HostileVideo::createCloneInstance() {
    Widget* copy = quietCopy<HostileVideo>(name);
    hostile(this, "VideoPlayer::createCloneInstance");
    return copy;
}
Widget* HostileWeb::createCloneInstance() {
    Widget* copy = quietCopy<HostileWeb>(name);
    hostile(this, "WebView::createCloneInstance");
    return copy;
}

// The run's bookkeeping.

template <class T> T* World::made(T* object, Node* parent) {
    // Half the objects get a hold in _held that only LetGo or finish() drops; the rest last only
    // as long as their parent keeps them.
    if (chance(0.5)) {
        _held.pushBack(object);
    }
    if (parent) {
        // A hostile parent's addChild may act at once and take the object away again, so callers
        // check getParent() before adding under it.
        parent->addChild(object);
    }
    return object;
}

void World::arm(Widget* widget, Hostile*) {
    // Copies of the widget share its callbacks: each asks who sent it.
    widget->addTouchEventListener([this](Ref* sender, Touch type) {
        // The sender, not the widget armed here, is asked: a clone shares this callback, and its
        // events must reach the clone's own record.
        if (auto* probe = dynamic_cast<Hostile*>(sender)) {
            touchEvent(probe, type);
        }
    });
    widget->addClickEventListener([this](Ref* sender) {
        if (auto* probe = dynamic_cast<Hostile*>(sender)) {
            click(probe);
        }
    });
}

Widget* World::makeWidget(Node* parent, const Rect& frame, int depth) {
    const std::string name = std::to_string(++_names);
    Widget* widget = nullptr;
    Hostile* probe = nullptr;
    {
        const Quiet quiet(*this);
        // Out of ten: 0 to 4 make a button, 5 to 7 a layout, 8 a video while fewer than two exist
        // and a button after that, 9 a web view; at depth 2 or more every widget is a button.
        const int kind = pick(10);
        if (kind < 5 || depth > 1) {
            auto* button = new HostileButton("button " + name);
            button->init();
            widget = button;
            probe = button;
        } else if (kind < 8) {
            auto* layout = new HostileLayout("layout " + name);
            layout->init();
            // Layout type, clipping type and background colour type are picked by index, each
            // value in equal measure.
            const int types[] = {Layout::ABSOLUTE, Layout::VERTICAL, Layout::HORIZONTAL, Layout::RELATIVE};
            layout->setLayoutType(types[pick(4)]);
            layout->setClippingType(chance(0.5) ? Layout::STENCIL : Layout::SCISSOR);
            layout->setClippingEnabled(chance(0.5));
            layout->setLoopFocus(chance(0.5));
            layout->setBackgroundColorType(pick(3));
            widget = layout;
            probe = layout;
        } else if (kind < 9 && _videos < 2) {
            // Two a run at most: each starts its player's thread.
            ++_videos;
            auto* video = new HostileVideo("video " + name);
            video->init();
            Hostile* self = video;
            // The video's event listener reaches the record through its address, like the web
            // view's question, so a freed player only makes hostile() return.
            video->addEventListener([self](Ref*, VideoPlayer::EventType) { hostile(self, "video event"); });
            widget = video;
            probe = video;
        } else if (kind < 9) {
            auto* button = new HostileButton("button " + name);
            button->init();
            widget = button;
            probe = button;
        } else {
            auto* web = new HostileWeb("web " + name);
            web->init();
            web->listen();
            widget = web;
            probe = web;
        }
        // Every setting below happens inside the Quiet scope, so the overrides it reaches count
        // nothing and change nothing.
        widget->autorelease();
        widget->setIgnoreSize(false);
        widget->setContentSize(frame.size);
        widget->setAnchorPoint(Vec2(0, 0));
        widget->setPosition(frame.origin);
        widget->setTouchEnabled(chance(0.8));
        widget->setPropagateTouchEvents(chance(0.7));
        // Three widgets in ten size by percent, and three in ten get a hostile layout parameter,
        // linear or relative at even odds, whose gravity (0 to 6) or alignment (0 to 21) is any by
        // number.
        if (chance(0.3)) {
            widget->setSizeType(Widget::SizeType::PERCENT);
        }
        if (chance(0.3)) {
            if (chance(0.5)) {
                auto* parameter =
                    HostileParameter<LinearLayoutParameter>::make(probe, "LinearLayoutParameter");
                parameter->setGravity(pick(7));
                widget->setLayoutParameter(parameter);
            } else {
                auto* parameter = HostileParameter<lark::ui::RelativeLayoutParameter>::make(
                    probe, "RelativeLayoutParameter");
                parameter->setAlign(pick(22));
                widget->setLayoutParameter(parameter);
            }
        }
        arm(widget, probe);
    }
    // Added outside the Quiet scope: a hostile parent's addChild may act on this adding.
    made(widget, parent);
    // Children are made only while the layout still hangs under parent, since the add may have
    // moved it; with parent null, as for a new scroll container, the test holds too. Each child is
    // 30 to half the frame plus 30 on a side, so a 200 x 100 frame gives 30 to 130 by 30 to 80,
    // placed anywhere inside it; the loop stops at the cap.
    if (auto* layout = dynamic_cast<Layout*>(widget); layout && layout->getParent() == parent) {
        for (int i = 0, count = 1 + pick(3); i < count && live.size() < kMostObjects; ++i) {
            const Size size(between(30, frame.size.width / 2 + 30), between(30, frame.size.height / 2 + 30));
            makeWidget(
                layout,
                Rect(between(0, frame.size.width), between(0, frame.size.height), size.width, size.height),
                depth + 1);
        }
    }
    return widget;
}

lark::Scene* World::buildScreen() {
    lark::Scene* scene = lark::Scene::create();
    for (int i = 0, count = 2 + pick(3); i < count; ++i) {
        // Top-level widgets fall at x 0 to 500 and y 0 to 1000, 60 to 300 wide and 40 to 300 high.
        makeWidget(scene, Rect(between(0, 500), between(0, 1000), between(60, 300), between(40, 300)), 0);
    }
    {
        HostileScroll* view = nullptr;
        {
            const Quiet quiet(*this);
            view = new HostileScroll("scroll " + std::to_string(++_names));
            view->initWithSize(Size(300, 400));
            view->autorelease();
            view->setDelegate(view);
            view->setPosition(Vec2(between(0, 300), between(0, 700)));
            view->setContentSize(Size(450, 1200));
            // Half the views may zoom up to 2, the rest no further than 1.
            view->setMaxZoom(chance(0.5) ? 2.0f : 1.0f);
        }
        made(view, scene);
        // Each widget goes in through the view's hostile addChild, which may take its container
        // away; the loop stops once the view has none.
        for (int i = 0, count = 1 + pick(3); i < count && view->getContainer(); ++i) {
            makeWidget(view, Rect(between(0, 300), between(0, 800), 80, 60), 1);
        }
    }
    {
        HostileScale9* sprite = nullptr;
        {
            const Quiet quiet(*this);
            sprite = new HostileScale9("nine " + std::to_string(++_names));
            sprite->init();
            sprite->autorelease();
            sprite->setCascadeOpacityEnabled(chance(0.5));
            sprite->setCascadeColorEnabled(chance(0.5));
            sprite->setPreferredSize(Size(200, 100));
            sprite->setPosition(Vec2(between(100, 500), between(100, 1000)));
        }
        made(sprite, scene);
        // The sprite's child is made only if the sprite is still under the scene.
        if (sprite->getParent() == scene) {
            makeWidget(sprite, Rect(0, 0, 80, 40), 1);
        }
    }
    return scene;
}

// The first screen is built quietly, then shown; its first frame runs with _inFrame set, so
// overrides called as the screen enters may act but not throw.
void World::start() {
    lark::Scene* scene = nullptr;
    {
        const Quiet quiet(*this);
        scene = buildScreen();
    }
    _harness.director()->replaceScene(scene);
    frames(1);
}

std::vector<Hostile*> World::onStage() {
    std::vector<Hostile*> objects;
    for (Hostile* object : live) {
        // Only objects that are running count, so ones taken off, or built for a scene not yet
        // shown, are never picked.
        if (object->node()->isRunning()) {
            objects.push_back(object);
        }
    }
    // The set is ordered by address: sorted by name, the run is the same on every machine.
    std::sort(objects.begin(), objects.end(), [](Hostile* a, Hostile* b) { return a->name < b->name; });
    return objects;
}

// A random running object of class T, or nullptr when none is on stage; drawing from the sorted
// list keeps the pick the same for a seed.
template <class T> T* World::anyOnStage() {
    std::vector<T*> found;
    for (Hostile* object : onStage()) {
        if (auto* t = dynamic_cast<T*>(object->node())) {
            found.push_back(t);
        }
    }
    return found.empty() ? nullptr : found[pick(static_cast<int>(found.size()))];
}

// Nine points in ten fall inside a random running object, at a random point of its content
// rectangle taken to world space; the rest, and every point when nothing runs, fall anywhere on
// the screen, and chance() is drawn only when something runs.
Vec2 World::pointOnSomething() {
    const std::vector<Hostile*> objects = onStage();
    if (objects.empty() || chance(0.1)) {
        return Vec2(between(0, kScreenWide), between(0, kScreenHigh));
    }
    Node* node = objects[pick(static_cast<int>(objects.size()))]->node();
    const Size size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(between(0, size.width), between(0, size.height)));
}

void World::act(Hostile* self, const char* member, bool mayThrow) {
    // Nothing while quiet, and nothing past three nested actions, so an action's own changes may
    // act again only a bounded number of times.
    if (_quiet || _depth > 2) {
        return;
    }
    ++_depth;
    const lark::ScopeExit leave([this] { --_depth; });
    // Counted only once the guards passed; Nothing counts too.
    ++actions;
    // The action may let go of the object: nothing of it is read after.
    Node* node = self->node();
    // The name is copied for the trace lines, which may run after the action freed the object.
    const std::string name = self->name;
    const int action = chance(0.75) ? Nothing : pick(kActions);
    trace(name + " " + member + ": " + std::to_string(action));
    switch (action) {
    case RemoveSelf:
        node->removeFromParent();
        break;
    case RemoveParent:
        // A parent that is a Scene is never removed; the action does nothing then.
        if (Node* parent = node->getParent(); parent && !dynamic_cast<lark::Scene*>(parent)) {
            parent->removeFromParent();
        }
        break;
    case RemoveSibling:
        if (Node* parent = node->getParent()) {
            std::vector<Node*> siblings;
            for (Node* child : parent->getChildren()) {
                // Only hostile records among the children may go, never the node itself.
                if (child != node && dynamic_cast<Hostile*>(child)) {
                    siblings.push_back(child);
                }
            }
            if (!siblings.empty()) {
                siblings[pick(static_cast<int>(siblings.size()))]->removeFromParent();
            }
        }
        break;
    case AddNodes:
        if (live.size() < kMostObjects) {
            // Under the object, or beside it; it is held while it is added to.
            Node* at = chance(0.5) && node->getParent() ? node->getParent() : node;
            const lark::RetainGuard hold(at);
            // Depth 2 makes a button, which gets no children, so this adds exactly one widget.
            makeWidget(at, Rect(between(0, 200), between(0, 200), between(30, 150), between(30, 150)), 2);
        }
        break;
    case ReplaceScene:
        // Once a step, and under the cap; the new screen is built with the overrides live wherever
        // makeWidget does not quiet them, at a depth where act() may still run.
        if (!_sceneReplaced && live.size() < kMostObjects) {
            _sceneReplaced = true;
            _harness.director()->replaceScene(buildScreen());
        }
        break;
    case LetGo:
        // Off its parent and out of _held, it loses both holds the run gave it and may be freed
        // within these two calls; node and name were copied above for that.
        node->removeFromParent();
        _held.eraseObject(node);
        break;
    default:
        break;
    }
    // Throw throws four times in five, every other action about once in 33; never during frames,
    // and never from an override that passed mayThrow false.
    if (mayThrow && !_inFrame && chance(action == Throw ? 0.8 : 0.03)) {
        trace(name + " throws");
        ++thrown;
        throw Thrown{};
    }
}

// Whether a widget takes touches: enabled, visible and taking touches, under
// visible ancestors and enabled ancestor widgets.
bool takesTouches(Node* node) {
    // Called only for records that arm() gave callbacks to, and those are widgets; each ancestor
    // must be visible, and an ancestor widget enabled.
    auto* widget = dynamic_cast<Widget*>(node);
    bool takes = widget->isEnabled() && widget->isVisible() && widget->isTouchEnabled();
    for (Node* ancestor = widget->getParent(); ancestor; ancestor = ancestor->getParent()) {
        auto* ancestorWidget = dynamic_cast<Widget*>(ancestor);
        takes = takes && ancestor->isVisible() && (!ancestorWidget || ancestorWidget->isEnabled());
    }
    return takes;
}

void World::touchEvent(Hostile* probe, Touch type) {
    trace(probe->name + " event " + std::to_string(static_cast<int>(type)));
    // An event to a widget that is not running is a violation, whatever its type.
    if (!probe->node()->isRunning()) {
        violation(probe->name + ": a touch event off the stage");
    }
    switch (type) {
    case Touch::BEGAN:
        if (probe->openPress) {
            violation(probe->name + ": BEGAN inside a press");
        }
        probe->openPress = true;
        break;
    case Touch::MOVED:
        if (!probe->openPress) {
            violation(probe->name + ": MOVED outside a press");
        }
        break;
    case Touch::ENDED:
        if (!probe->openPress) {
            violation(probe->name + ": ENDED outside a press");
        }
        if (!takesTouches(probe->node())) {
            violation(probe->name + ": a release from a widget that takes no touches");
        }
        probe->openPress = false;
        probe->clickDue = true;
        // The release's parent is kept so check() can tell a widget still where it was released
        // from one its callbacks moved or took away.
        probe->releasedFrom = probe->node()->getParent();
        break;
    case Touch::CANCELED:
        // A press that its pressed look disabled ends as a cancel before its
        // beginning is told.
        probe->openPress = false;
        break;
    }
}

// clickDue pairs each click with one ENDED before it: a click with none due, or a second click, is
// a violation, and check() reports a due click never heard.
void World::click(Hostile* probe) {
    trace(probe->name + " click");
    ++clicks;
    if (!probe->clickDue) {
        violation(probe->name + ": a click without its release, or a second one");
    }
    probe->clickDue = false;
}

void World::finger(void (lark::GLView::*phase)(int, intptr_t[], float[], float[]), const Vec2& at,
                   intptr_t id) {
    // Begin and move leave the finger in _down; end and cancel take it out before the call, so a
    // throw from them does not leave it for attempt() to cancel again.
    if (phase == &lark::GLView::handleTouchesBegin || phase == &lark::GLView::handleTouchesMove) {
        _down[id] = at;
    } else {
        _down.erase(id);
    }
    intptr_t ids[] = {id};
    float xs[] = {at.x};
    float ys[] = {kScreenHigh - at.y};
    // Left set when the phase is left by an exception.
    _ending = phase == &lark::GLView::handleTouchesEnd || phase == &lark::GLView::handleTouchesCancel;
    (_harness.director()->getGLView()->*phase)(1, ids, xs, ys);
    _ending = false;
}

void World::gesture(int fingers) {
    // clickDue is cleared on every record first, so check()'s lost-click rule judges only this
    // gesture's releases.
    _inGesture = true;
    for (Hostile* object : live) {
        object->clickDue = false;
    }
    std::vector<intptr_t> ids;
    std::vector<Vec2> at;
    const Vec2 centre = pointOnSomething();
    for (int i = 0; i < fingers; ++i) {
        ids.push_back(_nextTouch++);
        // Fingers start 30 apart along x from one point on something: two fingers at (x, y) and (x
        // + 30, y).
        at.push_back(centre + Vec2(30.0f * i, 0));
        finger(&lark::GLView::handleTouchesBegin, at.back(), ids.back());
    }
    // A tap's finger trembles, a drag's runs.
    const bool drag = chance(0.3);
    // A drag moves up to 30 across and 60 up or down per move, a tap up to 3 either way; there are
    // 0 to 4 moves.
    const Vec2 step = drag ? Vec2(between(-30, 30), between(-60, 60)) : Vec2(between(-3, 3), between(-3, 3));
    for (int move = 0, moves = pick(5); move < moves; ++move) {
        for (int i = 0; i < fingers; ++i) {
            // Two fingers ignore the step and move 15 apart each per move, a widening pinch: after
            // two moves they are 90 apart.
            at[i] = at[i] + (fingers == 2 ? Vec2(i == 0 ? -15.0f : 15.0f, 0) : step);
            finger(&lark::GLView::handleTouchesMove, at[i], ids[i]);
        }
    }
    for (int i = 0; i < fingers; ++i) {
        // One finger end in ten is a cancel instead.
        finger(chance(0.1) ? &lark::GLView::handleTouchesCancel : &lark::GLView::handleTouchesEnd, at[i],
               ids[i]);
    }
}

// Runs one change and catches what act() threw inside it, then lifts the fingers the throw left
// down.
void World::attempt(const char* what, const std::function<void()>& change) {
    trace(what);
    const int thrownBefore = thrown;
    try {
        change();
        // act() counted a throw that never reached here: something inside the engine swallowed it.
        if (thrown != thrownBefore) {
            violation(std::string(what) + ": an exception thrown inside never came back");
        }
    } catch (const Thrown&) {
        ++caught;
        trace("caught");
        // A gesture cut short makes no claim about lost clicks.
        _inGesture = false;
        // The dispatcher gives a touch's end to no listener after one that
        // threw: their presses of it stay until another touch or their exit.
        _endThrew = _endThrew || _ending;
        _ending = false;
        // The fingers a thrown gesture left down are lifted, as the platform would.
        while (!_down.empty()) {
            const auto finger = _down.begin();
            intptr_t ids[] = {finger->first};
            float xs[] = {finger->second.x};
            float ys[] = {kScreenHigh - finger->second.y};
            // Erased before the cancel is sent, so a throw from that cancel cannot send it a
            // second time and the loop always ends.
            _down.erase(finger);
            try {
                _harness.director()->getGLView()->handleTouchesCancel(1, ids, xs, ys);
            } catch (const Thrown&) {
                ++caught;
                _endThrew = true;
            }
        }
    }
}

// Frames run outside attempt(), with _inFrame set, so an override reached from a frame may act but
// never throw.
void World::frames(int count) {
    _inFrame = true;
    for (int i = 0; i < count; ++i) {
        _harness.frame();
    }
    _inFrame = false;
}

// A step makes one call on its object, not held by the step: the engine's
// own members hold what they still use after their calls out.
void World::step() {
    _sceneReplaced = false;
    _endThrew = false;
    // A screen that the changes emptied gets new widgets, so that every
    // kind of step finds something to work on.
    if (onStage().size() < 8 && live.size() < kMostObjects) {
        if (lark::Scene* scene = _harness.director()->getRunningScene()) {
            // The scene is held while the widget is added, since a hostile add may replace the
            // scene.
            attempt("more widgets", [this, scene] {
                const lark::RetainGuard hold(scene);
                makeWidget(scene, Rect(between(0, 400), between(0, 900), between(80, 300), between(60, 300)),
                           0);
            });
        }
    }
    // Thirteen kinds: 0 and 1 tap, 2 pinch, 3 frames, 4 size and look, 5 colour, 6 clone, 7 focus,
    // 8 layout, 9 scroll, 10 video event or page question, 11 nine slices, 12 take away.
    const int kind = pick(13);
    switch (kind) {
    case 0:
    case 1:
        attempt("tap", [this] { gesture(1); });
        break;
    case 2:
        attempt("pinch", [this] { gesture(2); });
        break;
    case 3:
        // One to four frames, run bare: nothing they call may throw.
        frames(1 + pick(4));
        break;
    case 4:
        if (Widget* widget = anyOnStage<Widget>()) {
            // The change and size are drawn before attempt(), so the lambda starts with its choice
            // made.
            const int change = pick(7);
            const Size size(between(20, 400), between(20, 400));
            attempt("resize", [widget, change, size, this] {
                switch (change) {
                case 0:
                    widget->setContentSize(size);
                    break;
                case 1:
                    widget->setSizePercent(Vec2(between(0.1f, 1), between(0.1f, 1)));
                    break;
                case 2:
                    widget->setIgnoreSize(!widget->isIgnoreContentAdaptWithSize());
                    break;
                case 3:
                    widget->setFlippedX(!widget->isFlippedX());
                    break;
                case 4:
                    widget->setScale(between(0.5f, 1.5f));
                    break;
                case 5:
                    widget->setBright(!widget->isBright());
                    break;
                default:
                    widget->refitToParentSize(size);
                    break;
                }
            });
        }
        break;
    case 5:
        // Three in ten ask for a nine-slice sprite; if none runs, this step changes nothing, even
        // when other nodes are on stage.
        if (Node* node = chance(0.3) ? static_cast<Node*>(anyOnStage<HostileScale9>()) : anyOnStage<Node>()) {
            const int change = pick(4);
            attempt("colour", [node, change, this] {
                switch (change) {
                case 0:
                    node->setOpacity(static_cast<uint8_t>(pick(256)));
                    break;
                case 1:
                    node->setColor(lark::Color3B(static_cast<uint8_t>(pick(256)), 10, 20));
                    break;
                case 2:
                    node->setCascadeOpacityEnabled(!node->isCascadeOpacityEnabled());
                    break;
                default:
                    node->setCascadeColorEnabled(!node->isCascadeColorEnabled());
                    break;
                }
            });
        }
        break;
    case 6:
        if (Widget* widget =
                chance(0.3) ? static_cast<Widget*>(anyOnStage<HostileVideo>()) : anyOnStage<Widget>()) {
            attempt("clone", [widget, this] {
                Widget* copy = widget->clone();
                // The copy is put on the scene three times in ten, under the cap; otherwise
                // nothing here keeps it.
                if (copy && live.size() < kMostObjects && chance(0.3)) {
                    _harness.director()->getRunningScene()->addChild(copy);
                }
            });
        }
        break;
    case 7:
        // From the focused widget when one exists, else a random one on stage.
        if (Widget* from = Widget::getFocusedWidget() ? Widget::getFocusedWidget() : anyOnStage<Widget>()) {
            const auto direction = static_cast<Direction>(pick(4));
            attempt("focus", [from, direction, this] {
                if (!from->isFocused() && chance(0.5)) {
                    // Half the time an unfocused widget takes focus from the current one;
                    // otherwise the next widget in a random direction is asked for.
                    from->dispatchFocusEvent(Widget::getFocusedWidget(), from);
                } else {
                    Widget* next = from->findNextFocusedWidget(direction, from);
                    // The answer is read: it must be whole, unless it is the
                    // widget asked, or the one it had, which the override let
                    // go of once the engine had answered.
                    const bool letGo = std::none_of(
                        live.begin(), live.end(), [next](Hostile* object) { return object->node() == next; });
                    if (next && !letGo && !next->getName().empty()) {
                        trace("focus to " + next->getName());
                    }
                }
            });
        }
        break;
    case 8:
        if (Layout* layout = anyOnStage<Layout>()) {
            const int change = pick(6);
            attempt("layout", [layout, change, this] {
                switch (change) {
                case 0:
                    layout->setLayoutType(pick(4));
                    break;
                case 1:
                    layout->setClippingEnabled(!layout->isClippingEnabled());
                    break;
                case 2:
                    layout->setBackgroundColorType(pick(3));
                    break;
                case 3:
                    layout->removeAllProtectedChildren();
                    break;
                case 4:
                    // Emptying a layout happens three times in ten of its draws.
                    if (chance(0.3)) {
                        layout->removeAllChildren();
                    }
                    break;
                default:
                    layout->forceDoLayout();
                    break;
                }
            });
        }
        break;
    case 9:
        if (ScrollView* view = anyOnStage<ScrollView>()) {
            const int change = pick(4);
            attempt("scroll", [view, change, this] {
                if (change == 0) {
                    view->setContentOffset(Vec2(between(-300, 50), between(-900, 50)), chance(0.5));
                } else if (change == 1) {
                    view->setZoom(between(0.5f, 2.0f));
                } else if (change == 2) {
                    view->setContentSize(Size(between(100, 600), between(100, 1500)));
                } else if (live.size() < kMostObjects) {
                    // A widget of ours as the container.
                    Widget* container = makeWidget(nullptr, Rect(0, 0, 450, 1200), 1);
                    view->setContainer(container);
                }
            });
        }
        break;
    case 10:
        if (auto* video = anyOnStage<HostileVideo>()) {
            const int event = pick(4);
            // Events 0 to 3 go straight to onPlayEvent, with no player behind them.
            attempt("video event", [video, event] { video->onPlayEvent(event); });
        } else if (auto* web = anyOnStage<HostileWeb>()) {
            attempt("page question", [web] {
                // Held across the question, since its answer runs hostile(), whose action may free
                // the web view while its wrapper is still in use.
                const lark::RetainGuard hold(web);
                lark::UIWebViewWrapper* wrapper = web->getImpl()->getWrapper();
                wrapper->setupWebView();
                lark::LKWebPageView* page = wrapper->uiWebView();
                page->getDelegate()->shouldStartLoad(page, "http://127.0.0.1/",
                                                     lark::LKWebPageView::NavigationType::LinkClicked);
            });
        }
        break;
    case 11:
        if (auto* sprite = anyOnStage<HostileScale9>()) {
            const int change = pick(6);
            attempt("nine slices", [sprite, change, this] {
                switch (change) {
                case 0:
                    sprite->setCapInsets(Rect(between(0, 10), between(0, 10), 5, 5));
                    break;
                case 1:
                    sprite->setScale9Enabled(!sprite->isScale9Enabled());
                    break;
                case 2:
                    sprite->setPreferredSize(Size(between(10, 300), between(10, 300)));
                    break;
                case 3:
                    if (chance(0.5)) {
                        sprite->setFlippedX(!sprite->isFlippedX());
                    } else {
                        sprite->setFlippedY(!sprite->isFlippedY());
                    }
                    break;
                case 4:
                    sprite->setScale(between(0.5f, 1.5f));
                    break;
                default:
                    sprite->setAnchorPoint(Vec2(between(0, 1), between(0, 1)));
                    break;
                }
            });
        }
        break;
    default:
        // Takes any running record off its parent; the stage list is built three times here and is
        // the same each time, since nothing runs in between.
        if (Hostile* object =
                onStage().empty() ? nullptr : onStage()[pick(static_cast<int>(onStage().size()))]) {
            Node* node = object->node();
            attempt("take away", [node] { node->removeFromParent(); });
        }
        break;
    }
    // Every step ends with one frame and the checks, whatever it did or threw.
    frames(1);
    check();
}

// Each child of the running scene, at every depth, must name its parent; a protected node's
// protected children are checked the same way but not walked further.
void World::checkTree(Node* node) {
    for (Node* child : node->getChildren()) {
        if (child->getParent() != node) {
            violation("a child whose parent is another node");
        }
        checkTree(child);
    }
    if (auto* protectedNode = dynamic_cast<lark::ProtectedNode*>(node)) {
        for (Node* child : protectedNode->getProtectedChildren()) {
            if (child->getParent() != node) {
                violation("a protected child whose parent is another node");
            }
        }
    }
}

void World::check() {
    if (lark::Scene* scene = _harness.director()->getRunningScene()) {
        checkTree(scene);
    }
    // Every live record, running or not: a record with a parent must be listed by it, among
    // children or protected children.
    for (Hostile* object : live) {
        Node* node = object->node();
        if (Node* parent = node->getParent()) {
            const auto& children = parent->getChildren();
            const auto* protectedParent = dynamic_cast<lark::ProtectedNode*>(parent);
            const bool listed = children.contains(node) ||
                                (protectedParent && protectedParent->getProtectedChildren().contains(node));
            if (!listed) {
                violation(object->name + ": its parent does not list it");
            }
        }
        if (auto* widget = dynamic_cast<Widget*>(node)) {
            // Highlight is excused only in a step where a listener threw from a touch's end or a
            // cancel.
            if (widget->isHighlighted() && !_endThrew) {
                violation(object->name + ": left highlighted");
            }
            // A release keeps its click unless the widget was taken away.
            if (object->clickDue && _inGesture && widget->getParent() == object->releasedFrom &&
                widget->isRunning()) {
                violation(object->name + ": a release lost its click");
            }
        }
        // Press and click state lasts one step: cleared on every record here.
        object->clickDue = false;
        object->openPress = false;
    }
    _inGesture = false;
}

// Quiet from here: the teardown's overrides change nothing. The screen gives way to an empty
// scene, the run's own holds are dropped and focus is cleared, each followed by a frame; a record
// still live after that is reported as left over.
void World::finish() {
    _quiet = true;
    _harness.director()->replaceScene(lark::Scene::create());
    _harness.frame();
    _held.clear();
    _harness.frame();
    if (Widget* focused = Widget::getFocusedWidget()) {
        focused->setFocused(false);
    }
    _harness.frame();
    for (Hostile* object : live) {
        // The report gives the reference count and whether a parent still has it, to tell a stray
        // hold from a stray child.
        violation(object->name + ": left after the run (" +
                  std::to_string(object->node()->getReferenceCount()) + " holds" +
                  (object->node()->getParent() ? ", in a parent)" : ")"));
    }
}

class HostileSubclassTest : public lark::test::RandomScreenFixture {};

TEST_F(HostileSubclassTest, CallersStaySoundWhateverTheOverridesDo) {
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 100);
    // Seeds that cannot be read fail the test before any runs.
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    int broken = 0;
    long actions = 0;
    long thrown = 0;
    long clicks = 0;
    std::set<std::string> heard;
    for (uint64_t seed = seeds.first; seed != seeds.end(); ++seed) {
        const lark::test::SeedInProgress playing("HostileSubclass", seed, seeds.replayFromBatch(seed));
        // Only the last seed of a replay, the failing one, traces its steps.
        World world(static_cast<uint32_t>(seed), _harness, seeds.replaying && seed + 1 == seeds.end());
        // Set before start(), since each hostile constructor registers with it, and cleared after
        // finish().
        s_world = &world;
        world.start();
        for (int i = 0; i < kSteps; ++i) {
            world.step();
        }
        world.finish();
        s_world = nullptr;
        actions += world.actions;
        thrown += world.thrown;
        clicks += world.clicks;
        // Coverage is pooled over seeds: a member need be heard in one run only.
        heard.insert(world.heard.begin(), world.heard.end());
        if (!world.violations.empty()) {
            ++broken;
            ADD_FAILURE() << "seed " << seed << ": " << world.violations.size()
                          << " faults, the first: " << world.violations.front() << "\nreplay it with\n  "
                          << seeds.replayFromBatch(seed);
            if (seeds.replaying) {
                for (const std::string& fault : world.violations) {
                    std::printf("  %s\n", fault.c_str());
                }
            }
        }
    }
    std::printf("HostileSubclass: %llu runs, %d broken; %ld actions, %ld thrown, %ld clicks\n",
                static_cast<unsigned long long>(seeds.count), broken, actions, thrown, clicks);
    // Coverage and counts are judged on the default runs only; a replay plays fewer seeds.
    if (!seeds.replaying) {
        // The default runs reach every hostile member.
        for (const auto& [member, treatment] : members()) {
            if (treatment == Treatment::Hostile) {
                EXPECT_TRUE(heard.count(member)) << member << " was never called";
            }
        }
        // More throws than seeds, over one per run on average.
        EXPECT_GT(thrown, static_cast<long>(seeds.count));
        EXPECT_GT(clicks, 0);
    }
}

// The members the headers declare are the ones the list above treats.
TEST(HostileSubclassMembers, CoversEveryVirtualMember) {
    // Asks the header script for the declared members, under the source tree that LARK_SOURCE_DIR
    // names.
    const std::string command = std::string("python3 ") + LARK_SOURCE_DIR +
                                "/tests/scripts/callout_members.py " + LARK_SOURCE_DIR +
                                "/lark/widgets --names";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> declared;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string member = line;
        // Line ends, \n or \r\n, are stripped and empty lines skipped.
        while (!member.empty() && (member.back() == '\n' || member.back() == '\r')) {
            member.pop_back();
        }
        if (!member.empty()) {
            declared.insert(member);
        }
    }
    // The script must succeed and list over a hundred names, or the comparison below would mean
    // nothing.
    ASSERT_EQ(pclose(pipe), 0) << command;
    ASSERT_GT(declared.size(), 100u) << command << " listed too little";
    // Both ways: every declared member needs an entry, and every entry must still be declared.
    for (const std::string& member : declared) {
        EXPECT_TRUE(members().count(member))
            << member << " is a new virtual member: override it in a hostile class here, or say why not";
    }
    for (const auto& entry : members()) {
        EXPECT_TRUE(declared.count(entry.first)) << entry.first << " is no longer declared";
    }
}

} // namespace
