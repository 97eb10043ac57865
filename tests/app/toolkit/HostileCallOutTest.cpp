// Hostile implementations of the application's own call-out interfaces and
// overridable hooks: every override, at random, removes itself, a sibling
// or its parent, adds nodes, replaces the scene, lets go of its owner,
// switches things off, or throws. Seeded steps drive them as the
// application does (touches, the back key, switches, typing, replies, map
// moves and clicks), and after every step the test checks what must hold:
// no call lost or made twice, nothing left pressed, every box answered once
// and a box on stage still closable, nothing kept once its screen is gone
// (AddressSanitizer watches for what is freed while held).
//
// The members played are those that tests/scripts/callout_members.py lists
// from Classes' headers (--names --new --no-initialisers); its check
// (--played-in) fails when a header names one that the tables below do not.

#include "map/MapAnnotation.h"
#include "map/MapPinAnnotationView.h"
#include "map/MapPointAnnotation.h"
#include "map/MapView.h"
#include "map/MapViewDelegate.h"
#include "net/XHttpMsgDelegate.h"
#include "net/XHttpReplyEvent.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XEditBoxDelegate.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"

#include "MainScreenDriver.h"
#include "ToolkitFixture.h"
#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/FileUtils.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/LifeToken.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "platform/FileUtilsLinux.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "support/SeedInProgress.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The members the application calls on the classes and interfaces of
// Classes/ that may be overridden, each played by a hostile override below.
const char* const kPlayed[] = {
    "MapAnnotationView::prepareForReuse",
    "MapAnnotationView::setSelected",
    "MapViewDelegate::viewForAnnotation",
    "XBaseLayer::onBackItem",
    "XEditBoxDelegate::onTextChanged",
    "XHttpMsgDelegate::onHttpFailure",
    "XHttpMsgDelegate::onHttpMsg",
    "XLayer::onKeyBack",
    "XLayer::setActivity",
    "XMenuNode::activate",
    "XMenuNode::pressCancelled",
    "XMenuNode::selected",
    "XMenuNode::setEnabled",
    "XMenuNode::setSelected",
    "XMenuNode::unselected",
    "XMenuPressState::takeCancelled",
};

// Members the headers name that are not played, each for its reason (the
// initialisers, run once by create before anyone holds the object, the
// script leaves out itself).
const char* const kNotPlayed[] = {
    "MapViewDelegate::didUpdateUserLocation", // the map has no location service: never called
    "SystemCall::callPhone",                  // the application never calls it
};

// What a hostile override throws; the step that sent the input catches it.
struct HostileThrow {};

lark::FileUtilsLinux* files() {
    return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
}

// Every hostile object alive, and the calls each member got over the run.
std::set<const void*>& alive() {
    static std::set<const void*> objects;
    return objects;
}
std::map<std::string, int>& calls() {
    static std::map<std::string, int> counted;
    return counted;
}

template <typename Base> class Tracked : public Base {
public:
    Tracked() { alive().insert(this); }
    ~Tracked() override { alive().erase(this); }
};

// What an override does once it has done its own work.
enum class Act {
    Nothing,
    RemoveSelf,
    RemoveSibling,
    RemoveParent,
    AddNodes,
    ReplaceScene,
    LetGoOfOwner,
    SwitchOff,
    Throw,
};

class Arena;

