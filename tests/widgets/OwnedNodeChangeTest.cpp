// Widgets that keep nodes of their own beside the child list (a nine-slice
// sprite's pieces, a layout's clipping stencil) when the calls they make
// change them: a table of the faults seen, one case each.

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "rendering/RenderFixture.h"
#include "scene/DrawNode.h"
#include "scene/LayerGradient.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteTextures.h"
#include "support/LifeTally.h"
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
using lark::test::LifeTally;
using lark::ui::Scale9Sprite;

// A layout that shows its clipping stencil.
class StencilLayout : public lark::ui::Layout {
public:
    // Makes a StencilLayout so the cases can reach the protected _clippingStencil, which plain
    // Layout keeps to itself.
    static StencilLayout* create() { return lark::makeRef<StencilLayout>(); }
    lark::DrawNode* stencil() const { return _clippingStencil; }
};

// Every piece names the nine-slice sprite, is listed there once, and runs
// exactly when the sprite does.
void expectPiecesSound(Scale9Sprite* node, bool running) {
    EXPECT_EQ(node->isRunning(), running);
    const lark::Vector<Node*>& listed = node->getProtectedChildren();
    size_t pieces = 0;
    // Every index up to PIECES is asked for; a missing piece is skipped here but still fails the
    // count of nine below.
    for (int i = 0; i < Scale9Sprite::PIECES; ++i) {
        Node* piece = node->getPiece(static_cast<Scale9Sprite::Piece>(i));
        if (!piece) {
            continue;
        }
        ++pieces;
        EXPECT_EQ(piece->getParent(), node) << "piece " << i;
        // A count of exactly one catches a piece that was added to the protected children twice,
        // as well as one that was dropped from them.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), piece), 1) << "piece " << i;
        EXPECT_EQ(piece->isRunning(), running) << "piece " << i;
    }
    EXPECT_EQ(pieces, 9u);
    // Equal sizes mean the protected children hold the nine pieces and nothing else, so no piece
    // from an earlier slicing is left behind.
    EXPECT_EQ(listed.size(), pieces);
}

// Declared ahead because Case's callable takes the fixture by reference before the fixture class
// is defined.
class OwnedNodeChangeTest;

struct Case {
    const char* name;
    std::function<void(OwnedNodeChangeTest&)> run;
};

