// Seeded random screens of widgets, layouts, scroll views and text fields
// whose callbacks and delegates do random things to what called them: remove
// it, its parent or a sibling, let go of its last reference, replace their
// own callback, disable, hide, stop its touches, replace the scene, send a
// touch of their own; and some widget callbacks throw once they have done
// it. Random taps, drags, pinches and typing drive them, through the GL
// view's touch entry points and the text-input dispatcher, with frames
// through the director. After every gesture:
// - no callback ran for a widget that had left the stage;
// - no widget is left highlighted, and every press has ended (BEGAN, then
//   ENDED or CANCELED, unless the widget left the stage or a callback of the
//   press threw, which ends it without a word);
// - no tap gave more than one click, every release (ENDED) came from a
//   widget that still took touches, and every click followed its release on
//   a widget that its callback did not take away;
// - every exception thrown came back to the gesture that sent the touch
//   (through the handlers of the touches nested in it);
// and after every run nothing made for it is left. A use after free ends the
// program under the sanitizers; the seed being run and its replay are printed
// first.
//
// The seeds share one director, GL view and text-input dispatcher, so a
// failing seed is replayed by the command printed with it, which plays the
// batch's seeds up to it (LARK_SEEDS=<first>:<count>); a replay prints what
// the failing seed does, step by step.

#include "RandomScreenFixture.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/Vector.h"
#include "scene/IMEDispatcher.h"
#include "scene/Scene.h"
#include "scene/TextFieldDelegate.h"
#include "scene/TextFieldTTF.h"
#include "support/DirectorHarness.h"
#include "support/SeedInProgress.h"
#include "support/Seeds.h"
#include "widgets/Layout.h"
#include "widgets/ScrollView.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::Rect;
using lark::Ref;
using lark::Size;
using lark::TextFieldTTF;
using lark::Vec2;
using lark::extension::ScrollView;
using lark::ui::Layout;
using lark::ui::Widget;
using Touch = Widget::TouchEventType;

constexpr float kScreenWide = 640;
constexpr float kScreenHigh = 1136;
constexpr int kGestures = 24;

class World;

// What the run keeps of each node it made: its name, and the press it is in.
class Probe {
public:
    Probe(World& world, std::string name);
    virtual ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    virtual Node* node() = 0;
    /// Gives the node a new callback (delegate) in place of the one running.
    virtual void replaceCallback() = 0;
    virtual void disable() = 0;
    virtual void stopTouches() = 0;
    /// Enabled, shown and taking touches again.
    virtual void restore() = 0;

    World& world;
    const std::string name;
    bool openPress = false;       // BEGAN heard, no ENDED or CANCELED yet
    int clicksDue = 0;            // ENDED heard, click not yet
    Node* releasedFrom = nullptr; // the parent at the last ENDED
};

// What a callback throws; the code that sent the touch catches it.
struct Thrown {};

// A gesture in progress (nested ones stack): its clicks and its fingers.
struct Tap {
    int clicks = 0;
    int fingers = 1;
};

class World {
public:
    enum Action {
        Nothing,
        RemoveSelf,
        RemoveParent,
        RemoveSibling,
        DropLastReference,
        ReplaceCallback,
        Disable,
        Hide,
        StopTouches,
        ReplaceScene,
        NestedTouch,
        Restore,
        kActions
    };

    World(uint32_t seed, lark::test::DirectorHarness& harness, bool tracing)
        : _rng(seed), _harness(harness), _tracing(tracing) {}

    lark::Scene* buildScreen();
    void gesture();
    /// What a callback does: one random action on the probe that called it.
    void act(Probe* self);
    /// Looks at every probe after a gesture.
    void check();
    /// Ends the run: a fresh empty scene, the run's holds let go of, and
    /// nothing of it left.
    void finish();

    // The callbacks' bookkeeping.
    void heard(Probe* probe, const char* what);
    void touchEvent(Probe* probe, Touch type);
    void click(Probe* probe);
    /// Now and then, a widget callback throws once it has acted.
    void maybeThrow(Probe* probe);