// The dice and the depth of nested calls, shared by the arenas of a seed.
class Hostility {
public:
    explicit Hostility(uint64_t seed) : _random(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
    // Two calls in three act, one in six throws; calls nested deeper than
    // three do nothing, so that a chain ends.
    Act choose() {
        const int roll = pick(12);
        if (_depth > 3 || roll < 4) {
            return Act::Nothing;
        }
        if (roll < 6) {
            return Act::Throw;
        }
        return static_cast<Act>(1 + pick(static_cast<int>(Act::SwitchOff)));
    }
    // A call of a hostile member, for its scope: counted, and its depth kept.
    class Call {
    public:
        Call(Hostility& hostility, const char* member) : _hostility(hostility) {
            ++calls()[member];
            ++_hostility._depth;
        }
        ~Call() { --_hostility._depth; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Hostility& _hostility;
    };

private:
    std::mt19937_64 _random;
    int _depth = 0;
};

// ---------------------------------------------------------------------------
// Screens, menus and items: XLayer, XBaseLayer, XMenuNode and XMenuPressState.

// What the hostile nodes share: the dice, what they do, and a life to look
// at after their own work.
struct Hostile {
    Hostility* hostility = nullptr;
    std::function<void(Act, lark::Node*)> act;
    lark::LifeToken life;

    // Runs the member's own work, then the hostile act, unless the work let
    // go of the object (nothing of it is touched then). The object does not
    // hold itself: the classes it derives from hold themselves or not.
    template <class Work> auto play(lark::Node* self, const char* member, Work work) {
        Hostility::Call call(*hostility, member);
        const lark::LifeToken::Watch alive = life.watch();
        Hostility& dice = *hostility;
        const auto acting = act;
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            if (alive.isAlive()) {
                acting(dice.choose(), self);
            }
        } else {
            const auto result = work();
            if (alive.isAlive()) {
                acting(dice.choose(), self);
            }
            return result;
        }
    }
};

class HostileItem : public Tracked<XMenuLayer>, public Hostile {
public:
    static HostileItem* create(Hostility& hostility, const std::function<void(Act, lark::Node*)>& act) {
        lark::Node* face = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 90, 90);
        return lark::makeRef(new (std::nothrow) HostileItem(), [&](HostileItem* item) {
            item->hostility = &hostility;
            item->act = act;
            return item->initWithLayers(face, nullptr, nullptr,
                                        [item](XMenuNode*, XTouchType) { ++item->reports; });
        });
    }
    void selected() override {
        ++presses;
        play(this, "XMenuNode::selected", [this] { XMenuLayer::selected(); });
    }
    void activate() override {
        EXPECT_LT(activations, presses) << "activated twice for one press";
        ++activations;
        play(this, "XMenuNode::activate", [this] { XMenuLayer::activate(); });
    }
    void unselected() override {
        play(this, "XMenuNode::unselected", [this] { XMenuLayer::unselected(); });
    }
    void setEnabled(bool enabled) override {
        play(this, "XMenuNode::setEnabled", [this, enabled] { XMenuLayer::setEnabled(enabled); });
    }
    void setSelected(bool selected) override {
        play(this, "XMenuNode::setSelected", [this, selected] { XMenuLayer::setSelected(selected); });
    }
    void pressCancelled() override {
        play(this, "XMenuNode::pressCancelled", [this] { XMenuLayer::pressCancelled(); });
    }
    bool looksPressed() const { return getNormalNode()->getScale() != 1.0f; }

    int presses = 0;
    int activations = 0;
    int reports = 0;
};

class HostileMenu : public Tracked<XMenu>, public Hostile {
public:
    static HostileMenu* create(Hostility& hostility, const std::function<void(Act, lark::Node*)>& act) {
        return lark::makeRef(new (std::nothrow) HostileMenu(), [&](HostileMenu* menu) {
            menu->hostility = &hostility;
            menu->act = act;
            return menu->initWithPriority(-1024);
        });
    }
    bool takeCancelled() override {
        return play(this, "XMenuPressState::takeCancelled", [this] { return XMenu::takeCancelled(); });
    }
};

class HostileScreen : public Tracked<XBaseLayer>, public Hostile {
public:
    static HostileScreen* create(Hostility& hostility, const std::function<void(Act, lark::Node*)>& act) {
        return lark::makeRef(new (std::nothrow) HostileScreen(), [&](HostileScreen* screen) {
            screen->hostility = &hostility;
            screen->act = act;
            screen->setKeyboardOff(false);
            return screen->init();
        });
    }
    // The defaults of the back hooks leave the screen through the scene
    // stack; the hostile ones do their own thing instead.
    void onBackItem(XMenuNode* item, XTouchType type) override {
        play(this, "XBaseLayer::onBackItem", [] {});
    }
    void onKeyBack() override {
        play(this, "XLayer::onKeyBack", [] {});
    }
    void setActivity(bool enabled) override {
        play(this, "XLayer::setActivity", [this, enabled] { XBaseLayer::setActivity(enabled); });
    }
};

// ---------------------------------------------------------------------------
// The map: MapViewDelegate and MapAnnotationView.

