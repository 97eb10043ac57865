// Node classes that keep nodes of their own beside the child list (a
// clipping node's stencil, a scene's camera, a label's letters) when the
// calls they make change them: a table of the faults seen, one case each.

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "rendering/Camera.h"
#include "rendering/RenderFixture.h"
#include "rendering/TextureAtlas.h"
#include "scene/ClippingNode.h"
#include "scene/FontFixtures.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/LifeTally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using lark::ClippingNode;
using lark::Node;
using lark::Scene;
using lark::Sprite;
using lark::test::LifeTally;

// A plain node, autoreleased.
Node* plain() {
    // makeRef hands back an autoreleased node, so it survives drainPool only if something else
    // holds it by then, such as a parent, a clipping node's stencil slot or a RetainGuard.
    return lark::makeRef<Node>();
}

class OwnedNodeChangeTest;

// One named scenario; run receives the fixture so that a case can use runningScene, drainPool and
// letters.
struct Case {
    const char* name;
    std::function<void(OwnedNodeChangeTest&)> run;
};

// GoogleTest calls this to print a parameter, so failure output names the case instead of dumping
// the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// FontFixture supplies the font setup the label case needs; WithParamInterface<Case> lets one test
// body run every entry of cases().
class OwnedNodeChangeTest : public lark::test::FontFixture, public ::testing::WithParamInterface<Case> {
public:
    lark::Director* director() const { return _director; }

    // A scene the director runs, entered and drawn once.
    Scene* runningScene() {
        Scene* scene = Scene::create();
        _director->runWithScene(scene);
        // One pass of the main loop makes the director enter the scene, which the next line
        // checks.
        _director->mainLoop();
        EXPECT_TRUE(scene->isRunning());
        return scene;
    }

