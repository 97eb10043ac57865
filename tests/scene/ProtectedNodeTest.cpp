/*
 * Tests for ProtectedNode, a node that keeps a second list of protected children beside its
 * ordinary one. Recorder wraps Node or ProtectedNode so that draws and life-cycle calls append
 * "label event" strings to a shared log, and each test compares that log with an expected
 * sequence. The tests cover draw order by z across both lists, reordering, camera masks and
 * visibility, life-cycle order, how protected children are hidden from the ordinary child calls,
 * colour and opacity cascades, removals made from inside callbacks, and the release of protected
 * children when the node is destroyed.
 */
#include "scene/ProtectedNode.h"
#include "core/Director.h"
#include "rendering/Camera.h"
#include "scene/ColourStep.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Node;
using lark::ProtectedNode;
using lark::test::ColourStep;
using lark::test::DirectorHarness;

using Log = std::vector<std::string>;

// Records its draw and life cycle into a shared log under a label.
template <class Base> class Recorder : public Base {
public:
    // The log is shared and not owned, so it must outlive every Recorder that writes to it.
    Recorder(Log* log, std::string label) : _log(log), _label(std::move(label)) {}
    // Overrides drawing to record the call only, so a visit produces a log of draw order and
    // renders nothing.
    void draw(lark::Renderer*, const lark::Mat4&, uint32_t) override { record("draw"); }
    void onEnter() override {
        // Recording before calling the base makes a parent's entry appear ahead of its children's,
        // as in "n enter", "c enter", "p enter".
        record("enter");
        Base::onEnter();
    }
    void onEnterTransitionFinished() override {
        record("entered");
        Base::onEnterTransitionFinished();
    }
    void onExitTransitionStarted() override {
        record("exiting");
        Base::onExitTransitionStarted();
    }
    void onExit() override {
        record("exit");
        Base::onExit();
    }
    void cleanup() override {
        record("cleanup");
        Base::cleanup();
    }

private:
    void record(const char* what) { _log->push_back(_label + " " + what); }
    Log* _log;
    std::string _label;
};

using Probe = Recorder<Node>;
using ProtectedProbe = Recorder<ProtectedNode>;

class ProtectedNodeTest : public ::testing::Test {
protected:
    // new leaves one reference, which belongs to the test; TearDown releases it, so tests detach
    // children before returning to avoid leaving nodes parented across that release.
    template <class T> T* make(const std::string& label) {
        T* node = new T(&log, label);
        owned.push_back(node);
        return node;
    }
    Log drawOrder(Node* root) {
        // The log is cleared first, so the result holds only the draws of this one visit.
        log.clear();
        root->visit();
        return log;
    }
    void TearDown() override {
        for (Node* node : owned) {
            node->release();
        }
    }

    Log log;
    DirectorHarness harness;
    std::vector<Node*> owned;
};

