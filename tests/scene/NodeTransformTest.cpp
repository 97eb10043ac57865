/*
 * Checks the scene node's transform math, coordinate conversions, change-driven visit, colour and
 * opacity cascade, and its use of the director's model-view stack. Fixture tests build nodes
 * through make(), which records each one so TearDown can detach and release them; other tests
 * allocate with new and release by hand. The two cascade tests drive both channels through the
 * same kCascadeChannels table, so one list of steps and numbers checks opacity and colour alike.
 * The last test uses the harness's director, whose model-view stack it pushes, loads and pops
 * around a visit.
 */
#include "core/Director.h"
#include "scene/Node.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Mat4;
using lark::MatrixStackKind;
using lark::Node;
using lark::Size;
using lark::Vec2;
using lark::test::DirectorHarness;

// Counts the reads of its local transform, which the visit makes only when
// the node or an ancestor changed.
class Counted : public Node {
public:
    // The override is const, so the counter it bumps must be mutable; it still returns the base
    // result, so counting changes no matrix.
    const Mat4& getNodeToParentTransform() const override {
        ++reads;
        return Node::getNodeToParentTransform();
    }
    // Reset to zero by the test's visit lambda before each visit, so a count covers one visit
    // only.
    mutable int reads = 0;
};

// Absolute tolerance of 1e-4 per component; the label says which stage of the round trip failed.
void expectNear(const Vec2& actual, const Vec2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

// Tolerance is relative for large elements and absolute for small ones: scale is at least 1, so an
// element near 2000 may differ by 0.008 while one near 0.5 may differ by only 4e-6. A fatal
// assertion in a void helper returns from the helper only, so the caller's loop continues.
void expectMatricesAgree(const Mat4& a, const Mat4& b, const std::string& what) {
    for (int i = 0; i < 16; ++i) {
        const float scale = std::max({1.0f, std::fabs(a.m[i]), std::fabs(b.m[i])});
        ASSERT_NEAR(a.m[i], b.m[i], 4e-6f * scale) << what << ", element " << i;
    }
}

class NodeTransformTest : public ::testing::Test {
protected:
    // Each node made here lives until TearDown; tests must not release it themselves.
    Node* make() {
        auto* node = new Node();
        owned.push_back(node);
        return node;
    }
    // Nodes are handled newest first; each one drops its children before its own reference is
    // released.
    void TearDown() override {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
            (*it)->removeAllChildren();
            (*it)->release();
        }
    }
    // Built for every test; only the model-view stack test asks it for the director.
    DirectorHarness harness;
    std::vector<Node*> owned;
};