// Gives gtest the case name when it prints a parameter, so a failure shows the case and not the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class OwnedNodeChangeTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<Case> {
public:
    // A scene the director runs, entered and drawn once.
    Scene* runningScene() {
        // One mainLoop pass enters the scene, so any node added to it afterwards is entered
        // straight away.
        Scene* scene = Scene::create();
        _director->runWithScene(scene);
        _director->mainLoop();
        EXPECT_TRUE(scene->isRunning());
        return scene;
    }

    // Clearing the current pool drops its autorelease references, so a node added to the scene is
    // then held by its parent and any guard alone.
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
        {"APieceSlicesAgainFromItsExitWhileTheNodeLeaves",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Scale9Sprite* node = t.nineSlice();
             // The guard keeps the node alive after the scene lets go of it, so its pieces can
             // still be checked once it has left.
             const lark::RetainGuard hold(node);
             scene->addChild(node);
             t.drainPool();
             // The third callable runs on the centre's exit: the node slices itself again while
             // its own exit is still walking its pieces.
             const auto centre = LifeTally::watch(node->getPiece(Scale9Sprite::CENTRE), {},
                                                  [node] { node->setCapInsets(Rect(2, 2, 8, 8)); });
             scene->removeChild(node, true);
             // Exactly one exit: the centre that is watched is the old one, and it is not exited a
             // second time.
             EXPECT_EQ(centre->exits, 1);
             EXPECT_EQ(node->getCapInsets().origin.x, 2);
             expectPiecesSound(node, false);
         }},
        {"APieceSlicesAgainFromItsExitWhileTheNodeSlices",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Scale9Sprite* node = t.nineSlice();
             // No guard here, because the node stays in the running scene.
             scene->addChild(node);
             t.drainPool();
             const auto centre = LifeTally::watch(node->getPiece(Scale9Sprite::CENTRE), {},
                                                  [node] { node->setCapInsets(Rect(2, 2, 8, 8)); });
             // Slicing again exits the old centre, whose callback slices with x = 2; the outer
             // call then finishes, so x = 3 is what stays.
             node->setCapInsets(Rect(3, 3, 6, 6));
             // Watching starts after the node is already running, so no enter is counted.
             EXPECT_EQ(centre->enters, 0);
             EXPECT_EQ(centre->exits, 1);
             EXPECT_EQ(node->getCapInsets().origin.x, 3);
             expectPiecesSound(node, true);
         }},
        {"APieceLetsGoOfTheNodeFromItsExitWhileTheNodeSlices",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Scale9Sprite* node = t.nineSlice();
             scene->addChild(node);
             t.drainPool();
             // The scene holds the node alone.
             const auto centre = LifeTally::watch(node->getPiece(Scale9Sprite::CENTRE), {},
                                                  [node] { node->removeFromParent(); });
             // Removing the node from the scene drops its last reference while setCapInsets is
             // still running on it; after that point the case only reads the scene.
             node->setCapInsets(Rect(3, 3, 6, 6));
             EXPECT_EQ(centre->exits, 1);
             EXPECT_EQ(scene->getChildren().size(), 1u) << "the camera alone";
         }},
        {"APieceTakesTheNodeAwayFromItsEnter",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             Scale9Sprite* node = t.nineSlice();
             const lark::RetainGuard hold(node);
             const auto centre =
                 LifeTally::watch(node->getPiece(Scale9Sprite::CENTRE), [node] { node->removeFromParent(); });
             // Entering the scene enters the centre, whose callback takes the node out again
             // before addChild returns.
             scene->addChild(node);
             EXPECT_EQ(node->getParent(), nullptr);
             EXPECT_EQ(centre->enters, 1);
             // The single exit comes from the node leaving inside its own enter, so the centre is
             // not left running.
             EXPECT_EQ(centre->exits, 1);
             expectPiecesSound(node, false);
         }},
        {"ALayoutTakenAwayFromItsOwnEnterTakesItsStencil",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             StencilLayout* layout = StencilLayout::create();
             const lark::RetainGuard hold(layout);
             // Clipping has to be on before the stencil node exists, which the next line asserts.
             layout->setClippingEnabled(true);
             ASSERT_NE(layout->stencil(), nullptr);
             const auto stencil = LifeTally::watch(layout->stencil());
             layout->setOnEnterCallback([layout] { layout->removeFromParent(); });
             scene->addChild(layout);
             EXPECT_EQ(layout->getParent(), nullptr);
             EXPECT_FALSE(layout->isRunning());
             EXPECT_FALSE(layout->stencil()->isRunning());
             // Equal counts mean every enter of the stencil was matched by an exit, so it is not
             // left running after the layout left.
             EXPECT_EQ(stencil->enters, stencil->exits);
             // Back in the running scene, the stencil runs with it.
             layout->setOnEnterCallback({});
             scene->addChild(layout);
             EXPECT_TRUE(layout->stencil()->isRunning());
             // One more enter than exits: the stencil is entered once, with nothing stale counted
             // from the first attempt.
             EXPECT_EQ(stencil->enters - stencil->exits, 1);
         }},
        {"TheLayoutsBackgroundTakenAwayFromOutside",
         [](OwnedNodeChangeTest& t) {
             Scene* scene = t.runningScene();
             lark::ui::Layout* layout = lark::ui::Layout::create();
             const lark::RetainGuard hold(layout);
             layout->setBackgroundColorType(lark::ui::Layout::SOLID);
             // A solid colour and a nine-slice background image give the layout two protected
             // children, as the assertion below checks.
             layout->setBackgroundImageScale9Enabled(true);
             scene->addChild(layout);
             ASSERT_EQ(layout->getProtectedChildren().size(), 2u);
             // The background nodes are taken away behind the layout's back; draining the pool
             // then frees any of them that nothing else holds.
             layout->removeAllProtectedChildren();
             t.drainPool();
             // What the layout does to its background reaches no node that is gone.
             layout->setContentSize(lark::Size(20, 20));
             layout->setBackgroundColor(lark::Color3B::RED);
             layout->setBackgroundImageCapInsets(Rect(1, 1, 1, 1));
             // Switching to a gradient makes a new node, which is added to the layout as its only
             // protected child.
             layout->setBackgroundColorType(lark::ui::Layout::GRADIENT);
             ASSERT_EQ(layout->getProtectedChildren().size(), 1u);
             Node* gradient = layout->getProtectedChildren().at(0);
             EXPECT_NE(dynamic_cast<lark::LayerGradient*>(gradient), nullptr);
             EXPECT_EQ(gradient->getParent(), layout);
             EXPECT_TRUE(gradient->isRunning());
             // A width of 20 shows that the content size set earlier reaches the gradient, even
             // though the gradient was made after it.
             EXPECT_EQ(gradient->getContentSize().width, 20);
         }},
    };
}

TEST_P(OwnedNodeChangeTest, KeepsTheTreeSound) {
    // Each instance runs its case's callable against its own fixture, with a fresh director state.
    GetParam().run(*this);
}

// Case names become the test names, so each must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, OwnedNodeChangeTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