    void violation(const std::string& text) { violations.push_back(text); }
    /// In a replay, what the run does, one line a step.
    void trace(const std::string& text) {
        if (_tracing) {
            std::printf("%*s%s\n", _nesting * 2, "", text.c_str());
        }
    }
    /// A callback reads its own data after its action, and the widget that
    /// called it, which holds itself while it calls out.
    void read(const std::string& data, Probe* caller = nullptr) {
        readBytes += data.size();
        if (caller) {
            readBytes += caller->node()->getReferenceCount() > 0 ? 1 : 0;
        }
    }

    std::set<Probe*> live;
    std::vector<std::string> violations;
    std::vector<std::unique_ptr<lark::TextFieldDelegate>> delegates;
    int clicks = 0;
    int events = 0;
    int actions = 0;
    int thrown = 0; // thrown by callbacks
    int caught = 0; // caught where the touch was sent
    size_t readBytes = 0;

    // Drawn straight from the engine, whose sequence the standard fixes (its
    // distributions may differ between libraries): a seed runs the same
    // everywhere.
    double unit() { return static_cast<double>(_rng()) / 4294967296.0; }
    bool chance(double p) { return unit() < p; }
    int pick(int count) { return static_cast<int>(unit() * count); }
    float between(float low, float high) { return low + static_cast<float>(unit()) * (high - low); }
    lark::TextFieldDelegate* newDelegate();
    Layout* makeLayout(Node* parent, const Rect& frame, int depth);

private:
    void hold(Node* node) {
        if (chance(0.5)) {
            _held.pushBack(node);
        }
    }
    Widget* makeButton(Node* parent, const Rect& frame);
    void makeScroll(Node* parent, const Rect& frame);
    void makeField(Node* parent, const Vec2& at);
    std::vector<Probe*> onStage();
    Vec2 pointOnSomething();
    /// Sends one phase of a finger through the GL view. An exception that a
    /// callback throws goes on up to the outermost gesture, which catches it
    /// and lifts the fingers that nested gestures left down.
    void touch(void (lark::GLView::*entry)(int, intptr_t[], float[], float[]), const Vec2& at, intptr_t id);
    void liftNestedFingers();
    class Gesture;
    void tap(const Vec2& at);
    void drag();
    void pinch();
    void typing();

    std::mt19937 _rng;
    lark::test::DirectorHarness& _harness;
    lark::Vector<Node*> _held; // half of what is made: the rest has its parent alone
    std::vector<Tap> _taps;
    // The fingers down: where each is, and the nesting of its gesture.
    struct Finger {
        Vec2 at;
        int nesting;
    };
    std::map<intptr_t, Finger> _down;
    intptr_t _nextTouch = 1;
    int _nesting = 0;
    int _names = 0;
    bool _sceneReplaced = false;
    bool _finishing = false;
    const bool _tracing;
};

Probe::Probe(World& world, std::string name) : world(world), name(std::move(name)) {
    world.live.insert(this);
}

Probe::~Probe() {
    world.live.erase(this);
}

// A callback's own data, on the heap: reading it after the callback was
// freed under it is caught.
std::string capturedData(const std::string& name) {
    return name + std::string(48, '.');
}

// A press whose BEGAN or MOVED callback is left by an exception (its own, or
// one from a nested gesture) ends there without a word: the widget's handler
// hears it go by.
class PressEndsOnThrow {
public:
    PressEndsOnThrow(Probe* probe, bool inPress)
        : _probe(probe), _inPress(inPress), _exceptions(std::uncaught_exceptions()) {}
    ~PressEndsOnThrow() {
        if (_inPress && std::uncaught_exceptions() > _exceptions) {
            _probe->openPress = false;
        }
    }
    PressEndsOnThrow(const PressEndsOnThrow&) = delete;
    PressEndsOnThrow& operator=(const PressEndsOnThrow&) = delete;

private:
    Probe* _probe;
    bool _inPress;
    int _exceptions;
};

// Touch and click callbacks of a widget probe.
void arm(Widget* widget, Probe* probe, bool touchCallback, bool clickCallback) {
    World* world = &probe->world;
    if (touchCallback) {
        widget->addTouchEventListener([world, probe, data = capturedData(probe->name)](Ref*, Touch type) {
            const PressEndsOnThrow ends(probe, type == Touch::BEGAN || type == Touch::MOVED);
            world->touchEvent(probe, type);
            world->act(probe);
            world->read(data, probe);
            world->maybeThrow(probe);
        });
    }
    if (clickCallback) {
        widget->addClickEventListener([world, probe, data = capturedData(probe->name)](Ref*) {
            world->click(probe);
            world->act(probe);
            world->read(data, probe);
            world->maybeThrow(probe);
        });
    }
}

