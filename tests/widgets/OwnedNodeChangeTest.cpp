// Widgets that keep nodes of their own beside the child list (a nine-slice
// sprite's pieces, a layout's clipping stencil) when the calls they make
// change them: a table of the faults seen, one case each.

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "rendering/RenderFixture.h"
#include "scene/DrawNode.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteTextures.h"
#include "widgets/Layout.h"
#include "widgets/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::Rect;
using lark::Scene;
using lark::ui::Scale9Sprite;

// How often a node entered and exited; it outlives the node.
struct Tally {
    int enters = 0;
    int exits = 0;
};

// Counts the node's enters and exits; `onEnter` and `onExit` then run, as
// the node's own callbacks.
std::shared_ptr<Tally> watch(Node* node, std::function<void()> onEnter = {},
                             std::function<void()> onExit = {}) {
    auto tally = std::make_shared<Tally>();
    node->setOnEnterCallback([tally, onEnter] {
        ++tally->enters;
        if (onEnter) {
            onEnter();
        }
    });
    node->setOnExitCallback([tally, onExit] {
        ++tally->exits;
        if (onExit) {
            onExit();
        }
    });
    return tally;
}

// Holds a node while a case uses it.
struct Hold {
    explicit Hold(Node* node) : node(node) { node->retain(); }
    ~Hold() { node->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Node* node;
};

// A layout that shows its clipping stencil.
class StencilLayout : public lark::ui::Layout {
public:
    static StencilLayout* create() { return lark::makeRef<StencilLayout>(); }
    lark::DrawNode* stencil() const { return _clippingStencil; }
};

class OwnedNodeChangeTest;

struct Case {
    const char* name;
    std::function<void(OwnedNodeChangeTest&)> run;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class OwnedNodeChangeTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<Case> {
public:
    // A scene the director runs, entered and drawn once.
    Scene* runningScene() {
        Scene* scene = Scene::create();
        _director->runWithScene(scene);
        _director->mainLoop();
        EXPECT_TRUE(scene->isRunning());
        return scene;
    }

    void drainPool() { lark::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A nine-slice sprite of a 12 x 12 picture, cut in thirds.
    Scale9Sprite* nineSlice() {
        Scale9Sprite* node = Scale9Sprite::create();
        lark::Texture2D* texture = lark::test::solidTextureOf(12, 12, 255, 255, 255, 255);
        EXPECT_TRUE(node->initWithSprite(lark::Sprite::createWithTexture(texture), Rect::ZERO, Rect::ZERO));
        return node;
    }
};

std::vector<Case> cases() {
    return {
        {"ALayoutTakenAwayFromItsOwnEnterTakesItsStencil",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             StencilLayout* layout = StencilLayout::create();
             const Hold hold(layout);
             layout->setClippingEnabled(true);
             ASSERT_NE(layout->stencil(), nullptr);
             const auto stencil = watch(layout->stencil());
             layout->setOnEnterCallback([layout] { layout->removeFromParent(); });
             scene->addChild(layout);
             EXPECT_EQ(layout->getParent(), nullptr);
             EXPECT_FALSE(layout->isRunning());
             EXPECT_FALSE(layout->stencil()->isRunning());
             EXPECT_EQ(stencil->enters, stencil->exits);
             // Back in the running scene, the stencil runs with it.
             layout->setOnEnterCallback({});
             scene->addChild(layout);
             EXPECT_TRUE(layout->stencil()->isRunning());
             EXPECT_EQ(stencil->enters - stencil->exits, 1);
         }},
    };
}

TEST_P(OwnedNodeChangeTest, KeepsTheTreeSound) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnedNodeChangeTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
