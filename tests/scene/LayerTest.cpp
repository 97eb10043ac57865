// Layers: defaults, and touches, keys and accelerometer samples arriving
// through the GL view's touch entry points and the event dispatcher.

#include "scene/Layer.h"
#include "core/Acceleration.h"
#include "core/Director.h"
#include "core/EventAcceleration.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/Touch.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using lark::Event;
using lark::EventKeyboard;
using lark::GLView;
using lark::Layer;
using lark::Touch;
using lark::test::DirectorHarness;

/// A layer that writes every input it receives into a shared journal.
class Recorder : public Layer {
public:
    // Sets the label, the journal and the claim flag in the lambda that makeRef runs, before init.
    static Recorder* create(const std::string& name, std::vector<std::string>* journal, bool claims = true) {
        return lark::makeRef<Recorder>([&](Recorder* layer) {
            layer->_label = name;
            layer->_journal = journal;
            layer->_claims = claims;
            return layer->init();
        });
    }

    // The result decides whether this layer claims the touch: only a claimed touch's later events
    // come back here, and only a claimed touch can be swallowed.
    bool onTouchBegan(Touch* touch, Event*) override {
        note("began " + std::to_string(touch->getId()));
        return _claims;
    }
    void onTouchMoved(Touch* touch, Event*) override { note("moved " + std::to_string(touch->getId())); }
    void onTouchEnded(Touch* touch, Event*) override { note("ended " + std::to_string(touch->getId())); }
    void onTouchCancelled(Touch* touch, Event*) override {
        note("cancelled " + std::to_string(touch->getId()));
    }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override {
        noteAll("touches began", touches);
    }
    void onTouchesMoved(const std::vector<Touch*>& touches, Event*) override {
        noteAll("touches moved", touches);
    }
    void onTouchesEnded(const std::vector<Touch*>& touches, Event*) override {
        noteAll("touches ended", touches);
    }
    void onTouchesCancelled(const std::vector<Touch*>& touches, Event*) override {
        noteAll("touches cancelled", touches);
    }
    void onKeyPressed(EventKeyboard::KeyCode code, Event*) override {
        // Key codes are journaled as plain integers; the Back key used by the fixture shows as 6.
        note("pressed " + std::to_string(int(code)));
    }
    void onKeyReleased(EventKeyboard::KeyCode code, Event*) override {
        note("released " + std::to_string(int(code)));
    }
    void onAcceleration(lark::Acceleration* acceleration, Event*) override {
        // x is cut to an integer, so a sample with x 3 journals as "acceleration 3".
        note("acceleration " + std::to_string(int(acceleration->x)));
    }

private:
    // Every entry carries the layer's label, so one journal can show the order in which several
    // layers heard an event.
    void note(const std::string& what) { _journal->push_back(_label + ": " + what); }
    void noteAll(const std::string& what, const std::vector<Touch*>& touches) {
        std::string text = what;
        for (Touch* touch : touches) {
            text += " " + std::to_string(touch->getId());
        }
        note(text);
    }

    std::string _label;
    // Not owned: it points at the fixture's journal, which all the test's layers share.
    std::vector<std::string>* _journal = nullptr;
    bool _claims = true;
};

class LayerInputTest : public ::testing::Test {
protected:
    // The scene must be running before layers are added, since input reaches only running layers.
    void SetUp() override {
        _view = _harness.installView();
        _scene = lark::Scene::create();
        _harness.director()->runWithScene(_scene);
        _harness.frame();
        ASSERT_TRUE(_scene->isRunning());
    }

    Recorder* add(const std::string& name, int z, bool claims = true) {
        Recorder* layer = Recorder::create(name, &_journal, claims);
        _scene->addChild(layer, z);
        return layer;
    }