template <class Base> class WidgetProbe : public Base, public Probe {
public:
    static WidgetProbe* make(World& world, std::string name) {
        auto* widget = new WidgetProbe(world, std::move(name));
        widget->init();
        widget->autorelease();
        arm(widget, widget, true, true);
        return widget;
    }
    Node* node() override { return this; }
    void replaceCallback() override {
        const bool touch = world.chance(0.5);
        arm(this, this, touch, !touch);
    }
    void disable() override { Base::setEnabled(false); }
    void stopTouches() override { Base::setTouchEnabled(false); }
    void restore() override {
        Base::setEnabled(true);
        Base::setVisible(true);
        Base::setTouchEnabled(true);
    }
    void onExit() override {
        openPress = false; // a press ends without a word when the widget leaves
        Base::onExit();
    }

private:
    WidgetProbe(World& world, std::string name) : Probe(world, std::move(name)) {}
};

class ScrollProbe : public ScrollView, public Probe, public lark::extension::ScrollViewDelegate {
public:
    static ScrollProbe* make(World& world, std::string name, const Size& size) {
        auto* view = new ScrollProbe(world, std::move(name));
        if (!view->initWithSize(size)) {
            delete view;
            return nullptr;
        }
        view->autorelease();
        view->setDelegate(view);
        return view;
    }
    Node* node() override { return this; }
    void replaceCallback() override { setDelegate(world.chance(0.5) ? this : nullptr); }
    void disable() override { setTouchEnabled(false); }
    void stopTouches() override { setTouchEnabled(false); }
    void restore() override {
        setVisible(true);
        setDelegate(this);
        if (!isTouchEnabled()) {
            setTouchEnabled(true);
        }
    }
    void scrollViewDidScroll(ScrollView*) override {
        world.heard(this, "scroll");
        world.act(this);
    }
    void scrollViewDidZoom(ScrollView*) override {
        world.heard(this, "zoom");
        world.act(this);
    }

private:
    ScrollProbe(World& world, std::string name) : Probe(world, std::move(name)) {}
};

class FieldProbe : public TextFieldTTF, public Probe {
public:
    static FieldProbe* make(World& world, std::string name) {
        auto* field = new FieldProbe(world, std::move(name));
        if (!field->initWithPlaceholder("…", "Arial", 24)) {
            delete field;
            return nullptr;
        }
        field->autorelease();
        field->setDelegate(world.newDelegate());
        return field;
    }
    Node* node() override { return this; }
    void replaceCallback() override { setDelegate(world.newDelegate()); }
    void disable() override { detachWithIME(); }
    void stopTouches() override { detachWithIME(); }
    void restore() override { setVisible(true); }

private:
    FieldProbe(World& world, std::string name) : Probe(world, std::move(name)) {}
};

// A delegate that does random things and now and then refuses.
class FieldDelegate : public lark::TextFieldDelegate {
public:
    explicit FieldDelegate(World& world) : _world(world) {}
    bool onTextFieldAttach(TextFieldTTF* field) override { return ask(field, "attach", 0.1); }
    bool onTextFieldDetach(TextFieldTTF* field) override {
        // Asked as the field leaves the stage too: it answers, nothing more.
        _world.heard(probe(field), "detach");
        return false;
    }
    bool onTextFieldInsertText(TextFieldTTF* field, const char* text, size_t length) override {
        return ask(field, "insert", 0.2);
    }
    bool onTextFieldDeleteBackward(TextFieldTTF* field, const char* text, size_t length) override {
        return ask(field, "delete", 0.2);
    }

private:
    static Probe* probe(TextFieldTTF* field) { return dynamic_cast<Probe*>(field); }
    // The field is not looked at after the action: an attach question comes
    // from the dispatcher, which does not hold the field.
    bool ask(TextFieldTTF* field, const char* what, double refuse) {
        const bool refused = _world.chance(refuse);
        const std::string data = capturedData(what);
        _world.heard(probe(field), what);
        _world.act(probe(field));
        _world.read(data);
        return refused;
    }
    World& _world;
};