class HostilePin : public Tracked<MapPinAnnotationView> {
public:
    static HostilePin* create(Hostility& hostility, const std::function<void(Act)>& act) {
        return lark::makeRef(new (std::nothrow) HostilePin(), [&](HostilePin* pin) {
            pin->_hostility = &hostility;
            pin->_act = act;
            return pin->initWithAnnotation(nullptr, "hostile");
        });
    }
    void setSelected(bool selected, bool animated) override {
        Hostility::Call call(*_hostility, "MapAnnotationView::setSelected");
        MapPinAnnotationView::setSelected(selected, animated);
        const auto act = _act; // the last thing: the act may let go of the pin
        act(_hostility->choose());
    }
    void prepareForReuse() override {
        Hostility::Call call(*_hostility, "MapAnnotationView::prepareForReuse");
        EXPECT_NE(getAnnotation(), nullptr) << "prepared for reuse twice";
        MapPinAnnotationView::prepareForReuse();
        const auto act = _act; // the last thing: the act may let go of the pin
        act(_hostility->choose());
    }

private:
    Hostility* _hostility = nullptr;
    std::function<void(Act)> _act;
};

class HostileMapDelegate : public MapViewDelegate {
public:
    HostileMapDelegate(Hostility& hostility, std::function<void(Act)> act)
        : _hostility(hostility), _act(std::move(act)) {}
    MapAnnotationView* viewForAnnotation(MapView* map, MapAnnotation* annotation) override {
        Hostility::Call call(_hostility, "MapViewDelegate::viewForAnnotation");
        EXPECT_EQ(map->viewForAnnotation(annotation), nullptr) << "asked for a view it has";
        _act(_hostility.choose());
        if (MapAnnotationView* queued = map->dequeueReusableAnnotationView("hostile")) {
            return queued;
        }
        return HostilePin::create(_hostility, _act);
    }

private:
    Hostility& _hostility;
    std::function<void(Act)> _act;
};

// ---------------------------------------------------------------------------
// Typing and replies: XEditBoxDelegate and XHttpMsgDelegate.

class HostileTyping : public XEditBoxDelegate {
public:
    HostileTyping(Hostility& hostility, std::function<void(Act, XEditBox*)> act)
        : _hostility(hostility), _act(std::move(act)) {}
    void onTextChanged(XEditBox* box) override {
        Hostility::Call call(_hostility, "XEditBoxDelegate::onTextChanged");
        _act(_hostility.choose(), box);
    }

private:
    Hostility& _hostility;
    std::function<void(Act, XEditBox*)> _act;
};

class HostileReader : public Tracked<XLayer>, public XHttpMsgDelegate {
public:
    static HostileReader* create(Hostility& hostility, const std::function<void(Act, HostileReader*)>& act) {
        return lark::makeRef(new (std::nothrow) HostileReader(), [&](HostileReader* reader) {
            reader->_hostility = &hostility;
            reader->_act = act;
            return reader->init();
        });
    }
    void onHttpMsg(const std::string& text, const std::string& tag) override {
        Hostility::Call call(*_hostility, "XHttpMsgDelegate::onHttpMsg");
        EXPECT_TRUE(heard.insert(text).second) << "one reply told twice: " << text;
        const auto act = _act; // the last thing: the act may let go of the reader
        act(_hostility->choose(), this);
    }
    void onHttpFailure(const std::string& why, const std::string& tag) override {
        Hostility::Call call(*_hostility, "XHttpMsgDelegate::onHttpFailure");
        EXPECT_TRUE(heard.insert("failed " + tag).second)
            << "one reply told twice: " << tag << " (" << why << ")";
        const auto act = _act; // the last thing: the act may let go of the reader
        act(_hostility->choose(), this);
    }
    std::set<std::string> heard;

private:
    Hostility* _hostility = nullptr;
    std::function<void(Act, HostileReader*)> _act;
};

// ---------------------------------------------------------------------------

// One seed's play: a screen of hostile menus over the running scene, a map,
// an edit box, readers of replies and message boxes, driven step by step.
class Arena {
public:
    Arena(vallorin::test::SceneFixture& stage, uint64_t seed) : _stage(stage), _hostility(seed) {
        buildScreen();
        newMap();
    }
    ~Arena() {
        if (_map) {
            _map->release();
        }
    }

