/*
 * Tests ClippingAncestors::contain, which asks each ancestor above a node whether it clips at a
 * world point and reports every clip it meets to an optional listener. The fixture builds a chain:
 * root, outer clip, a plain offset node, inner clip, then leaf. The cases check the answer and the
 * order in which clips are met. They also check that a clip switched off, a stencilled
 * ClippingNode, the queried node itself and a null node all count for nothing.
 */
#include "scene/ClippingAncestors.h"

#include "scene/ClippingNode.h"
#include "scene/Node.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::ClippingAncestors;
using lark::Node;
using lark::Size;
using lark::Vec2;
using Met = std::vector<std::string>;

// A plain node that clips its children to its own rectangle while on.
class Clip : public Node {
public:
    static Clip* make(Node* parent, const std::string& name, float x, float width) {
        auto* clip = new Clip();
        clip->autorelease();
        clip->setName(name);
        clip->setPosition(Vec2(x, 0));
        clip->setContentSize(Size(width, 100));
        parent->addChild(clip);
        return clip;
    }
    // Returning false means "not clipping now"; on true, inside tells whether the point lies in
    // the rectangle, edges included, so (100, 100) is inside both clips.
    bool clipsChildrenAt(const Vec2& worldPoint, bool& inside) const override {
        if (!on) {
            return false;
        }
        // Works in local space, so between's 50 offset puts inner at world x 50..150.
        const Vec2 local = convertToNodeSpace(worldPoint);
        inside =
            local.x >= 0 && local.y >= 0 && local.x <= _contentSize.width && local.y <= _contentSize.height;
        return true;
    }
    bool on = true;
};

Node* plainChild(Node* parent, const std::string& name) {
    auto* node = new Node();
    node->autorelease();
    node->setName(name);
    parent->addChild(node);
    return node;
}

class ClippingAncestorsTest : public ::testing::Test {
public:
    void SetUp() override {
        root = new Node();
        // Outer clips x 0..100; a plain node moves the inner clip to x 50..150.
        outer = Clip::make(root, "outer", 0, 100);
        Node* between = plainChild(outer, "between");
        between->setPosition(Vec2(50, 0));
        inner = Clip::make(between, "inner", 0, 100);
        leaf = plainChild(inner, "leaf");
    }
    // Releasing root frees the whole tree; every other node is autoreleased and held by its
    // parent.
    void TearDown() override { root->release(); }

    // The walk's answer, with every clip it met as "name in" or "name out".
    bool ask(Node* node, const Vec2& point, Met* met) {
        return ClippingAncestors::contain(node, point, [met](Node* clipping, bool inside) {
            met->push_back(clipping->getName() + (inside ? " in" : " out"));
        });
    }

    lark::test::DirectorHarness harness;
    Node* root = nullptr;
    Clip* outer = nullptr;
    Clip* inner = nullptr;
    Node* leaf = nullptr;
};

TEST_F(ClippingAncestorsTest, APointPassesOnlyInsideEveryClipAbove) {
    struct Case {
        const char* name;
        Vec2 point;
        bool shown;
        Met met;
    };
    // The walk goes upward and stops at the first clip that says out: at (120, 50) inner sees
    // local x 70 (in) and outer sees 120 (out); at (30, 50) inner sees local x -20 and the walk
    // ends there.
    const Case cases[] = {
        {"inside both", {75, 50}, true, {"inner in", "outer in"}},
        {"on both edges", {100, 100}, true, {"inner in", "outer in"}},
        {"inside the inner clip only: the walk goes on past it", {120, 50}, false, {"inner in", "outer out"}},
        {"inside the outer clip only: the walk ends at the inner", {30, 50}, false, {"inner out"}},
        {"outside both", {300, 300}, false, {"inner out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Met met;
        EXPECT_EQ(ask(leaf, c.point, &met), c.shown);
        EXPECT_EQ(met, c.met);
        // Without a listener the answer must be the same.
        EXPECT_EQ(ClippingAncestors::contain(leaf, c.point), c.shown) << "without a listener";
    }
}

TEST_F(ClippingAncestorsTest, OnlyAncestorsThatClipNowCount) {
    Met met;
    // A clip bounds its children, not itself.
    EXPECT_TRUE(ask(outer, Vec2(300, 300), &met));
    EXPECT_EQ(met, Met{});
    EXPECT_FALSE(ask(inner, Vec2(120, 50), &met));
    EXPECT_EQ(met, Met{"outer out"});

    // Switched off, a clip is passed over.
    met.clear();
    outer->on = false;
    EXPECT_TRUE(ask(leaf, Vec2(120, 50), &met));
    EXPECT_EQ(met, Met{"inner in"});

    // A null node has nothing above it that could refuse the point.
    EXPECT_TRUE(ClippingAncestors::contain(nullptr, Vec2(300, 300)));
}

TEST_F(ClippingAncestorsTest, AStencilClippingNodeDoesNotAnswer) {
    // Its stencil may draw any shape: it neither refuses nor stops the walk.
    lark::ClippingNode* stencilled = lark::ClippingNode::create();
    Node* stencil = new Node();
    stencil->autorelease();
    stencil->setContentSize(Size(10, 10));
    stencilled->setStencil(stencil);
    leaf->addChild(stencilled);
    Node* inside = plainChild(stencilled, "inside");

    Met met;
    EXPECT_TRUE(ask(inside, Vec2(75, 50), &met));
    // Only inner and outer are met, so the ClippingNode between leaf and inside is passed over at
    // both points.
    EXPECT_EQ(met, (Met{"inner in", "outer in"}));
    met.clear();
    EXPECT_FALSE(ask(inside, Vec2(120, 50), &met));
    EXPECT_EQ(met, (Met{"inner in", "outer out"}));
}

} // namespace