using ButtonProbe = WidgetProbe<Widget>;
using LayoutProbe = WidgetProbe<Layout>;

lark::TextFieldDelegate* World::newDelegate() {
    delegates.push_back(std::make_unique<FieldDelegate>(*this));
    return delegates.back().get();
}

Widget* World::makeButton(Node* parent, const Rect& frame) {
    ButtonProbe* button = ButtonProbe::make(*this, "button " + std::to_string(++_names));
    button->setIgnoreSize(false);
    button->setContentSize(frame.size);
    button->setAnchorPoint(Vec2(0, 0));
    button->setPosition(frame.origin);
    button->setTouchEnabled(true);
    parent->addChild(button);
    hold(button);
    return button;
}

Layout* World::makeLayout(Node* parent, const Rect& frame, int depth) {
    LayoutProbe* layout = LayoutProbe::make(*this, "layout " + std::to_string(++_names));
    const int types[] = {Layout::ABSOLUTE, Layout::VERTICAL, Layout::HORIZONTAL};
    layout->setLayoutType(types[pick(3)]);
    layout->setContentSize(frame.size);
    layout->setPosition(frame.origin);
    layout->setClippingEnabled(chance(0.5));
    layout->setTouchEnabled(chance(0.5));
    parent->addChild(layout);
    hold(layout);
    const int count = 2 + pick(3);
    for (int i = 0; i < count; ++i) {
        const Size size(between(40, frame.size.width / 2), between(30, frame.size.height / 3));
        const Rect place(between(0, frame.size.width - size.width),
                         between(0, frame.size.height - size.height), size.width, size.height);
        if (depth == 0 && chance(0.2)) {
            makeLayout(layout, place, depth + 1);
        } else {
            makeButton(layout, place);
        }
    }
    return layout;
}

void World::makeScroll(Node* parent, const Rect& frame) {
    ScrollProbe* view = ScrollProbe::make(*this, "scroll " + std::to_string(++_names), frame.size);
    view->setPosition(frame.origin);
    view->setContentSize(Size(frame.size.width * 1.5f, frame.size.height * 3));
    view->setDirection(pick(3));
    view->setMaxZoom(chance(0.5) ? 2.0f : 1.0f);
    parent->addChild(view);
    hold(view);
    const int count = 2 + pick(3);
    for (int i = 0; i < count; ++i) {
        makeButton(view, Rect(between(0, frame.size.width), between(0, frame.size.height * 2), 80, 60));
    }
}

void World::makeField(Node* parent, const Vec2& at) {
    FieldProbe* field = FieldProbe::make(*this, "field " + std::to_string(++_names));
    field->setPosition(at);
    parent->addChild(field);
    hold(field);
}

lark::Scene* World::buildScreen() {
    lark::Scene* scene = lark::Scene::create();
    for (int i = 0, count = 2 + pick(3); i < count; ++i) {
        makeButton(scene, Rect(between(0, 520), between(0, 1060), between(60, 200), between(40, 120)));
    }
    makeLayout(scene, Rect(between(0, 240), between(0, 700), 400, 400), 0);
    makeScroll(scene, Rect(between(0, 300), between(0, 700), 300, 400));
    for (int i = 0, count = 1 + pick(2); i < count; ++i) {
        makeField(scene, Vec2(between(100, 540), between(100, 1000)));
    }
    return scene;
}

std::vector<Probe*> World::onStage() {
    std::vector<Probe*> probes;
    for (Probe* probe : live) {
        if (probe->node()->isRunning()) {
            probes.push_back(probe);
        }
    }
    // The set is ordered by address: sorted by name, the run is the same on every machine.
    std::sort(probes.begin(), probes.end(), [](Probe* a, Probe* b) { return a->name < b->name; });
    return probes;
}

Vec2 World::pointOnSomething() {
    const std::vector<Probe*> probes = onStage();
    if (probes.empty() || chance(0.15)) {
        return Vec2(between(0, kScreenWide), between(0, kScreenHigh));
    }
    Node* node = probes[pick(static_cast<int>(probes.size()))]->node();
    const Size size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(between(0, size.width), between(0, size.height)));
}