    void step() {
        switch (_hostility.pick(12)) {
        case 0:
        case 1:
            tapItem();
            break;
        case 2:
            slideBetweenItems();
            break;
        case 3:
            guarded([this] { switchScreen(); });
            break;
        case 4:
            guarded([this] { _stage.backKey(true), _stage.backKey(false); });
            break;
        case 5:
            tapBackItem();
            break;
        case 6:
            playMap();
            break;
        case 7:
            type();
            break;
        case 8:
            reply();
            break;
        case 9:
            showBox();
            break;
        case 10:
            answerOrDropBox();
            break;
        default:
            guarded([this] { _stage.harness.frame(); });
            break;
        }
        guarded([this] { _stage.harness.frame(); });
        check();
    }

    // Everything goes with its scene: nothing hostile outlives it, and every
    // box answered exactly once.
    void tearDown() {
        _quiet = true;
        letGoOfScreen();
        if (_map) {
            _map->release();
            _map = nullptr;
        }
        _stage.harness.director()->replaceScene(lark::Scene::create());
        guarded([this] { _stage.harness.frame(); });
        guarded([this] { _stage.harness.frame(); });
        guarded([this] { scene()->removeAllChildren(); });
        guarded([this] { _stage.harness.frame(); });
        for (const auto& box : _answers) {
            EXPECT_EQ(box.second, 1) << "box " << box.first << " answered " << box.second << " times";
        }
        EXPECT_TRUE(alive().empty()) << alive().size() << " hostile objects outlived their screens";
    }

private:
    lark::Scene* scene() const { return lark::Director::getInstance()->getRunningScene(); }

    // Runs one input; a hostile throw comes back to it, fingers still down
    // are lifted (cancelled), and the rest of the app goes on.
    void guarded(const std::function<void()>& input) {
        try {
            input();
        } catch (const HostileThrow&) {
            ++_caught;
            while (!_down.empty()) {
                const auto [finger, at] = *_down.begin();
                _down.erase(finger);
                try {
                    touch(Phase::Cancelled, at, finger);
                } catch (const HostileThrow&) {
                    ++_caught;
                }
            }
        }
    }

    enum class Phase { Began, Moved, Ended, Cancelled };
    void touch(Phase phase, const lark::Vec2& at, intptr_t finger) {
        intptr_t id = finger;
        float xs[] = {at.x};
        float ys[] = {_stage.view->getFrameSize().height - at.y};
        switch (phase) {
        case Phase::Began:
            _stage.view->handleTouchesBegin(1, &id, xs, ys);
            break;
        case Phase::Moved:
            _stage.view->handleTouchesMove(1, &id, xs, ys);
            break;
        case Phase::Ended:
            _stage.view->handleTouchesEnd(1, &id, xs, ys);
            break;
        case Phase::Cancelled:
            _stage.view->handleTouchesCancel(1, &id, xs, ys);
            break;
        }
    }
    void press(const lark::Vec2& at, intptr_t finger = 0) {
        _down[finger] = at;
        touch(Phase::Began, at, finger);
    }
    void move(const lark::Vec2& at, intptr_t finger = 0) {
        _down[finger] = at;
        touch(Phase::Moved, at, finger);
    }
    void release(const lark::Vec2& at, intptr_t finger = 0) {
        _down.erase(finger);
        touch(Phase::Ended, at, finger);
    }