    // Sends every touch at (100, 200) through one GLView entry point. The journal records the
    // Touch ids the view assigns, not these platform ids: 10 and 11 become 0 and 1, and an id is
    // reused once its touch ends.
    void touch(void (GLView::*entry)(int, intptr_t[], float[], float[]), std::vector<intptr_t> ids) {
        std::vector<float> xs(ids.size(), 100.0f);
        std::vector<float> ys(ids.size(), 200.0f);
        (_view->*entry)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    // Dispatches a Back key event straight to the event dispatcher, pressed or released.
    void key(bool pressed) {
        EventKeyboard event(EventKeyboard::KeyCode::Back, pressed);
        _harness.director()->getEventDispatcher()->dispatchEvent(&event);
    }

    DirectorHarness _harness;
    GLView* _view = nullptr;
    lark::Scene* _scene = nullptr;
    std::vector<std::string> _journal;
};

TEST(Layer, FillsTheWindowFromItsLowerLeftCorner) {
    DirectorHarness harness;
    harness.installView();
    Layer* layer = Layer::create();
    ASSERT_NE(layer, nullptr);
    // The size comes from the view that the harness installs.
    EXPECT_EQ(layer->getContentSize(), lark::Size(640, 1136));
    EXPECT_EQ(layer->getAnchorPoint(), lark::Vec2(0.5f, 0.5f));
    EXPECT_EQ(layer->getPosition(), lark::Vec2::ZERO);
    // The anchor is the centre, yet the bounding box starts at the origin, so the layer is placed
    // by its lower-left corner.
    EXPECT_EQ(layer->getBoundingBox().origin, lark::Vec2::ZERO);
    // The default mode delivers all touches at once, as the next test shows.
    EXPECT_EQ(layer->getTouchMode(), 0);
    EXPECT_TRUE(layer->isSwallowsTouches());
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isKeyboardEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());
    layer->setTag(4);
    EXPECT_EQ(layer->description(), "<Layer | Tag = 4>");
}

TEST_F(LayerInputTest, TouchOnReceivesAllTouchesAtOnceUntilSwitchedOff) {
    Recorder* layer = add("a", 0);
    layer->setTouchEnabled(true);
    touch(&GLView::handleTouchesBegin, {10, 11});
    touch(&GLView::handleTouchesMove, {11});
    touch(&GLView::handleTouchesEnd, {10, 11});
    touch(&GLView::handleTouchesBegin, {12});
    touch(&GLView::handleTouchesCancel, {12});
    EXPECT_EQ(_journal,
              (std::vector<std::string>{"a: touches began 0 1", "a: touches moved 1", "a: touches ended 0 1",
                                        "a: touches began 0", "a: touches cancelled 0"}));

    _journal.clear();
    // Disabling removes the listener, so the later touch reaches no handler.
    layer->setTouchEnabled(false);
    touch(&GLView::handleTouchesBegin, {13});
    touch(&GLView::handleTouchesEnd, {13});
    EXPECT_TRUE(_journal.empty());
}

TEST_F(LayerInputTest, OneByOneModeReplacesTheListenerAtOnce) {
    Recorder* layer = add("a", 0);
    layer->setTouchEnabled(true);
    // Changing the mode while touch is on swaps the listener at once and keeps touch on.
    layer->setTouchMode(Layer::TOUCH_ONE_BY_ONE);
    EXPECT_TRUE(layer->isTouchEnabled());
    touch(&GLView::handleTouchesBegin, {20});
    touch(&GLView::handleTouchesMove, {20});
    touch(&GLView::handleTouchesEnd, {20});
    EXPECT_EQ(_journal, (std::vector<std::string>{"a: began 0", "a: moved 0", "a: ended 0"}));

    // Back to all at once: the one-by-one handlers hear nothing more.
    _journal.clear();
    layer->setTouchMode(Layer::TOUCH_ALL_AT_ONCE);
    touch(&GLView::handleTouchesBegin, {21});
    touch(&GLView::handleTouchesEnd, {21});
    EXPECT_EQ(_journal, (std::vector<std::string>{"a: touches began 0", "a: touches ended 0"}));
}

TEST_F(LayerInputTest, AClaimedTouchIsSwallowedOnlyWhenTheLayerSwallows) {
    struct Case {
        bool swallows;
        bool topClaims;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"top: began 0", "top: ended 0"}},
        {false, true, {"top: began 0", "bottom: began 0", "top: ended 0", "bottom: ended 0"}},
        // A touch the top layer does not claim goes on even when it swallows.
        {true, false, {"top: began 0", "bottom: began 0", "bottom: ended 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "swallows " << c.swallows << ", claims " << c.topClaims);
        // The top layer, at z 1, hears each touch before the bottom layer.
        Recorder* bottom = add("bottom", 0);
        Recorder* top = add("top", 1, c.topClaims);
        for (Recorder* layer : {bottom, top}) {
            // The mode is set before touch is enabled, so each listener is built one by one from
            // the start.
            layer->setTouchMode(Layer::TOUCH_ONE_BY_ONE);
            layer->setTouchEnabled(true);
        }
        // Changed after the listener exists: it is rebuilt with the new flag.
        top->setSwallowsTouches(c.swallows);
        _journal.clear();
        touch(&GLView::handleTouchesBegin, {30});
        touch(&GLView::handleTouchesEnd, {30});
        EXPECT_EQ(_journal, c.expected);
        // Both layers are removed so that the next case starts with fresh layers and no listeners
        // left over.
        _scene->removeChild(bottom);
        _scene->removeChild(top);
    }
}