// Whether a widget takes touches: enabled, visible and taking touches, under
// visible ancestors and enabled ancestor widgets.
bool takesTouches(Node* node) {
    auto* widget = dynamic_cast<Widget*>(node);
    bool takes = widget->isEnabled() && widget->isVisible() && widget->isTouchEnabled();
    for (Node* ancestor = widget->getParent(); ancestor; ancestor = ancestor->getParent()) {
        auto* ancestorWidget = dynamic_cast<Widget*>(ancestor);
        takes = takes && ancestor->isVisible() && (!ancestorWidget || ancestorWidget->isEnabled());
    }
    return takes;
}

void World::heard(Probe* probe, const char* what) {
    ++events;
    trace(probe->name + " heard " + std::string(what).substr(0, 8));
    if (!probe->node()->isRunning()) {
        violation(probe->name + ": " + std::string(what).substr(0, 8) + " heard off the stage");
    }
}

void World::touchEvent(Probe* probe, Touch type) {
    trace(probe->name + " event " + std::to_string(static_cast<int>(type)));
    heard(probe, "touch");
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
    case Touch::CANCELED:
        if (!probe->openPress) {
            violation(probe->name + ": an end outside a press");
        }
        probe->openPress = false;
        if (type == Touch::ENDED) {
            ++probe->clicksDue;
            probe->releasedFrom = probe->node()->getParent();
            if (!takesTouches(probe->node())) {
                violation(probe->name + ": a release from a widget that takes no touches");
            }
        }
        break;
    }
}

void World::maybeThrow(Probe* probe) {
    if (_finishing || !chance(0.08)) {
        return;
    }
    trace(probe->name + " throws");
    ++thrown;
    throw Thrown{};
}

void World::click(Probe* probe) {
    trace(probe->name + " click");
    heard(probe, "click");
    ++clicks;
    if (!_taps.empty()) {
        ++_taps.back().clicks;
    }
    if (probe->clicksDue == 0) {
        violation(probe->name + ": a click without its release");
    } else {
        --probe->clicksDue;
    }
    // Its release may have disabled, hidden or stopped it, not moved it.
    if (probe->node()->getParent() != probe->releasedFrom) {
        violation(probe->name + ": a click from a widget taken away at its release");
    }
}

void World::act(Probe* self) {
    if (_finishing) {
        return;
    }
    ++actions;
    Node* node = self->node();
    const int action = chance(0.4) ? Nothing : pick(kActions);
    trace(self->name + " action " + std::to_string(action));
    switch (action) {
    case RemoveSelf:
        node->removeFromParent();
        break;
    case RemoveParent:
        if (Node* parent = node->getParent(); parent && !dynamic_cast<lark::Scene*>(parent)) {
            parent->removeFromParent();
        }
        break;
    case RemoveSibling:
        if (Node* parent = node->getParent()) {
            std::vector<Node*> siblings;
            for (Node* child : parent->getChildren()) {
                if (child != node && dynamic_cast<Probe*>(child)) {
                    siblings.push_back(child);
                }
            }
            if (!siblings.empty()) {
                siblings[pick(static_cast<int>(siblings.size()))]->removeFromParent();
            }
        }
        break;
    case DropLastReference:
        node->removeFromParent();
        _held.eraseObject(node);
        break;
    case ReplaceCallback:
        self->replaceCallback();
        break;
    case Disable:
        self->disable();
        break;
    case Hide:
        node->setVisible(false);
        break;
    case StopTouches:
        self->stopTouches();
        break;
    case ReplaceScene:
        if (!_sceneReplaced) {
            _sceneReplaced = true;
            _harness.director()->replaceScene(buildScreen());
        }
        break;
    case NestedTouch:
        if (_nesting < 2) {
            tap(pointOnSomething());
        }
        break;
    case Restore: {
        const std::vector<Probe*> probes = onStage();
        if (!probes.empty()) {
            probes[pick(static_cast<int>(probes.size()))]->restore();
        }
        break;
    }
    default:
        break;
    }
}