    // The acts, each on the node whose override called.
    void act(Act what, lark::Node* self) {
        if (_quiet) {
            return;
        }
        ++_acts[static_cast<int>(what)];
        switch (what) {
        case Act::Nothing:
            break;
        case Act::RemoveSelf:
            self->removeFromParent();
            break;
        case Act::RemoveSibling:
            // A peer the arena made (another item, box or screen), not a
            // part of the parent itself (a layer's own menu).
            if (lark::Node* parent = self->getParent()) {
                std::vector<lark::Node*> peers;
                for (lark::Node* child : parent->getChildren()) {
                    if (child != self && alive().count(child)) {
                        peers.push_back(child);
                    }
                }
                if (!peers.empty()) {
                    peers[static_cast<size_t>(_hostility.pick(int(peers.size())))]->removeFromParent();
                }
            }
            break;
        case Act::RemoveParent:
            if (lark::Node* parent = self->getParent(); parent && parent->getParent()) {
                parent->removeFromParent();
            }
            break;
        case Act::AddNodes:
            if (const lark::RefHold<HostileMenu> menu = _menu; menu && menu->getParent()) {
                addItem(menu.get());
            } else if (lark::Node* parent = self->getParent()) {
                parent->addChild(lark::LayerColor::create(lark::Color4B(9, 9, 9, 255), 10, 10));
            }
            break;
        case Act::ReplaceScene:
            lark::Director::getInstance()->replaceScene(lark::Scene::create());
            break;
        case Act::LetGoOfOwner:
            letGoOfScreen();
            break;
        case Act::SwitchOff:
            if (_screen && _hostility.pick(2) == 0) {
                _screen.get()->setActivity(false);
            } else if (auto* item = dynamic_cast<XMenuNode*>(self)) {
                item->setEnabled(false);
            } else if (_menu) {
                _menu.get()->setEnabled(false);
            }
            break;
        case Act::Throw:
            // A node off the stage is inside the tree's own walk (its exit,
            // its cleanup): the tree's walkers and what a throw leaves of
            // them are the engine's to answer for, not played here.
            if (self->isRunning() || _throwOffStage) {
                throw HostileThrow{};
            }
            break;
        }
    }

    std::function<void(Act, lark::Node*)> actor() {
        return [this](Act what, lark::Node* self) { act(what, self); };
    }

    // A screen with items in a hostile menu of its own, in the screen's own
    // menu, and in a hostile panel's menu.
    void buildScreen() {
        _screen = lark::RefHold<HostileScreen>(HostileScreen::create(_hostility, actor()));
        _menu = lark::RefHold<HostileMenu>(HostileMenu::create(_hostility, actor()));
        _screen->addChild(_menu.get(), 1024);
        for (int i = 0; i < 4; ++i) {
            addItem(_menu.get());
        }
        for (int i = 0; i < 2; ++i) {
            addItem(_screen->getMenu(), 760);
        }
        HostileScreen* panel = HostileScreen::create(_hostility, actor());
        panel->setContentSize(lark::Size(640, 120));
        panel->setPosition(0, 560);
        _screen->addChild(panel);
        for (int i = 0; i < 2; ++i) {
            addItem(panel->getMenu(), 60);
        }
        scene()->addChild(_screen.get());
    }

    void addItem(XMenu* menu, float top = 300) {
        HostileItem* item = HostileItem::create(_hostility, actor());
        const int index = static_cast<int>(menu->getChildrenCount());
        item->setPosition(100.0f + 110.0f * float(index % 5), top + 110.0f * float(index / 5 % 2));
        menu->addChild(item);
    }

    // The screen's owner lets go of it: off the scene, the arena's pointers cleared.
    void letGoOfScreen() {
        if (_screen) {
            const lark::RefHold<HostileScreen> screen = std::move(_screen);
            _menu = {};
            _box = {};
            _reader = {};
            screen->removeFromParent();
        }
    }

    std::vector<HostileItem*> items() const { return vallorin::test::nodesOf<HostileItem>(scene()); }
    HostileItem* anyItem() {
        if (!_screen || !_screen->isRunning()) {
            // A new screen is drawn before a finger reaches it.
            letGoOfScreen();
            buildScreen();
            guarded([this] { _stage.harness.frame(); });
        }
        const std::vector<HostileItem*> all = items();
        return all.empty() ? nullptr : all[static_cast<size_t>(_hostility.pick(int(all.size())))];
    }

    void tapItem() {
        HostileItem* item = anyItem();
        if (!item) {
            return;
        }
        const lark::Vec2 at = vallorin::test::worldCentre(item);
        guarded([&] {
            press(at);
            if (_hostility.pick(3) == 0) {
                // A second finger on another item while the first is down.
                if (HostileItem* other = anyItem()) {
                    const lark::Vec2 there = vallorin::test::worldCentre(other);
                    press(there, 1);
                    release(there, 1);
                }
            }
            release(at);
        });
    }

    void slideBetweenItems() {
        HostileItem* from = anyItem();
        HostileItem* to = anyItem();
        if (!from || !to) {
            return;
        }
        const lark::Vec2 a = vallorin::test::worldCentre(from), b = vallorin::test::worldCentre(to);
        guarded([&] {
            press(a);
            move(b);
            move(a + lark::Vec2(0, 400));
            if (_hostility.pick(2) == 0) {
                _down.erase(0);
                touch(Phase::Cancelled, a, 0);
            } else {
                release(b);
            }
        });
    }