TEST_F(LayerInputTest, TheBackKeyArrivesOnReleaseAndKeysStopWhenSwitchedOff) {
    Recorder* layer = add("a", 0);
    key(true);
    key(false);
    // Press and release are both sent, and neither reaches a layer whose keyboard is off.
    EXPECT_TRUE(_journal.empty()) << "keyboard is off by default";

    layer->setKeyboardEnabled(true);
    key(true);
    key(false);
    // Once enabled, the layer hears both the press and the release.
    EXPECT_EQ(_journal, (std::vector<std::string>{"a: pressed 6", "a: released 6"}));

    _journal.clear();
    layer->setKeyboardEnabled(false);
    key(true);
    key(false);
    EXPECT_TRUE(_journal.empty());
}

// A layer whose input members take it away, its parent holding it alone,
// then still use it: the layer is held through each of its members' calls.
class Leaving : public Layer {
public:
    explicit Leaving(std::vector<std::string>* journal) : _journal(journal) {}
    bool onTouchBegan(lark::Touch*, lark::Event*) override { return leave("began"); }
    void onTouchesBegan(const std::vector<lark::Touch*>&, lark::Event*) override { leave("touches"); }
    void onKeyReleased(EventKeyboard::KeyCode, lark::Event*) override { leave("released"); }

private:
    // Removes itself first, then still reads the journal through its own member, which needs the
    // layer to stay alive through the call. Returning true claims the touch.
    bool leave(const char* what) {
        removeFromParent();
        _journal->push_back(what);
        return true;
    }
    std::vector<std::string>* _journal;
};

TEST_F(LayerInputTest, ALayerThatTakesItselfAwayInItsInputMemberIsHeldThroughIt) {
    const std::function<void(Leaving*)> ways[] = {
        [this](Leaving* layer) {
            layer->setKeyboardEnabled(true);
            key(true);
            key(false);
        },
        [this](Leaving* layer) {
            layer->setTouchEnabled(true);
            touch(&GLView::handleTouchesBegin, {21});
            touch(&GLView::handleTouchesEnd, {21});
        },
        [this](Leaving* layer) {
            layer->setTouchMode(Layer::TOUCH_ONE_BY_ONE);
            layer->setTouchEnabled(true);
            touch(&GLView::handleTouchesBegin, {22});
            touch(&GLView::handleTouchesEnd, {22});
        },
    };
    // Only the released key, the batch of began touches or the single began touch is expected,
    // because the layer is gone before any later event.
    const char* expected[] = {"released", "touches", "began"};
    for (size_t i = 0; i < std::size(ways); ++i) {
        _journal.clear();
        // After addChild, release drops the creator's reference, so removal inside a handler would
        // free the layer unless the dispatch holds it.
        auto* layer = new Leaving(&_journal);
        layer->init();
        _scene->addChild(layer);
        layer->release(); // the scene holds it alone
        ways[i](layer);
        // Exactly one entry: the first event handled removes the layer, so it hears nothing after
        // that.
        EXPECT_EQ(_journal, std::vector<std::string>{expected[i]}) << "way " << i;
    }
}

TEST_F(LayerInputTest, InputWaitsWhileTheLayerIsNotRunning) {
    Recorder* layer = Recorder::create("a", &_journal);
    layer->setKeyboardEnabled(true);
    layer->setTouchEnabled(true);
    // Input is switched on before the layer runs; the events sent now reach no handler.
    key(false);
    touch(&GLView::handleTouchesBegin, {40});
    touch(&GLView::handleTouchesEnd, {40});
    EXPECT_TRUE(_journal.empty());

    _scene->addChild(layer);
    key(false);
    // Only the release sent after the layer joined the running scene arrives, so the earlier
    // events were dropped, not saved.
    EXPECT_EQ(_journal, (std::vector<std::string>{"a: released 6"}));
}

TEST_F(LayerInputTest, AccelerometerSamplesReachOnlyAnEnabledLayer) {
    Recorder* layer = add("a", 0);
    lark::Acceleration sample;
    sample.x = 3;
    lark::EventAcceleration event(sample);
    lark::EventDispatcher* dispatcher = _harness.director()->getEventDispatcher();

    layer->setAccelerometerInterval(0.5); // off: nothing happens
    layer->setAccelerometerEnabled(true);
    // Setting the interval while enabled must leave samples flowing.
    layer->setAccelerometerInterval(0.1);
    dispatcher->dispatchEvent(&event);
    layer->setAccelerometerEnabled(false);
    // After disabling, the second dispatch of the same sample adds nothing, so exactly one entry
    // remains.
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(_journal, (std::vector<std::string>{"a: acceleration 3"}));
}

} // namespace
