// Changes of the tree asked for from the two hooks that run inside the draw
// pass, a text field's visit delegate and a layout's layout pass: each takes
// away something the pass is inside of or has drawn already. The frame goes
// on and ends, nothing it reaches is freed before it has been drawn, and the
// tree shows the change afterwards.

#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/TextFieldDelegate.h"
#include "scene/TextFieldTTF.h"
#include "scene/WhiteTextureFixture.h"
#include "widgets/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::Scene;
using lark::Sprite;
using lark::TextFieldTTF;
using lark::ui::Layout;

// The order in which things happened: the frames drawn and the nodes gone.
using Log = std::vector<std::string>;

// A node of one of the engine's classes that notes its end in the log.
template <class Base> class Noted : public Base {
public:
    Noted(Log* log, std::string label) : _log(log), _label(std::move(label)) {}
    ~Noted() override { _log->push_back(_label + " gone"); }

private:
    Log* _log;
    std::string _label;
};

// A layout whose layout pass runs the test's change, once.
class HookedLayout : public Noted<Layout> {
public:
    using Noted<Layout>::Noted;
    void doLayout() override {
        if (hook) {
            const std::function<void()> once = std::move(hook);
            hook = nullptr;
            once();
        }
        Layout::doLayout();
    }
    std::function<void()> hook;
};

// A text field's delegate that runs the test's change at the field's visit, once.
class VisitDelegate : public lark::TextFieldDelegate {
public:
    bool onTextFieldVisit(TextFieldTTF* sender, lark::Renderer* renderer, const lark::Mat4& parentTransform,
                          uint32_t parentFlags) override {
        if (hook) {
            const std::function<void()> once = std::move(hook);
            hook = nullptr;
            once();
        }
        return false;
    }
    std::function<void()> hook;
};

enum class Hook { TextField, Layout };
enum class Change { TheHookedNode, ItsParent, ASiblingBefore, ASiblingAfter, TheScene };

struct Case {
    Hook hook;
    Change change;
    // The nodes gone once the frame has been drawn, in no particular order.
    std::vector<std::string> gone;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.hook == Hook::TextField ? "TextField" : "Layout") << "/" << static_cast<int>(c.change);
}

class VisitHookChangeTest : public lark::test::WhiteTextureFixture,
                            public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        WhiteTextureFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        _drawn = _director->getEventDispatcher()->addCustomListener(
            lark::Director::EVENT_AFTER_DRAW, [this](lark::EventCustom*) { _log.push_back("drawn"); });
        _drawn->retain();
    }
    void TearDown() override {
        if (_drawn) {
            _director->getEventDispatcher()->removeEventListener(_drawn);
            _drawn->release();
        }
        WhiteTextureFixture::TearDown();
    }

    // A sprite drawn with the picture: its command is queued at its visit.
    Sprite* sprite(const std::string& label) {
        auto* node = new Noted<Sprite>(&_log, label);
        node->initWithTexture(_texture);
        node->setPosition(20, 20);
        node->autorelease();
        return node;
    }

    lark::EventListenerCustom* _drawn = nullptr;
    Log _log;
};

TEST_P(VisitHookChangeTest, TheFrameDrawsOnAndTheChangeHolds) {
    const Case& c = GetParam();
    auto* scene = new Noted<Scene>(&_log, "scene");
    ASSERT_TRUE(scene->init());
    scene->autorelease();
    auto* parent = new Noted<Node>(&_log, "parent");
    parent->autorelease();
    scene->addChild(parent);
    Sprite* before = sprite("before");
    parent->addChild(before);

    // The hooked node, between two drawn siblings.
    VisitDelegate delegate;
    HookedLayout* layout = nullptr;
    TextFieldTTF* field = nullptr;
    Node* hooked = nullptr;
    std::function<void(std::function<void()>)> arm;
    if (c.hook == Hook::Layout) {
        layout = new HookedLayout(&_log, "hooked");
        ASSERT_TRUE(layout->init());
        layout->autorelease();
        layout->setBackgroundColorType(Layout::SOLID);
        layout->setContentSize(lark::Size(10, 10));
        hooked = layout;
        arm = [layout](std::function<void()> change) { layout->hook = std::move(change); };
    } else {
        field = new Noted<TextFieldTTF>(&_log, "hooked");
        ASSERT_TRUE(field->initWithPlaceholder("x", "Arial", 12));
        field->autorelease();
        field->setDelegate(&delegate);
        hooked = field;
        arm = [&delegate](std::function<void()> change) { delegate.hook = std::move(change); };
    }
    parent->addChild(hooked);
    Sprite* after = sprite("after");
    parent->addChild(after);
    _director->runWithScene(scene);
    _director->mainLoop();
    ASSERT_EQ(_log, Log{"drawn"});
    _log.clear();

    Scene* next = Scene::create();
    arm([&] {
        switch (c.change) {
        case Change::TheHookedNode:
            hooked->removeFromParent();
            break;
        case Change::ItsParent:
            parent->removeFromParent();
            break;
        case Change::ASiblingBefore:
            before->removeFromParent();
            break;
        case Change::ASiblingAfter:
            after->removeFromParent();
            break;
        case Change::TheScene:
            _director->replaceScene(next);
            break;
        }
    });
    _director->mainLoop();
    ASSERT_FALSE(_log.empty());
    EXPECT_EQ(_log.front(), "drawn") << "a node went before the frame was drawn";
    std::vector<std::string> gone(_log.begin() + 1, _log.end());
    std::sort(gone.begin(), gone.end());
    std::vector<std::string> expected;
    for (const std::string& label : c.gone) {
        expected.push_back(label + " gone");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);

    // The next frame draws the tree as the change left it.
    _log.clear();
    _director->mainLoop();
    if (c.change == Change::TheScene) {
        // The old scene goes as the new one takes over, before it is drawn.
        EXPECT_EQ(_director->getRunningScene(), next);
        std::sort(_log.begin(), _log.end());
        EXPECT_EQ(_log,
                  (Log{"after gone", "before gone", "drawn", "hooked gone", "parent gone", "scene gone"}));
    } else {
        EXPECT_EQ(_log, Log{"drawn"});
    }
}

std::vector<Case> cases() {
    std::vector<Case> table;
    for (Hook hook : {Hook::TextField, Hook::Layout}) {
        table.push_back({hook, Change::TheHookedNode, {"hooked"}});
        table.push_back({hook, Change::ItsParent, {"parent", "before", "hooked", "after"}});
        table.push_back({hook, Change::ASiblingBefore, {"before"}});
        table.push_back({hook, Change::ASiblingAfter, {"after"}});
        table.push_back({hook, Change::TheScene, {}});
    }
    return table;
}

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    static const char* const changes[] = {"TheHookedNode", "ItsParent", "ASiblingBefore", "ASiblingAfter",
                                          "TheScene"};
    return std::string(info.param.hook == Hook::TextField ? "TextField_" : "Layout_") +
           changes[static_cast<int>(info.param.change)];
}

INSTANTIATE_TEST_SUITE_P(Hooks, VisitHookChangeTest, ::testing::ValuesIn(cases()), nameOf);

} // namespace