    void switchScreen() {
        if (!_screen) {
            return;
        }
        // Not held by the step: a hook may let go of the screen's last holder
        // while it is switched, which the screen must survive on its own.
        HostileScreen* screen = _screen.get();
        switch (_hostility.pick(4)) {
        case 0:
            screen->setActivity(false);
            break;
        case 1:
            screen->setActivity(true);
            break;
        case 2:
            screen->cancelMenuPress();
            break;
        default:
            if (HostileItem* item = anyItem()) {
                item->setEnabled(_hostility.pick(2) == 0);
            }
            break;
        }
    }

    void tapBackItem() {
        if (!_screen || !_screen->isRunning()) {
            return;
        }
        // The title bar's arrow, at the left of the bar.
        const lark::Size window = _stage.view->getFrameSize();
        const lark::Vec2 at(20, window.height - XBaseLayer::kTitleBarHeight * 0.5f);
        guarded([&] {
            press(at);
            release(at);
        });
    }

    // --- the map ---

    void newMap() {
        if (_map) {
            _map->release();
        }
        _map = MapView::create(lark::Rect(0, 0, 320, 240));
        _map->retain();
        _mapDelegate = std::make_unique<HostileMapDelegate>(_hostility, mapActor());
        _map->setDelegate(_mapDelegate.get());
        _map->setRegion({{31.245, 121.482}, {0.03, 0.03}}, false);
    }

    std::function<void(Act)> mapActor() {
        return [this](Act what) {
            if (_quiet || !_map) {
                return;
            }
            ++_acts[static_cast<int>(what)];
            switch (what) {
            case Act::AddNodes:
                addAnnotation();
                break;
            case Act::RemoveSelf:
            case Act::RemoveSibling:
                _map->setRegion(region(), false);
                break;
            case Act::RemoveParent:
            case Act::SwitchOff:
                if (MapAnnotation* selected = _map->getSelectedAnnotation()) {
                    _map->deselectAnnotation(selected, false);
                } else if (!_map->getAnnotations().empty()) {
                    const auto& all = _map->getAnnotations();
                    _map->selectAnnotation(all.at(static_cast<size_t>(_hostility.pick(int(all.size())))),
                                           false);
                }
                break;
            case Act::LetGoOfOwner:
            case Act::ReplaceScene: {
                // The owner lets go of the map in the middle of its call.
                MapView* map = _map;
                _map = nullptr;
                map->release();
                break;
            }
            case Act::Throw:
                throw HostileThrow{};
            case Act::Nothing:
                break;
            }
        };
    }

    MapRegion region() {
        static const MapRegion kRegions[] = {{{31.235, 121.482}, {0.02, 0.02}},
                                             {{31.245, 121.482}, {0.02, 0.02}},
                                             {{41.0, 121.0}, {0.02, 0.02}}};
        return kRegions[_hostility.pick(3)];
    }

    void addAnnotation() {
        MapPointAnnotation* annotation = MapPointAnnotation::create();
        annotation->setCoordinate(
            {31.23 + 0.001 * _hostility.pick(30), 121.475 + 0.001 * _hostility.pick(15)});
        _map->addAnnotation(annotation);
    }

    void playMap() {
        if (!_map) {
            newMap();
        }
        // Held by the step: an override that lets go of the map leaves it
        // with the step alone.
        const lark::RetainGuard held(_map);
        MapView* map = _map;
        guarded([&] {
            switch (_hostility.pick(4)) {
            case 0:
                map->setRegion(region(), false);
                break;
            case 1:
                addAnnotation();
                break;
            case 2: {
                // A click on a pin, or on empty map.
                const auto& all = map->getAnnotations();
                lark::Vec2 at(5, 5);
                if (!all.empty() && _hostility.pick(3) != 0) {
                    at = map->convertCoordinate(
                             all.at(static_cast<size_t>(_hostility.pick(int(all.size()))))->getCoordinate()) -
                         lark::Vec2(0, MapView::kPinHeight);
                }
                map->click(at);
                break;
            }
            default:
                map->touchBegan(lark::Vec2(100, 100));
                map->touchMoved(lark::Vec2(100 + 8.0f * _hostility.pick(5), 130));
                map->touchEnded(lark::Vec2(140, 140));
                break;
            }
        });
        // Whatever the calls did, each annotation in sight has one view of its own.
        for (MapAnnotation* annotation : map->getAnnotations()) {
            if (MapAnnotationView* view = map->viewForAnnotation(annotation)) {
                EXPECT_EQ(view->getAnnotation(), annotation) << "a view shows another annotation";
            }
        }
        if (map != _map) {
            _mapDelegate.reset();
        }
    }