// Ordinary children below zero, protected below zero, the node, protected at
// zero or above, ordinary at zero or above; each list in its child order.
TEST_F(ProtectedNodeTest, VisitInterleavesTheTwoLists) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> ordinary;
        std::vector<std::pair<const char*, int>> inner;
        Log drawn;
    };
    // Tracing the mixed case: ordinary children sort to o-3, o-1 | o0, o2 and protected ones to
    // p-5, p-2 | p1, p1b, where equal z keeps arrival order; the negatives of each list come
    // first, ordinary before protected, then the node, then the protected and the ordinary
    // non-negatives.
    const Case cases[] = {
        {"both at zero: inner parts under the user's children",
         {{"o0", 0}},
         {{"p0", 0}},
         {"n draw", "p0 draw", "o0 draw"}},
        {"both negative: inner parts over the user's children",
         {{"o-1", -1}},
         {{"p-1", -1}},
         {"o-1 draw", "p-1 draw", "n draw"}},
        {"mixed and sorted by z, then arrival",
         {{"o2", 2}, {"o-3", -3}, {"o0", 0}, {"o-1", -1}},
         {{"p1", 1}, {"p-2", -2}, {"p1b", 1}, {"p-5", -5}},
         {"o-3 draw", "o-1 draw", "p-5 draw", "p-2 draw", "n draw", "p1 draw", "p1b draw", "o0 draw",
          "o2 draw"}},
        {"only protected children", {}, {{"p0", 0}, {"p-1", -1}}, {"p-1 draw", "n draw", "p0 draw"}},
        {"no children", {}, {}, {"n draw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new node; make keeps them all until TearDown.
        auto* node = make<ProtectedProbe>("n");
        for (auto& [label, z] : c.ordinary) {
            node->addChild(make<Probe>(label), z);
        }
        for (auto& [label, z] : c.inner) {
            node->addProtectedChild(make<Probe>(label), z);
        }
        EXPECT_EQ(drawOrder(node), c.drawn);
        // Both lists are emptied so the node and its children are unparented before TearDown
        // releases them.
        node->removeAllChildren();
        node->removeAllProtectedChildren();
    }
}

TEST_F(ProtectedNodeTest, ReorderMovesAProtectedChildBehindItsEquals) {
    auto* node = make<ProtectedProbe>("n");
    Probe* a = make<Probe>("a");
    Probe* b = make<Probe>("b");
    node->addProtectedChild(a, 1);
    node->addProtectedChild(b, 1);
    EXPECT_EQ(drawOrder(node), (Log{"n draw", "a draw", "b draw"}));
    // Reordering to the same z still moves a behind b: among equals, a reordered child counts as
    // the latest arrival. Moving b to -1 then puts it under the node.
    node->reorderProtectedChild(a, 1);
    EXPECT_EQ(drawOrder(node), (Log{"n draw", "b draw", "a draw"}));
    node->reorderProtectedChild(b, -1);
    EXPECT_EQ(drawOrder(node), (Log{"b draw", "n draw", "a draw"}));
    node->removeAllProtectedChildren();
}

// A plain node hidden from the camera still lets its children decide; a
// protected node hidden from it draws nothing of its subtree.
TEST_F(ProtectedNodeTest, CameraMaskHidesTheWholeSubtree) {
    lark::Camera* camera = lark::Camera::create();
    // The camera has flag 2 and both children have mask 2, so whether anything draws depends on
    // the node's own mask.
    camera->setCameraFlag(2);
    auto* node = make<ProtectedProbe>("n");
    Probe* child = make<Probe>("c");
    Probe* inner = make<Probe>("p");
    node->addChild(child);
    node->addProtectedChild(inner);
    child->setCameraMask(2);
    inner->setCameraMask(2);

    lark::Camera::setVisitingCamera(camera);
    EXPECT_EQ(drawOrder(node), Log{});
    // Mask 3 shares bit 2 with the camera's flag, so the node and both children draw.
    node->setCameraMask(3);
    EXPECT_EQ(drawOrder(node), (Log{"n draw", "p draw", "c draw"}));
    node->setCameraMask(1);
    node->setVisible(false);
    // With no visiting camera the masks no longer decide anything: mask 1 is ignored, and only
    // visibility hides the subtree.
    lark::Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(drawOrder(node), Log{});
    node->setVisible(true);
    EXPECT_EQ(drawOrder(node), (Log{"n draw", "p draw", "c draw"}));
    node->removeAllChildren();
    node->removeAllProtectedChildren();
}

TEST_F(ProtectedNodeTest, LifeCycleReachesProtectedChildrenAfterOrdinaryOnes) {
    auto* node = make<ProtectedProbe>("n");
    node->addProtectedChild(make<Probe>("p"));
    node->addChild(make<Probe>("c"));

    log.clear();
    // The node has no parent, so its life-cycle calls are made directly.
    node->onEnter();
    node->onEnterTransitionFinished();
    EXPECT_EQ(log, (Log{"n enter", "c enter", "p enter", "n entered", "c entered", "p entered"}));
    // A protected child added without a tag is found under tag -1.
    EXPECT_TRUE(node->getProtectedChildByTag(-1)->isRunning());

    // Added to a running, entered node: entered at once.
    Probe* late = make<Probe>("late");
    log.clear();
    // z 0 and tag 9; because the node is running and already entered, the child receives both
    // calls at once.
    node->addProtectedChild(late, 0, 9);
    EXPECT_EQ(log, (Log{"late enter", "late entered"}));
    EXPECT_EQ(late->getParent(), node);
    EXPECT_EQ(node->getProtectedChildByTag(9), late);

    // Removed with cleanup: exit calls, then cleanup; the parent is cleared.
    log.clear();
    // The extra reference keeps late alive through the removal, so its parent and lookup can still
    // be checked.
    late->retain();
    node->removeProtectedChildByTag(9, true);
    EXPECT_EQ(log, (Log{"late exiting", "late exit", "late cleanup"}));
    EXPECT_EQ(late->getParent(), nullptr);
    EXPECT_EQ(node->getProtectedChildByTag(9), nullptr);
    late->release();

    // Removing what is not there, or nothing, does nothing; nothing is not added.
    log.clear();
    // Removing a non-child, null or an unknown tag, and adding or reordering null through every
    // overload, must log nothing and leave the single protected child p.
    node->removeProtectedChild(late, true);
    node->removeProtectedChild(nullptr, true);
    node->removeProtectedChildByTag(12345, true);
    node->addProtectedChild(nullptr);
    node->addProtectedChild(nullptr, 1);
    node->addProtectedChild(nullptr, 1, 2);
    node->reorderProtectedChild(nullptr, 3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(node->getProtectedChildren().size(), 1u);

    log.clear();
    node->onExitTransitionStarted();
    node->onExit();
    node->cleanup();
    // Each phase reaches the node, then its ordinary child, then its protected child, and every
    // exit call finishes before any cleanup.
    EXPECT_EQ(log, (Log{"n exiting", "c exiting", "p exiting", "n exit", "c exit", "p exit", "n cleanup",
                        "c cleanup", "p cleanup"}));
    node->removeAllChildren();
    node->removeAllProtectedChildren();
}

// Removing all protected children of a running node, where the first one's
// exit removes a later one (which the node alone owns): the removal carries
// on over the children that are left, and each child exits once.
TEST_F(ProtectedNodeTest, RemovingAllSurvivesAnExitThatRemovesAnotherChild) {
    struct Case {
        const char* name;
        size_t victim;
        Log expected;
    };
    const Case cases[] = {
        {"the last child",
         2,
         {"a exiting", "a exit", "c exiting", "c exit", "c cleanup", "a cleanup", "b exiting", "b exit",
          "b cleanup"}},
        {"the next child",
         1,
         {"a exiting", "a exit", "b exiting", "b exit", "b cleanup", "a cleanup", "c exiting", "c exit",
          "c cleanup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = make<ProtectedProbe>("n");
        std::vector<Probe*> children;
        // These children are released right after being added, so the node is their only owner and
        // removing one with cleanup destroys it; that is why make is not used here.
        for (const char* label : {"a", "b", "c"}) {
            auto* child = new Probe(&log, label);
            node->addProtectedChild(child);
            child->release(); // the node's reference only
            children.push_back(child);
        }
        node->onEnter();
        node->onEnterTransitionFinished();
        Probe* victim = children[c.victim];
        // Tracing "the last child": a's exit removes c, so c exits and is cleaned up before a's
        // own cleanup, then b follows, and c is not visited again.
        children[0]->setOnExitCallback([node, victim] { node->removeProtectedChild(victim, true); });

        log.clear();
        node->removeAllProtectedChildren();
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(node->getProtectedChildren().empty());
        // The node exits so it is not left running when TearDown releases it.
        node->onExitTransitionStarted();
        node->onExit();
    }
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAreHiddenFromTheUsersOperations) {
    auto* node = make<ProtectedProbe>("n");
    Probe* inner = make<Probe>("p");
    inner->setName("inner");
    // Both lists use tag 4: getChildByTag must return the ordinary child, and neither the name
    // lookup nor getChildrenCount sees the protected one.
    node->addProtectedChild(inner, 0, 4);
    Probe* child = make<Probe>("c");
    node->addChild(child, 0, 4);

    EXPECT_EQ(node->getChildByTag(4), child);
    EXPECT_EQ(node->getChildByName("inner"), nullptr);
    EXPECT_EQ(node->getChildrenCount(), 1u);
    // removeAllChildren leaves the protected child in place; only the protected removal detaches
    // it.
    node->removeAllChildren();
    EXPECT_EQ(node->getProtectedChildByTag(4), inner);
    EXPECT_EQ(inner->getParent(), node);
    node->removeAllProtectedChildrenWithCleanup(false);
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_TRUE(node->getProtectedChildren().empty());
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysFollowTheDisplayedColourAndOpacity) {
    auto* node = make<ProtectedProbe>("n");
    Probe* inner = make<Probe>("p");
    Probe* child = make<Probe>("c");
    node->addProtectedChild(inner);
    node->addChild(child);

    node->setCascadeOpacityEnabled(true);
    node->setOpacity(128);
    EXPECT_EQ(inner->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);

    // Turning the cascade off resets both children to 255, but a later setOpacity reaches only the
    // protected child, and setColor likewise changes only the protected one.
    node->setCascadeOpacityEnabled(false);
    EXPECT_EQ(inner->getDisplayedOpacity(), 255);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    node->setOpacity(100);
    EXPECT_EQ(inner->getDisplayedOpacity(), 100);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    node->setColor(lark::Color3B(255, 128, 0));
    EXPECT_EQ(inner->getDisplayedColor(), lark::Color3B(255, 128, 0));
    EXPECT_EQ(child->getDisplayedColor(), lark::Color3B::WHITE);

    // A protected child added to a cascading node takes its values at once.
    node->setCascadeColorEnabled(true);
    Probe* late = make<Probe>("late");
    // With colour cascade on, the late child takes the node's colour as soon as it is added;
    // turning the cascade off returns it to white.
    node->addProtectedChild(late);
    EXPECT_EQ(late->getDisplayedColor(), lark::Color3B(255, 128, 0));
    node->setCascadeColorEnabled(false);
    EXPECT_EQ(late->getDisplayedColor(), lark::Color3B::WHITE);
    node->removeAllChildren();
    node->removeAllProtectedChildren();
}

// Both lists are walked as they were when the walk began, each child held:
// a colour step that removes a child of either list, or the node itself,
// leaves the rest of the walk sound and passes over what left.
TEST(ProtectedNodeCascade, ColourStepsMayChangeEitherList) {
    // Raw pointers into the tree built below; the root owns the node and the node owns the four
    // steps, so these pointers hold no references.
    struct Parts {
        Node* root;
        ProtectedNode* node;
        ColourStep* a; // a child
        ColourStep* b; // a child
        ColourStep* x; // a protected child
        ColourStep* y; // a protected child
    };
    struct Case {
        const char* name;
        std::function<void(Parts&)> arrange;
        std::function<void(Parts&)> act;
        Log expected;
    };
    // Both actions set off a walk over both lists: fade through a new opacity, and stopCascade
    // through turning the cascade off.
    const auto fade = [](Parts& p) { p.node->setOpacity(100); };
    const auto stopCascade = [](Parts& p) { p.node->setCascadeOpacityEnabled(false); };
    // In the first case y is logged gone and never gets a step; in the second, x still records its
    // step and its gone entry comes after y's step.
    const Case cases[] = {
        {"a child removes a protected child still to come",
         [](Parts& p) { p.a->onColour = [&p](ColourStep*) { p.node->removeProtectedChild(p.y); }; },
         fade,
         {"a 100", "y gone", "b 100", "x 100"}},
        {"a protected child removes itself",
         [](Parts& p) { p.x->onColour = [&p](ColourStep*) { p.node->removeProtectedChild(p.x); }; },
         fade,
         {"a 100", "b 100", "x 100", "y 100", "x gone"}},
        {"a child removes a later sibling",
         [](Parts& p) { p.a->onColour = [&p](ColourStep*) { p.node->removeChild(p.b); }; },
         fade,
         {"a 100", "b gone", "x 100", "y 100"}},
        {"a child takes the node away",
         [](Parts& p) { p.a->onColour = [&p](ColourStep*) { p.node->removeFromParent(); }; },
         fade,
         {"a 100", "b 100", "x 100", "y 100", "x gone", "y gone", "a gone", "b gone"}},
        {"turning the cascade off: a protected child removes the node",
         [](Parts& p) {
             p.node->setOpacity(100);
             p.x->onColour = [&p](ColourStep*) { p.node->removeFromParent(); };
         },
         stopCascade,
         {"a 255", "b 255", "x 255", "y 255", "x gone", "y gone", "a gone", "b gone"}},
        {"turning the cascade off: a child removes a protected child",
         [](Parts& p) {
             p.node->setOpacity(100);
             p.b->onColour = [&p](ColourStep*) { p.node->removeProtectedChild(p.x); };
         },
         stopCascade,
         {"a 255", "b 255", "x gone", "y 255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        DirectorHarness harness;
        Parts p{};
        p.root = new Node();
        p.node = new ProtectedNode();
        p.root->addChild(p.node);
        // After this release the root is the node's only owner, and each step is owned only by the
        // node, so removing any of them can end its life inside the walk.
        p.node->release();
        p.node->setCascadeOpacityEnabled(true);
        for (auto [slot, label] : {std::pair{&p.a, "a"}, std::pair{&p.b, "b"}}) {
            *slot = new ColourStep(&log, label);
            p.node->addChild(*slot);
            (*slot)->release();
        }
        for (auto [slot, label] : {std::pair{&p.x, "x"}, std::pair{&p.y, "y"}}) {
            *slot = new ColourStep(&log, label);
            p.node->addProtectedChild(*slot);
            (*slot)->release();
        }
        // arrange runs before the log is cleared, so setup steps such as the setOpacity inside
        // arrange do not appear in the expected log.
        c.arrange(p);
        log.clear();
        c.act(p);
        EXPECT_EQ(log, c.expected);
        log.clear();
        // Releasing the root tears down whatever is left; the log is declared earlier in the loop
        // body, so it still exists while any teardown entries are written.
        p.root->release();
    }
}

TEST_F(ProtectedNodeTest, DestroyingTheNodeReleasesItsProtectedChildren) {
    auto* node = new ProtectedNode();
    auto* inner = new Node();
    node->addProtectedChild(inner);
    // One reference comes from new and one from the node; destroying the node must unparent inner
    // and drop the count back to 1, leaving the final release to free it.
    EXPECT_EQ(inner->getReferenceCount(), 2u);
    node->release();
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_EQ(inner->getReferenceCount(), 1u);
    inner->release();
}

} // namespace