void World::touch(void (lark::GLView::*entry)(int, intptr_t[], float[], float[]), const Vec2& at,
                  intptr_t id) {
    trace("touch " + std::to_string(id) + (entry == &lark::GLView::handleTouchesBegin ? " down" : " phase"));
    if (entry == &lark::GLView::handleTouchesBegin || entry == &lark::GLView::handleTouchesMove) {
        _down[id] = Finger{at, _nesting};
    } else {
        _down.erase(id);
    }
    intptr_t ids[] = {id};
    float xs[] = {at.x};
    float ys[] = {kScreenHigh - at.y};
    try {
        (_harness.director()->getGLView()->*entry)(1, ids, xs, ys);
    } catch (const Thrown&) {
        if (_nesting > 1) {
            throw; // on through the callback that sent this touch
        }
        ++caught;
        trace("caught");
        liftNestedFingers();
    }
}

void World::liftNestedFingers() {
    // The gestures that the exception left never lifted their fingers: the
    // platform would end them, and so does the run. Their ends may call out
    // again, and throw again.
    for (auto finger = _down.begin(); finger != _down.end(); finger = _down.begin()) {
        while (finger != _down.end() && finger->second.nesting <= 1) {
            ++finger;
        }
        if (finger == _down.end()) {
            return;
        }
        intptr_t ids[] = {finger->first};
        float xs[] = {finger->second.at.x};
        float ys[] = {kScreenHigh - finger->second.at.y};
        trace("lift " + std::to_string(finger->first));
        _down.erase(finger);
        try {
            _harness.director()->getGLView()->handleTouchesCancel(1, ids, xs, ys);
        } catch (const Thrown&) {
            ++caught;
            trace("caught");
        }
    }
}

// A gesture of so many fingers, for its scope: each finger may click once.
// An exception from a nested gesture's callback may leave it unfinished.
class World::Gesture {
public:
    Gesture(World& world, const char* what, int fingers)
        : _world(world), _what(what), _exceptions(std::uncaught_exceptions()) {
        ++_world._nesting;
        _world._taps.push_back(Tap{0, fingers});
    }
    ~Gesture() {
        const Tap& tap = _world._taps.back();
        if (std::uncaught_exceptions() == _exceptions && tap.clicks > tap.fingers) {
            _world.violation(std::string(_what) + " gave " + std::to_string(tap.clicks) + " clicks");
        }
        _world._taps.pop_back();
        --_world._nesting;
    }
    Gesture(const Gesture&) = delete;
    Gesture& operator=(const Gesture&) = delete;

private:
    World& _world;
    const char* _what;
    int _exceptions;
};

void World::tap(const Vec2& at) {
    const intptr_t id = _nextTouch++;
    const Gesture gesture(*this, "a tap", 1);
    touch(&lark::GLView::handleTouchesBegin, at, id);
    Vec2 last = at;
    for (int i = 0, moves = pick(4); i < moves; ++i) {
        last = chance(0.75) ? at + Vec2(between(-8, 8), between(-8, 8)) : pointOnSomething();
        touch(&lark::GLView::handleTouchesMove, last, id);
    }
    touch(chance(0.1) ? &lark::GLView::handleTouchesCancel : &lark::GLView::handleTouchesEnd, last, id);
}

void World::drag() {
    const intptr_t id = _nextTouch++;
    const Gesture gesture(*this, "a drag", 1);
    Vec2 at = pointOnSomething();
    touch(&lark::GLView::handleTouchesBegin, at, id);
    const Vec2 step(between(-40, 40), between(-80, 80));
    for (int i = 0, moves = 2 + pick(5); i < moves; ++i) {
        at = at + step;
        touch(&lark::GLView::handleTouchesMove, at, id);
    }
    touch(&lark::GLView::handleTouchesEnd, at, id);
}