    // --- typing ---

    void type() {
        if (!_box || !_box->getParent()) {
            if (!_screen) {
                return;
            }
            _box = lark::RefHold<XEditBox>(
                lark::makeRef(new (std::nothrow) Tracked<XEditBox>(), [](XEditBox* made) {
                    return made->init("search", "search.png", "", "Arial", lark::Color4B(159, 160, 160, 255),
                                      28);
                }));
            if (!_box) {
                return;
            }
            _typing = std::make_unique<HostileTyping>(_hostility, [this](Act what, XEditBox* box) {
                if (what == Act::SwitchOff) {
                    box->setDelegate(nullptr);
                    return;
                }
                act(what, box);
            });
            _box->setDelegate(_typing.get());
            _box->setPosition(320, 900);
            _screen->addChild(_box.get());
        }
        // Not held by the step: the delegate may let go of the box's holders.
        XEditBox* box = _box.get();
        guarded([&] {
            if (_hostility.pick(3) == 0) {
                box->deleteBackward();
            } else {
                box->insertText(_hostility.pick(2) ? "东" : "x");
            }
        });
        if (_box && !_box->getParent()) {
            _box = {};
        }
    }

    // --- replies ---

    void reply() {
        if (!_screen) {
            return;
        }
        if (!_reader || !_reader->getParent()) {
            _reader = lark::RefHold<HostileReader>(
                HostileReader::create(_hostility, [this](Act what, HostileReader* reader) {
                    if (what == Act::AddNodes) {
                        reader->addMsgCallBackListener(nextUrl(), false);
                    } else if (what == Act::SwitchOff) {
                        reader->addMsgCallBackListener(nextUrl(), true);
                    } else {
                        act(what, reader);
                    }
                }));
            _screen->addChild(_reader.get());
            for (int i = 0; i < 3; ++i) {
                _reader->addMsgCallBackListener(nextUrl(), false);
            }
        }
        // A reply for one of the addresses asked for, as XHttp posts it: its
        // body (the address itself), or now and then a failure.
        const std::string url = "http://hostile.invalid/" + std::to_string(_hostility.pick(_urls + 1));
        auto* request = new (std::nothrow) lark::network::HttpRequest();
        request->setUrl(url);
        request->setTag(url);
        auto* response = new (std::nothrow) lark::network::HttpResponse(request);
        if (_hostility.pick(4) == 0) {
            response->setSucceed(false);
            response->setErrorBuffer("Could not resolve host: hostile.invalid");
        } else {
            response->setSucceed(true);
            response->setResponseCode(200);
            response->setResponseData(std::vector<char>(url.begin(), url.end()));
        }
        XHttpReplyEvent event(url, response);
        guarded([&] { lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event); });
        response->release();
        request->release();
    }
    std::string nextUrl() { return "http://hostile.invalid/" + std::to_string(++_urls); }

    // --- message boxes ---

    void showBox() {
        const int serial = ++_boxes;
        _answers[serial] = 0;
        XMessageBox* box = lark::makeRef(new (std::nothrow) Tracked<XMessageBox>(), [&](XMessageBox* made) {
            return made->initWithMessage("?", "是", "否", [this, serial](bool) { onAnswer(serial); });
        });
        ASSERT_NE(box, nullptr);
        _shown[serial] = box;
        if (_hostility.pick(5) != 0) {
            XPushDialog::create(box);
        } // else made and let go of unshown
    }

    void onAnswer(int serial) {
        ++_answers[serial];
        XMessageBox* box = _shown[serial];
        ASSERT_TRUE(alive().count(box)) << "box " << serial << " answered after its destruction";
        const lark::RetainGuard held(box);
        _shown.erase(serial);
        // A box that goes unanswered answers as the tree lets go of it: off
        // the stage, where it throws only when a step took it off itself.
        act(_hostility.choose(), box);
    }

    void answerOrDropBox() {
        if (_shown.empty()) {
            return;
        }
        auto it = _shown.begin();
        std::advance(it, _hostility.pick(int(_shown.size())));
        const int serial = it->first;
        XMessageBox* box = it->second;
        if (!alive().count(box) || !box->isRunning()) {
            return;
        }
        const lark::RetainGuard held(box);
        switch (_hostility.pick(3)) {
        case 0:
        case 1: {
            // A box on stage is always closable by its buttons.
            const lark::Vec2 at = vallorin::test::worldCentre(_hostility.pick(2) ? box->getConfirmItem()
                                                                                 : box->getCancelItem());
            guarded([&] {
                press(at);
                release(at);
            });
            EXPECT_FALSE(box->isRunning() && box->getParent() == scene() && _answers[serial] > 0)
                << "an answered box stayed on stage";
            break;
        }
        default:
            _throwOffStage = true;
            guarded([&] { box->removeFromParent(); });
            _throwOffStage = false;
            break;
        }
    }

    // After each step: no finger is down, no item looks pressed, and no item
    // was activated more often than pressed (the items check that as they go).
    void check() {
        EXPECT_TRUE(_down.empty());
        for (HostileItem* item : items()) {
            EXPECT_FALSE(item->looksPressed()) << "an item left in its pressed look";
        }
    }

    vallorin::test::SceneFixture& _stage;
    Hostility _hostility;
    // What the arena uses, held while it does (an owner's reference).
    lark::RefHold<HostileScreen> _screen;
    lark::RefHold<HostileMenu> _menu;
    MapView* _map = nullptr; // held
    std::unique_ptr<HostileMapDelegate> _mapDelegate;
    lark::RefHold<XEditBox> _box;
    std::unique_ptr<HostileTyping> _typing;
    lark::RefHold<HostileReader> _reader;
    int _urls = 0;
    int _boxes = 0;
    std::map<int, XMessageBox*> _shown;
    std::map<int, int> _answers;
    std::map<intptr_t, lark::Vec2> _down;
    std::map<int, int> _acts;
    int _caught = 0;
    bool _quiet = false;
    bool _throwOffStage = false; // a step takes a box off itself: a throw reaches the step