// Where points of the node land in its parent's space.
TEST_F(NodeTransformTest, NodeToParentPlacesTheContent) {
    struct Case {
        const char* name;
        std::function<void(Node*)> setUp;
        // Each pair maps a point in the node's content space to where it must land in the parent's
        // space.
        std::vector<std::pair<Vec2, Vec2>> points; // node space -> parent space
    };
    // Used as the additional transform of the last case; the expected (16, 8) there follows from
    // it moving a point by (3, 4) in node space: (0, 0) goes to (3, 4), is scaled by 2 to (6, 8),
    // then moved by the position to (16, 8).
    const Mat4 shift(1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
    const Case cases[] = {
        {"the anchor lands on the position",
         [](Node* n) {
             // With anchor (0.5, 0.5) on a 100 by 50 box the anchor is (50, 25) in points, so the
             // corner (0, 0) sits 50 left and 25 below (200, 300), at (150, 275).
             n->setContentSize(Size(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setPosition(200, 300);
         },
         {{Vec2(50, 25), Vec2(200, 300)}, {Vec2(0, 0), Vec2(150, 275)}}},
        {"ignoring the anchor puts the lower-left corner there",
         [](Node* n) {
             n->setContentSize(Size(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setPosition(200, 300);
             n->setIgnoreAnchorPointForPosition(true);
         },
         {{Vec2(0, 0), Vec2(200, 300)}, {Vec2(100, 50), Vec2(300, 350)}}},
        {"a positive rotation turns clockwise",
         [](Node* n) { n->setRotation(90); },
         {{Vec2(1, 0), Vec2(0, -1)}, {Vec2(0, 1), Vec2(1, 0)}}},
        {"rotation and scale are about the anchor",
         [](Node* n) {
             // The corner (0, 0) is (-5, -5) from the anchor; scale 2 gives (-10, -10), the half
             // turn gives (10, 10), and the position adds 100 to reach (110, 110).
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setPosition(100, 100);
             n->setScale(2);
             n->setRotation(180);
         },
         {{Vec2(5, 5), Vec2(100, 100)}, {Vec2(0, 0), Vec2(110, 110)}, {Vec2(10, 0), Vec2(90, 110)}}},
        {"skew is in degrees",
         [](Node* n) {
             // A 45 degree skew on x adds y times tan 45 to x: (0, 10) becomes (10, 10), and the
             // position moves it to (11, 12).
             n->setSkewX(45);
             n->setPosition(1, 2);
         },
         {{Vec2(0, 10), Vec2(11, 12)}, {Vec2(10, 0), Vec2(11, 2)}}},
        {"skew about the anchor keeps the anchor on the position",
         [](Node* n) {
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             // (10, 5) is 5 right of the anchor, so y gains 5 times tan 45 and the point lands at
             // (5, 5).
             n->setSkewY(45);
         },
         {{Vec2(5, 5), Vec2(0, 0)}, {Vec2(10, 5), Vec2(5, 5)}}},
        {"unequal rotation-skew angles turn the axes apart",
         [](Node* n) { n->setRotationSkewY(45); },
         {{Vec2(1, 0), Vec2(0.70710678f, -0.70710678f)}, {Vec2(0, 1), Vec2(0, 1)}}},
        {"the additional transform comes last",
         [&shift](Node* n) {
             n->setPosition(10, 0);
             n->setScale(2);
             n->setAdditionalTransform(&shift);
         },
         {{Vec2(0, 0), Vec2(16, 8)}}},
    };
    // The parent is moved, turned and scaled unevenly so world results differ from parent-space
    // ones and the conversions are truly tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = make();
        parent->setPosition(7, -3);
        parent->setRotation(30);
        parent->setScale(1.5f, 0.5f);
        Node* node = make();
        parent->addChild(node);
        c.setUp(node);
        // The affine maps (x, y) to (a x + c y + tx, b x + d y + ty), as the next lines apply it.
        const lark::AffineTransform affine = node->getNodeToParentAffineTransform();
        for (const auto& [local, expected] : c.points) {
            const Vec2 inParent(affine.a * local.x + affine.c * local.y + affine.tx,
                                affine.b * local.x + affine.d * local.y + affine.ty);
            expectNear(inParent, expected, "node to parent");
            // The round trip through the world and back.
            const Vec2 world = node->convertToWorldSpace(local);
            // The node's world point must equal the parent's world point of the expected
            // parent-space point, tying the node-to-world chain to the local transform.
            expectNear(world, parent->convertToWorldSpace(expected), "to the world");
            expectNear(node->convertToNodeSpace(world), local, "back to the node");
        }
        const lark::AffineTransform world = node->getNodeToWorldAffineTransform();
        const Mat4 worldMatrix = node->getNodeToWorldTransform();
        // The matrix keeps translation in elements 12 and 13 and the y scale in element 5; tx gets
        // the looser tolerance because its magnitude is in the hundreds.
        EXPECT_NEAR(world.tx, worldMatrix.m[12], 1e-3f);
        EXPECT_NEAR(world.d, worldMatrix.m[5], 1e-5f);
    }
}

TEST_F(NodeTransformTest, RotationAnglesAndQuaternionStayInStep) {
    Node* node = make();
    node->setRotation(30);
    // One 2D rotation sets the z of the 3D rotation and both rotation-skew angles.
    EXPECT_EQ(node->getRotation3D().z, 30.0f);
    EXPECT_EQ(node->getRotationSkewY(), 30.0f);
    // A half-angle of -0.5 radian about z is a turn of -1 radian, which reads back as +57.29578
    // degrees, since positive degrees turn clockwise.
    lark::Quaternion aboutZ(0, 0, std::sin(-0.5f), std::cos(-0.5f)); // one radian, clockwise
    node->setRotationQuat(aboutZ);
    EXPECT_EQ(node->getRotationSkewX(), node->getRotationSkewY());
    EXPECT_NEAR(node->getRotation(), 57.29578f, 1e-3f);
    EXPECT_EQ(node->getRotation3D().x, 0.0f);

    // The box of a rotated node is the box of its turned corners.
    node->setRotation(90);
    // With the anchor at the lower-left corner, the corners (0,0), (20,0), (0,10), (20,10) turn to
    // (100,100), (100,80), (110,100), (110,80), whose box starts at (100, 80) and is 10 wide and
    // 20 high.
    node->setContentSize(Size(20, 10));
    node->setPosition(100, 100);
    const lark::Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 100, 1e-4f);
    EXPECT_NEAR(box.origin.y, 80, 1e-4f);
    EXPECT_NEAR(box.size.width, 10, 1e-4f);
    EXPECT_NEAR(box.size.height, 20, 1e-4f);
}

// The plane case is built and multiplied without the full 4x4 products; an
// identity additional transform forces the full build on a twin node. Both
// must agree, and the visit's products must agree with the full product.
TEST_F(NodeTransformTest, PlaneTransformsAgreeWithTheFullProduct) {
    // A fixed seed keeps every draw the same from run to run, so a failing node index can be
    // reproduced.
    std::mt19937 random(20261213);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    auto chance = [&random]() { return std::bernoulli_distribution(0.5)(random); };

    Node* root = make();
    // The rotation about x and y keeps the root's matrix off the plane, so the visit's products
    // below do not reduce to 2D.
    root->setRotation3D(lark::Vec3(20, -35, 10)); // a parent that is not plane
    root->setPosition3D(lark::Vec3(5, 6, 7));
    for (int i = 0; i < 400; ++i) {
        Node* fast = make();
        Node* full = make();
        const Mat4 identity;
        full->setAdditionalTransform(&identity);
        // Each draw picks, half the time, a round value (equal skew angles, zero skew, zero anchor
        // x, zero z, unit scale) and otherwise a random one; sizes may be zero, anchors fall
        // outside 0 to 1 and scales may be negative.
        const bool unequalSkews = chance();
        const bool skewed = chance();
        const bool ignoreAnchor = chance();
        const Size size(uniform(0, 300), uniform(0, 300));
        const Vec2 anchor(chance() ? 0.0f : uniform(-0.5f, 1.5f), uniform(-0.5f, 1.5f));
        const Vec2 position(uniform(-2000, 2000), uniform(-2000, 2000));
        const float z = chance() ? 0.0f : uniform(-50, 50);
        const float scaleX = chance() ? 1.0f : uniform(-3, 3);
        const float scaleY = uniform(-3, 3);
        const float scaleZ = chance() ? 1.0f : uniform(0.1f, 3);
        const float rotation = uniform(-720, 720);
        const float rotationY = unequalSkews ? uniform(-720, 720) : rotation;
        const float skewX = skewed ? uniform(-80, 80) : 0.0f;
        const float skewY = skewed ? uniform(-80, 80) : 0.0f;
        // Both twins get identical settings in identical order, so only the additional transform
        // on the full twin tells them apart.
        for (Node* n : {fast, full}) {
            n->setContentSize(size);
            n->setAnchorPoint(anchor);
            n->setPosition(position.x, position.y);
            n->setPositionZ(z);
            n->setScaleX(scaleX);
            n->setScaleY(scaleY);
            n->setScaleZ(scaleZ);
            n->setRotationSkewX(rotation);
            n->setRotationSkewY(rotationY);
            n->setSkewX(skewX);
            n->setSkewY(skewY);
            n->setIgnoreAnchorPointForPosition(ignoreAnchor);
            root->addChild(n);
        }
        expectMatricesAgree(fast->getNodeToParentTransform(), full->getNodeToParentTransform(),
                            "node " + std::to_string(i));
    }
    // A null renderer, an identity parent matrix and zero flags; the visit computes every child's
    // model-view from the root.
    root->visit(nullptr, Mat4::IDENTITY, 0);
    for (Node* child : root->getChildren()) {
        Mat4 expected;
        // The parent matrix passed to the visit is the identity, so each child's model-view must
        // equal the root's local matrix times the child's.
        Mat4::multiply(root->getNodeToParentTransform(), child->getNodeToParentTransform(), &expected);
        expectMatricesAgree(child->getModelViewTransform(), expected, "model-view");
    }
}

// An unchanged tree is visited without reading any local transform; a change
// recomputes the changed node's subtree and nothing else.
TEST_F(NodeTransformTest, TheVisitRecomputesOnlyWhatChanged) {
    auto* root = new Counted();
    auto* left = new Counted();
    auto* leftChild = new Counted();
    auto* right = new Counted();
    root->addChild(left);
    left->addChild(leftChild);
    root->addChild(right);
    // Released right after being added, the children are left to the tree; root's release at the
    // end of the test frees them.
    for (Counted* n : {left, leftChild, right}) {
        n->release();
    }
    // Zeroes every counter, visits once from the root and returns the reads in the order root,
    // left, left's child, right.
    auto visit = [&] {
        for (Counted* n : {root, left, leftChild, right}) {
            n->reads = 0;
        }
        root->visit(nullptr, Mat4::IDENTITY, 0);
        return std::vector<int>{root->reads, left->reads, leftChild->reads, right->reads};
    };
    // The first visit clears the changes made while building the tree; its counts are not checked.
    visit();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<int> reads; // root, left, left's child, right
    };
    // Cases run in order on one tree, so each starts from the state the previous one left, such as
    // right already moved to (1, 0).
    const Case cases[] = {
        {"nothing changed", [] {}, {0, 0, 0, 0}},
        {"an equal position", [&] { left->setPosition(left->getPosition()); }, {0, 0, 0, 0}},
        {"an equal scale, anchor and content size",
         [&] {
             // Each value equals the node's current one, so setting it must not mark the node
             // changed.
             left->setScale(1);
             left->setAnchorPoint(Vec2(0, 0));
             left->setContentSize(Size(0, 0));
         },
         {0, 0, 0, 0}},
        {"a moved leaf", [&] { right->setPosition(1, 0); }, {0, 0, 0, 1}},
        {"a moved inner node", [&] { left->setPosition(2, 0); }, {0, 1, 1, 0}},
        {"a resized inner node", [&] { left->setContentSize(Size(5, 5)); }, {0, 1, 1, 0}},
        {"a hidden node shown again",
         [&] {
             // Hiding and showing again must still make the next visit recompute the node's local
             // transform, though its transform values are unchanged.
             right->setVisible(false);
             right->setVisible(true);
         },
         {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(visit(), c.reads);
    }

    // Normalized positions follow the parent's size at the next visit; an
    // explicit position ends that.
    right->setNormalizedPosition(Vec2(0.5f, 0.25f));
    // The normalized (0.5, 0.25) of a 100 by 40 parent is (50, 10); at 200 by 80 it becomes (100,
    // 20).
    root->setContentSize(Size(100, 40));
    EXPECT_EQ(right->getPosition(), Vec2(1, 0)) << "applied at the next visit, not at once";
    visit();
    EXPECT_EQ(right->getPosition(), Vec2(50, 10));
    root->setContentSize(Size(200, 80));
    visit();
    EXPECT_EQ(right->getPosition(), Vec2(100, 20));
    // After an explicit position, resizing the parent to 10 by 10 must leave (3, 3) in place.
    right->setPosition(3, 3);
    root->setContentSize(Size(10, 10));
    visit();
    EXPECT_EQ(right->getPosition(), Vec2(3, 3));
    // Children are detached before root's release frees them.
    left->removeAllChildren();
    root->removeAllChildren();
    root->release();
}

// The colour and the opacity cascade are one algorithm over two channels,
// seen here through the node's public functions. A colour value v stands for
// the colour (v, v, v); a displayed colour whose components differ reads -1.
struct CascadeChannel {
    const char* name;
    // Sets the node's own value on this channel.
    void (*setOwn)(Node*, uint8_t);
    // Reads the value the node shows after the cascade, as an int so -1 can flag a mixed colour.
    int (*displayed)(const Node*);
    // Turns the cascade from this node to its children on or off.
    void (*setCascade)(Node*, bool);
};

// Captureless lambdas convert to the plain function pointers the struct holds.
const CascadeChannel kCascadeChannels[] = {
    {"opacity", [](Node* node, uint8_t value) { node->setOpacity(value); },
     [](const Node* node) { return int(node->getDisplayedOpacity()); },
     [](Node* node, bool enabled) { node->setCascadeOpacityEnabled(enabled); }},
    {"colour", [](Node* node, uint8_t value) { node->setColor(lark::Color3B(value, value, value)); },
     [](const Node* node) {
         const lark::Color3B& c = node->getDisplayedColor();
         // -1 for unequal components keeps a mixed colour from passing as the grey a test expects.
         return c.r == c.g && c.g == c.b ? int(c.r) : -1;
     },
     [](Node* node, bool enabled) { node->setCascadeColorEnabled(enabled); }},
};

// Displayed values are own x parent / 255, truncated, level by level; the
// drawing hook hears of every change.
TEST_F(NodeTransformTest, ColourAndOpacityCascadeArithmetic) {
    class Hooked : public Node {
    public:
        // Counts calls instead of drawing, so the test can see how often a cascade reaches the
        // node.
        void updateColor() override { ++updates; }
        int updates = 0;
    };
    struct Case {
        int own;
        int parent;
        int displayed;
    };
    // Worked products: 200 x 127 = 25400, / 255 = 99.6, kept as 99; 1 x 254 / 255 = 0.996, kept as
    // 0; 254 x 254 / 255 = 253.0, kept as 253.
    const Case cases[] = {{255, 128, 128}, {200, 127, 99}, {255, 255, 255}, {0, 200, 0},
                          {1, 254, 0},     {128, 128, 64}, {254, 254, 253}, {255, 0, 0}};
    for (const CascadeChannel& channel : kCascadeChannels) {
        SCOPED_TRACE(channel.name);
        auto* parent = new Node();
        auto* child = new Hooked();
        auto* grandchild = new Hooked();
        parent->addChild(child);
        child->addChild(grandchild);
        child->release();
        grandchild->release();
        channel.setCascade(parent, true);
        channel.setCascade(child, true);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.own) + " under " + std::to_string(c.parent));
            // The child's value is set first and the counter is reset after, so the one counted
            // update comes from the parent's change alone.
            channel.setOwn(child, static_cast<uint8_t>(c.own));
            grandchild->updates = 0;
            channel.setOwn(parent, static_cast<uint8_t>(c.parent));
            EXPECT_EQ(channel.displayed(child), c.displayed);
            // The grandchild keeps its own 255, so under the child it shows 255 x d / 255 = d, the
            // child's displayed value.
            EXPECT_EQ(channel.displayed(grandchild), c.displayed) << "255 under the child's value";
            EXPECT_EQ(grandchild->updates, 1);
        }
        child->removeAllChildren();
        parent->removeAllChildren();
        parent->release();
    }
    // The channels do not mix: each colour component is scaled by its own.
    Node* parent = make();
    Node* child = make();
    parent->addChild(child);
    parent->setCascadeColorEnabled(true);
    child->setColor(lark::Color3B(200, 255, 128));
    parent->setColor(lark::Color3B(127, 0, 255));
    // Component by component: 200 x 127 / 255 = 99, 255 x 0 / 255 = 0, 128 x 255 / 255 = 128.
    EXPECT_EQ(child->getDisplayedColor(), lark::Color3B(99, 0, 128));
    EXPECT_EQ(child->getDisplayedOpacity(), 255) << "opacity does not follow the colour";
}

// Cascade on and off, a parent's change, a child added: the same steps give
// the same values on both channels, but for one: turning the cascade off
// resets a node's displayed opacity to its own (even while its parent still
// cascades), and leaves its displayed colour as it was.
TEST_F(NodeTransformTest, CascadeStepsOnEitherChannel) {
    struct Nodes {
        Node* parent;
        Node* child;
        Node* grandchild;
        Node* late;
    };
    struct Step {
        const char* what;
        void (*apply)(const CascadeChannel&, const Nodes&);
        // Displayed values of the parent, the child, the grandchild and the
        // late child (255 before it is added), per channel.
        int opacity[4];
        // Worked values: 128 under 200 gives 25600 / 255 = 100.4, kept as 100; 128 under 51 gives
        // 25.6, kept as 25; 128 under 102 gives 51.2, kept as 51.
        int colour[4];
    };
    const Step steps[] = {
        {"no cascade: each node shows its own",
         [](const CascadeChannel& ch, const Nodes& n) {
             ch.setOwn(n.parent, 200);
             ch.setOwn(n.child, 128);
             ch.setOwn(n.late, 128);
         },
         {200, 128, 255, 128},
         {200, 128, 255, 128}},
        {"the parent cascades",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setCascade(n.parent, true); },
         {200, 100, 255, 128},
         {200, 100, 255, 128}},
        {"the child cascades too",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setCascade(n.child, true); },
         {200, 100, 100, 128},
         {200, 100, 100, 128}},
        {"the parent changes",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setOwn(n.parent, 51); },
         {51, 25, 25, 128},
         {51, 25, 25, 128}},
        {"a child is added",
         [](const CascadeChannel&, const Nodes& n) { n.parent->addChild(n.late); },
         {51, 25, 25, 25},
         {51, 25, 25, 25}},
        {"the child stops cascading",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setCascade(n.child, false); },
         {51, 128, 255, 25},
         {51, 25, 255, 25}},
        {"the parent changes again",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setOwn(n.parent, 102); },
         {102, 51, 255, 51},
         {102, 51, 255, 51}},
        {"the parent stops cascading",
         [](const CascadeChannel& ch, const Nodes& n) { ch.setCascade(n.parent, false); },
         {102, 128, 255, 128},
         {102, 128, 255, 128}},
    };
    for (const CascadeChannel& channel : kCascadeChannels) {
        SCOPED_TRACE(channel.name);
        // Fresh nodes per channel, so the first channel's values do not carry into the second.
        const Nodes nodes{make(), make(), make(), make()};
        nodes.parent->addChild(nodes.child);
        nodes.child->addChild(nodes.grandchild);
        // Picks which column of expected values applies; both channel tables run the same steps.
        const bool colour = std::string(channel.name) == "colour";
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.apply(channel, nodes);
            const int* expected = colour ? step.colour : step.opacity;
            EXPECT_EQ(channel.displayed(nodes.parent), expected[0]) << "parent";
            EXPECT_EQ(channel.displayed(nodes.child), expected[1]) << "child";
            EXPECT_EQ(channel.displayed(nodes.grandchild), expected[2]) << "grandchild";
            EXPECT_EQ(channel.displayed(nodes.late), expected[3]) << "late child";
        }
    }
}