void World::pinch() {
    const intptr_t first = _nextTouch++;
    const intptr_t second = _nextTouch++;
    const Gesture gesture(*this, "a pinch", 2);
    const Vec2 centre = pointOnSomething();
    Vec2 a = centre - Vec2(20, 0);
    Vec2 b = centre + Vec2(20, 0);
    touch(&lark::GLView::handleTouchesBegin, a, first);
    touch(&lark::GLView::handleTouchesBegin, b, second);
    for (int i = 0, moves = 1 + pick(4); i < moves; ++i) {
        a = a - Vec2(15, 0);
        b = b + Vec2(15, 0);
        touch(&lark::GLView::handleTouchesMove, a, first);
        touch(&lark::GLView::handleTouchesMove, b, second);
    }
    touch(&lark::GLView::handleTouchesEnd, a, first);
    touch(&lark::GLView::handleTouchesEnd, b, second);
}

void World::typing() {
    std::vector<FieldProbe*> fields;
    for (Probe* probe : onStage()) {
        if (auto* field = dynamic_cast<FieldProbe*>(probe)) {
            fields.push_back(field);
        }
    }
    if (fields.empty()) {
        return;
    }
    fields[pick(static_cast<int>(fields.size()))]->attachWithIME();
    static const char* const kTexts[] = {"a", "bc", "中文", "x\ny", "\n"};
    lark::IMEDispatcher* dispatcher = lark::IMEDispatcher::getInstance();
    for (int i = 0, keys = 1 + pick(5); i < keys; ++i) {
        if (chance(0.3)) {
            dispatcher->dispatchDeleteBackward();
        } else {
            const char* text = kTexts[pick(5)];
            dispatcher->dispatchInsertText(text, std::strlen(text));
        }
    }
}

void World::gesture() {
    _sceneReplaced = false;
    switch (pick(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
        tap(pointOnSomething());
        break;
    case 4:
    case 5:
        drag();
        break;
    case 6:
        pinch();
        break;
    case 7:
    case 8:
        typing();
        break;
    default:
        for (int i = 0, frames = 1 + pick(6); i < frames; ++i) {
            _harness.frame();
        }
        break;
    }
    _harness.frame();
    check();
}

void World::check() {
    for (Probe* probe : live) {
        if (auto* widget = dynamic_cast<Widget*>(probe->node())) {
            if (widget->isHighlighted()) {
                violation(probe->name + ": left highlighted");
            }
            if (probe->openPress) {
                violation(probe->name + ": its press never ended");
            }
        }
        probe->clicksDue = 0;
    }
}

void World::finish() {
    _finishing = true; // the callbacks of the frames below do nothing more
    _harness.director()->replaceScene(lark::Scene::create());
    _harness.frame();
    _held.clear();
    _harness.frame();
    for (Probe* probe : live) {
        violation(probe->name + ": left after the run");
    }
}

class RandomCallbacksTest : public lark::test::RandomScreenFixture {};

TEST_F(RandomCallbacksTest, CallersStaySoundWhateverTheirCallbacksDo) {
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 100);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    int broken = 0;
    long events = 0;
    long clicks = 0;
    long actions = 0;
    long thrown = 0;
    for (uint64_t seed = seeds.first; seed != seeds.end(); ++seed) {
        const lark::test::SeedInProgress playing("RandomCallbacks", seed, seeds.replayFromBatch(seed));
        // A replay shows what the seed it was asked for does.
        World world(static_cast<uint32_t>(seed), _harness, seeds.replaying && seed + 1 == seeds.end());
        _harness.director()->replaceScene(world.buildScreen());
        _harness.frame();
        for (int i = 0; i < kGestures; ++i) {
            world.gesture();
        }
        world.finish();
        events += world.events;
        clicks += world.clicks;
        actions += world.actions;
        thrown += world.thrown;
        if (world.caught != world.thrown) {
            world.violation(std::to_string(world.thrown) + " exceptions thrown, " +
                            std::to_string(world.caught) + " reached the code that sent the touch");
        }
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
    std::printf("RandomCallbacks: %llu runs, %d broken; %ld callbacks heard, %ld clicks, %ld actions, "
                "%ld thrown\n",
                static_cast<unsigned long long>(seeds.count), broken, events, clicks, actions, thrown);
    if (seeds.count > 1) {
        // The runs did something: callbacks ran, clicks came, actions were
        // taken, exceptions were thrown.
        const long runs = static_cast<long>(seeds.count);
        EXPECT_GT(clicks, runs);
        EXPECT_GT(actions, runs * 20);
        EXPECT_GT(thrown, runs);
    }
}

} // namespace