public:
    const std::map<int, int>& acts() const { return _acts; }
};

class HostileCallOuts : public vallorin::test::SceneFixture {
public:
    void SetUp() override {
        SceneFixture::SetUp();
        files()->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
    }
    void TearDown() override { files()->setBundleFolder(""); }
};

TEST_F(HostileCallOuts, EveryOverrideMayChangeOrThrowAndTheApplicationStaysSound) {
    const lark::test::Seeds seedsPlayed = lark::test::Seeds::toPlay(1, 60);
    ASSERT_TRUE(seedsPlayed.error.empty()) << seedsPlayed.error;
    calls().clear();
    std::map<int, int> acts;
    for (uint64_t seed = seedsPlayed.first; seed != seedsPlayed.end(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + "; replay it with\n  " +
                     seedsPlayed.replayFromBatch(seed));
        {
            // A throw the application lets through a destructor ends the
            // program, as a sanitizer's report does: the seed is told first.
            const lark::test::SeedInProgress playing("HostileCallOuts", seed,
                                                     seedsPlayed.replayFromBatch(seed));
            Arena arena(*this, seed);
            for (int step = 0; step < 40 && !HasFatalFailure(); ++step) {
                arena.step();
            }
            arena.tearDown();
            for (const auto& counted : arena.acts()) {
                acts[counted.first] += counted.second;
            }
        }
        if (HasFailure()) {
            break; // the first broken seed is the one to replay
        }
    }
    if (!seedsPlayed.replaying && !HasFailure()) {
        for (const char* member : kPlayed) {
            EXPECT_GT(calls()[member], 0) << "the run never called " << member;
        }
        for (int what = 1; what <= static_cast<int>(Act::Throw); ++what) {
            EXPECT_GT(acts[what], 0) << "the run never took act " << what;
        }
    }
    for (const char* member : kNotPlayed) {
        EXPECT_EQ(calls()[member], 0) << member;
    }
}

} // namespace