// What the director's model-view stack holds during a visit: each node's
// matrix while it draws, whatever a draw pushes, loads or pops on the way.
TEST_F(NodeTransformTest, TheModelViewStackSeenFromDraws) {
    class Drawer : public Node {
    public:
        // Records the stack top as the draw begins and after its own pushes or loads, so the test
        // can see what a draw finds and what it leaves.
        void draw(lark::Renderer*, const Mat4& transform, uint32_t) override {
            lark::Director* director = lark::Director::getInstance();
            topAtDraw = director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
            if (mode == 1) { // balanced push, load, pop
                director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
                director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, loaded);
                insideLoad = director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
                director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
            } else if (mode == 2) { // a load into this node's own level
                director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, loaded);
                insideLoad = director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
            }
            afterDraw = director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
        }
        int mode = 0;
        // A uniform scale by 2, easy to tell apart from any node's translation.
        Mat4 loaded{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
        Mat4 topAtDraw, insideLoad, afterDraw;
    };
    lark::Director* director = harness.director();
    // The test's own level holds base, so the visit starts from a non-identity top and leaves base
    // underneath when done.
    director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    const Mat4 base(1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 0, 0, 0, 0, 1);
    director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, base);

    auto* parent = new Drawer();
    auto* pusher = new Drawer();
    auto* loader = new Drawer();
    auto* underLoader = new Drawer();
    auto* last = new Drawer();
    pusher->mode = 1;
    loader->mode = 2;
    parent->setPosition(10, 0);
    pusher->setPosition(0, 1);
    loader->setPosition(0, 2);
    underLoader->setPosition(0, 3);
    last->setPosition(0, 4);
    parent->addChild(pusher);
    parent->addChild(loader);
    loader->addChild(underLoader);
    parent->addChild(last);
    for (Drawer* d : {pusher, loader, underLoader, last}) {
        d->release();
    }
    // The no-argument visit takes its starting matrix from the stack's top.
    parent->visit();

    // Every node, including the one drawn under the loader and the one after it, sees its own
    // computed model-view, so neither the loader's load nor the pusher's level changes what later
    // draws find.
    for (Drawer* d : {parent, pusher, loader, underLoader, last}) {
        EXPECT_EQ(d->topAtDraw, d->getModelViewTransform());
    }
    // base moved by the parent's (10, 0) and the last node's (0, 4).
    Mat4 expected = base;
    expected.translate(10, 4, 0);
    EXPECT_EQ(last->getModelViewTransform(), expected) << "visit() starts from the stack's top";
    EXPECT_EQ(pusher->insideLoad, pusher->loaded);
    EXPECT_EQ(pusher->afterDraw, pusher->getModelViewTransform());
    EXPECT_EQ(loader->insideLoad, loader->loaded);
    // A load without a push stays on top for the rest of that node's draw; the visit removes it
    // with the node's level.
    EXPECT_EQ(loader->afterDraw, loader->loaded);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), base)
        << "every level is gone after the visit";
    // Removing the test's own level leaves the identity at the bottom.
    director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);
    director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW); // unbalanced: the bottom stays
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);
    loader->removeAllChildren();
    parent->removeAllChildren();
    parent->release();
}

} // namespace