    // Clears the current autorelease pool, so each pending autorelease is released and an object
    // survives only if something else still holds it; the cases call this so that a later removal
    // drops the last reference.
    void drainPool() { lark::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A clipping node with a stencil that only the clipping node holds.
    static ClippingNode* clipping(Node* stencil) {
        ClippingNode* clip = ClippingNode::create();
        clip->setStencil(stencil);
        // The clipping node gets one plain child, which is why a case can reach it as
        // getChildren().at(0).
        clip->addChild(plain());
        return clip;
    }

    // A label showing "ab" in glyphs; its first letter is a sprite of it.
    lark::Label* letters() {
        lark::Label* label = lark::Label::createWithSystemFont("", "Arial", 12);
        // The label is built with a system font first and then given a TTF config; the
        // ASSERT-style check fails the case if the font fixture's file cannot be loaded.
        EXPECT_TRUE(label->setTTFConfig(lark::TTFConfig(lark::test::kDejaVuSans, 20)));
        label->setString("ab");
        EXPECT_NE(label->getLetter(0), nullptr);
        return label;
    }
};

// The stencil, and what it holds, runs exactly while its clipping node does.
void expectStencilRuns(ClippingNode* clip, const LifeTally& tally, bool running) {
    // ASSERT_NE in a void helper leaves only this helper on failure, so the checks below never
    // dereference a null stencil.
    ASSERT_NE(clip->getStencil(), nullptr);
    EXPECT_EQ(clip->isRunning(), running);
    EXPECT_EQ(clip->getStencil()->isRunning(), running);
    // Enters minus exits is 1 while running and 0 otherwise; one enter followed by one exit gives
    // 0.
    EXPECT_EQ(tally.enters - tally.exits, running ? 1 : 0)
        << tally.enters << " enters, " << tally.exits << " exits";
}

std::vector<Case> cases() {
    return {
        {"RemovingEveryChildOfTheSceneKeepsItsCamera",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             lark::Camera* camera = scene->getDefaultCamera();
             ASSERT_NE(camera, nullptr);
             // The tally starts after the scene is already running, so the camera's first entry is
             // not counted and the re-add at the end is its only enter.
             const auto tally = LifeTally::watch(camera);
             scene->removeAllChildren();
             t.drainPool();
             ASSERT_EQ(scene->getDefaultCamera(), camera);
             EXPECT_EQ(camera->getParent(), nullptr);
             EXPECT_EQ(tally->exits, 1);
             EXPECT_FALSE(camera->isRunning());
             EXPECT_TRUE(scene->getCameras().empty());
             // A projection change and a frame reach the scene without its camera.
             t.director()->setProjection(lark::Director::Projection::_2D);
             t.director()->mainLoop();
             scene->addChild(camera);
             EXPECT_TRUE(camera->isRunning());
             EXPECT_EQ(tally->enters, 1);
             EXPECT_EQ(scene->getCameras(), std::vector<lark::Camera*>{camera});
         }},
        {"AStencilLetGoFromItsOwnExit",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Node* stencil = plain();
             ClippingNode* clip = OwnedNodeChangeTest::clipping(stencil);
             // The guard keeps the clipping node alive after removeFromParent, which would
             // otherwise drop its last reference once the pool is drained.
             const lark::RetainGuard hold(clip);
             // The third argument is run on the stencil's exit: once the pool is drained the
             // clipping node is the stencil's only holder, so clearing the stencil here releases
             // it in the middle of its own exit.
             const auto tally = LifeTally::watch(stencil, {}, [clip] { clip->setStencil(nullptr); });
             scene->addChild(clip);
             t.drainPool();
             clip->removeFromParent();
             EXPECT_EQ(clip->getStencil(), nullptr);
             EXPECT_EQ(tally->enters, 1);
             EXPECT_EQ(tally->exits, 1);
         }},
        {"AChildTakesTheClippingNodeAwayFromItsEnter",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Node* stencil = plain();
             ClippingNode* clip = OwnedNodeChangeTest::clipping(stencil);
             const lark::RetainGuard hold(clip);
             const auto tally = LifeTally::watch(stencil);
             // The child's enter hook removes the clipping node from the scene while
             // scene->addChild is still entering it; the stencil must end up entered and exited
             // equally.
             LifeTally::watch(clip->getChildren().at(0), [clip] { clip->removeFromParent(); });
             scene->addChild(clip);
             EXPECT_EQ(clip->getParent(), nullptr);
             expectStencilRuns(clip, *tally, false);
         }},
        {"AStencilReplacedFromItsOwnEnter",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Node* first = plain();
             Node* second = plain();
             // Nothing else holds the second stencil until the first one's enter installs it, so
             // this guard keeps it through drainPool.
             const lark::RetainGuard holdSecond(second);
             ClippingNode* clip = OwnedNodeChangeTest::clipping(first);
             const lark::RetainGuard hold(clip);
             // The first stencil's enter swaps in the second while it is being entered; the first
             // must then be exited once, and the second must be running.
             const auto firstTally = LifeTally::watch(first, [clip, second] { clip->setStencil(second); });
             const auto secondTally = LifeTally::watch(second);
             t.drainPool();
             scene->addChild(clip);
             EXPECT_EQ(clip->getStencil(), second);
             EXPECT_EQ(firstTally->enters, 1);
             EXPECT_EQ(firstTally->exits, 1);
             expectStencilRuns(clip, *secondTally, true);
             clip->removeFromParent();
             expectStencilRuns(clip, *secondTally, false);
         }},
        {"TheStencilOfARunningClippingNodeReplaced",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Node* first = plain();
             Node* second = plain();
             // setStencil(second) drops the clipping node's hold on the first stencil; this guard
             // keeps it alive so that its state can still be read.
             const lark::RetainGuard holdFirst(first);
             ClippingNode* clip = OwnedNodeChangeTest::clipping(first);
             const auto firstTally = LifeTally::watch(first);
             const auto secondTally = LifeTally::watch(second);
             scene->addChild(clip);
             clip->setStencil(second);
             EXPECT_FALSE(first->isRunning());
             EXPECT_EQ(firstTally->enters - firstTally->exits, 0);
             expectStencilRuns(clip, *secondTally, true);
         }},
        {"AnExitAddsASpriteToTheLabelDuringRemoveAll",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             lark::Label* label = t.letters();
             scene->addChild(label);
             // The sprite uses the label's own atlas texture, so it can join the label's batch
             // when the letter's exit adds it.
             Sprite* added = Sprite::createWithTexture(label->getTextureAtlas()->getTexture());
             const lark::RetainGuard hold(added);
             // The first letter's exit hook adds the sprite during removeAllChildren; afterwards
             // the sprite must be the label's only descendant, batched by the label, with exactly
             // one quad in the atlas.
             LifeTally::watch(label->getLetter(0), {}, [label, added] { label->addChild(added); });
             label->removeAllChildren();
             EXPECT_EQ(added->getParent(), label);
             EXPECT_EQ(added->getBatchNode(), label);
             EXPECT_EQ(label->getDescendants(), std::vector<Sprite*>{added});
             EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 1);
         }},
        {"AnExitLetsGoOfTheLabelDuringRemoveAll",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             lark::Label* label = t.letters();
             scene->addChild(label);
             // After the drain the scene is the label's only holder, so the letter's exit hook can
             // release the label in the middle of its own removeAllChildren.
             t.drainPool();
             const auto tally =
                 LifeTally::watch(label->getLetter(0), {}, [label] { label->removeFromParent(); });
             // The scene holds the label alone.
             label->removeAllChildren();
             EXPECT_EQ(tally->exits, 1);
             // Once the label has left, the scene's only child is its default camera.
             EXPECT_TRUE(scene->getChildren().size() == 1 &&
                         scene->getChildren().at(0) == scene->getDefaultCamera());
         }},
    };
}

// Each case gets a fresh fixture instance, so state such as the running scene does not carry over
// between cases.
TEST_P(OwnedNodeChangeTest, KeepsTheTreeSound) {
    GetParam().run(*this);
}

// GoogleTest builds the test name from each case's name, so those names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, OwnedNodeChangeTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
