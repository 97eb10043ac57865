// The layout container: parameters for its children, laying out again after
// changes, stencil and scissor clipping drawn in the GL rig, backgrounds,
// cloning and its name in the object factory.

#include "widgets/Layout.h"

#include "rendering/CustomCommand.h"
#include "rendering/RenderFixture.h"
#include "scene/LayerColor.h"
#include "scene/LayerGradient.h"
#include "scene/Scene.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"
#include "scene/SpriteTextures.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/ObjectFactory.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Scale9Sprite.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::Color3B;
using lark::Color4B;
using lark::LayerColor;
using lark::Node;
using lark::Rect;
using lark::Size;
using lark::Vec2;
using lark::test::Rgba;
using lark::ui::Layout;
using lark::ui::LayoutParameter;
using lark::ui::LinearLayoutParameter;
using lark::ui::RelativeLayoutParameter;
using lark::ui::Widget;

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

/// The GL clipping state a layout must leave as it found it.
struct ClipState {
    GLboolean stencilTest = GL_FALSE, scissorTest = GL_FALSE, depthWrite = GL_FALSE;
    GLint writeMask = 0, func = 0, ref = 0, valueMask = 0, fail = 0, depthFail = 0, depthPass = 0;
    GLint box[4] = {};

    // Queries the live GL context at the moment it runs; the probes call it from inside the render
    // pass, so it sees the state just before and just after the layout's own commands.
    static ClipState read() {
        ClipState s;
        s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrite);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.writeMask);
        glGetIntegerv(GL_STENCIL_FUNC, &s.func);
        glGetIntegerv(GL_STENCIL_REF, &s.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.valueMask);
        glGetIntegerv(GL_STENCIL_FAIL, &s.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.depthPass);
        glGetIntegerv(GL_SCISSOR_BOX, s.box);
        return s;
    }

    // Compares every queried field, and the scissor box entry by entry, because built-in arrays
    // have no == of their own.
    bool operator==(const ClipState& o) const {
        return stencilTest == o.stencilTest && scissorTest == o.scissorTest && depthWrite == o.depthWrite &&
               writeMask == o.writeMask && func == o.func && ref == o.ref && valueMask == o.valueMask &&
               fail == o.fail && depthFail == o.depthFail && depthPass == o.depthPass && box[0] == o.box[0] &&
               box[1] == o.box[1] && box[2] == o.box[2] && box[3] == o.box[3];
    }
};

::testing::AssertionResult rectIs(const Rect& actual, const Rect& expected) {
    // On a mismatch only the actual rectangle is streamed into the failure, so the gtest message
    // shows the coordinates the layout produced.
    if (actual.equals(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ")";
}

// Used by stateRestored's failure message; the GLboolean fields go through int so they print as 0
// or 1 rather than as raw characters.
std::ostream& operator<<(std::ostream& out, const ClipState& s) {
    return out << "{stencil " << int(s.stencilTest) << " func " << s.func << " ref " << s.ref << " mask "
               << s.valueMask << " write " << s.writeMask << " ops " << s.fail << "/" << s.depthFail << "/"
               << s.depthPass << ", depth write " << int(s.depthWrite) << ", scissor " << int(s.scissorTest)
               << " box " << s.box[0] << "," << s.box[1] << "," << s.box[2] << "," << s.box[3] << "}";
}

/// A node that runs a function inside the render pass, where it is drawn.
class Probe : public Node {
public:
    static Probe* create(std::function<void()> action) {
        // The init callback moves the action into the new probe's member, leaving the parameter
        // empty.
        return lark::makeRef<Probe>([&](Probe* probe) {
            probe->_action = std::move(action);
            return true;
        });
    }

    // Rather than running the action at once, the probe queues a custom command at its global Z
    // order, so the action runs when the renderer executes its queue, in order with the layouts'
    // clipping commands; the transform and flags are not used.
    void draw(lark::Renderer* renderer, const lark::Mat4&, uint32_t) override {
        _command.init(_globalZOrder);
        _command.func = _action;
        renderer->addCommand(&_command);
    }

private:
    std::function<void()> _action;
    // Kept as a member because the renderer is handed only a pointer to it, and it has to stay
    // alive until the queued command runs.
    lark::CustomCommand _command;
};

// Supplies the director, renderer, window size kSize and the regionNear pixel check used below.
class LayoutTest : public lark::test::RenderFixture {
protected:
    // The anchor is left at the layout default, which the first test shows is (0, 0), so (x, y) is
    // the lower-left corner in the parent's space.
    static Layout* layoutAt(float x, float y, float w, float h) {
        Layout* layout = Layout::create();
        layout->setPosition(Vec2(x, y));
        layout->setContentSize(Size(w, h));
        return layout;
    }

    /// A colour layer covering the whole window wherever its parent is.
    static LayerColor* cover(Node* parent, Color4B colour) {
        // Converting the window origin into the parent's space and placing the layer there lines
        // it up with the window; for a parent whose lower-left corner sits at world (24, 0), the
        // layer lands at (-24, 0) locally and spans world 0..kSize. The parent has to be
        // positioned and attached first, as every caller here does.
        LayerColor* layer = LayerColor::create(colour, kSize, kSize);
        const Vec2 origin = parent->convertToNodeSpace(Vec2::ZERO);
        layer->setPosition(origin);
        return layer;
    }

    /// Draws a scene holding the node, between two probes that record the
    /// clipping state (with a setup of the state before, when given).
    void drawFrameWith(Node* node, std::function<void()> setup = {}) {
        // Probe at z -1, node at its default z, probe at z 1: the two readings bracket the node's
        // drawing, and clearing _states first leaves stateRestored with this frame's readings
        // only.
        lark::Scene* scene = lark::Scene::create();
        _states.clear();
        scene->addChild(Probe::create([this, setup]() {
                            if (setup) {
                                setup();
                            }
                            _states.push_back(ClipState::read());
                        }),
                        -1);
        // A node drawn before moves from its old scene to the new one.
        node->retain();
        if (node->getParent()) {
            node->removeFromParentAndCleanup(false);
        }
        scene->addChild(node);
        node->release();
        scene->addChild(Probe::create([this]() { _states.push_back(ClipState::read()); }), 1);
        // The first frame of a test starts the director; later frames replace the scene that frame
        // left running.
        if (_director->getRunningScene()) {
            _director->replaceScene(scene);
        } else {
            _director->runWithScene(scene);
        }
        // Cleared before the single mainLoop call so that pixels from an earlier frame cannot pass
        // a region check.
        glClear(GL_COLOR_BUFFER_BIT);
        _director->mainLoop();
    }

    lark::test::PixelImage frame() const { return lark::test::readPixels(0, 0, kSize, kSize); }

    ::testing::AssertionResult stateRestored() const {
        // Exactly one reading per probe is required; any other count means the frame did not run
        // both probes once.
        if (_states.size() != 2) {
            return ::testing::AssertionFailure() << _states.size() << " probes ran";
        }
        if (!(_states[0] == _states[1])) {
            return ::testing::AssertionFailure() << "before " << _states[0] << ", after " << _states[1];
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<ClipState> _states;
};

TEST_F(LayoutTest, ChildrenGetParametersOfTheLayoutsKind) {
    Layout* layout = Layout::create();
    // Checks the defaults: lower-left anchor, zero size, and content adapted to the set size.
    EXPECT_EQ(layout->description(), "Layout");
    EXPECT_EQ(layout->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(layout->getContentSize(), Size::ZERO);
    EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());

    Widget* absolute = Widget::create();
    layout->addChild(absolute);
    // The default type is absolute, which gives its children no parameter.
    EXPECT_EQ(absolute->getLayoutParameter(), nullptr);

    // Switching to a linear type hands linear parameters both to the child already present and to
    // the next one added.
    layout->setLayoutType(Layout::VERTICAL);
    Widget* added = Widget::create();
    layout->addChild(added, 0, "named");
    for (Widget* w : {absolute, added}) {
        EXPECT_NE(dynamic_cast<LinearLayoutParameter*>(w->getLayoutParameter()), nullptr);
    }
    // A parameter of the right kind is kept.
    LayoutParameter* kept = added->getLayoutParameter();
    layout->setLayoutType(Layout::HORIZONTAL);
    EXPECT_EQ(added->getLayoutParameter(), kept);

    layout->setLayoutType(Layout::RELATIVE);
    EXPECT_NE(dynamic_cast<RelativeLayoutParameter*>(added->getLayoutParameter()), nullptr);
    // Parameters are stored per kind, so the linear one stays retrievable by its key while the
    // relative one is active.
    EXPECT_EQ(added->getLayoutParameter(LayoutParameter::LINEAR), kept);

    // Non-widget children get nothing and are not in the way.
    layout->addChild(lark::makeRef<Node>());
    // The plain node is counted among the children alongside both widgets.
    EXPECT_EQ(layout->getChildrenCount(), 3u);
}

TEST_F(LayoutTest, LaysOutAgainAfterEveryChange) {
    Layout* layout = layoutAt(0, 0, 100, 100);
    layout->setLayoutType(Layout::VERTICAL);
    Widget* first = Widget::create();
    first->setIgnoreSize(false);
    first->setContentSize(Size(10, 10));
    layout->addChild(first);
    layout->doLayout();
    // The widget's default centre anchor puts a 10 x 10 widget at the top-left of a 100 x 100
    // layout at (5, 100 - 5).
    EXPECT_EQ(first->getPosition(), Vec2(5, 95));

    struct Case {
        const char* name;
        std::function<void()> change;
        Vec2 expected;
    };
    Widget* second = Widget::create();
    const Case cases[] = {
        {"nothing changed", [] {}, Vec2(1, 1)},
        {"the same type again", [&] { layout->setLayoutType(Layout::VERTICAL); }, Vec2(5, 95)},
        {"a child added", [&] { layout->addChild(second); }, Vec2(5, 95)},
        {"a child removed", [&] { layout->removeChild(second); }, Vec2(5, 95)},
        {"the size changed", [&] { layout->setContentSize(Size(100, 50)); }, Vec2(5, 45)},
        {"forced", [&] { layout->forceDoLayout(); }, Vec2(5, 45)},
    };
    // Each case first moves the widget to (1, 1): an expectation of (1, 1) shows doLayout skipped
    // the work, any other value shows the layout ran again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first->setPosition(Vec2(1, 1));
        c.change();
        layout->doLayout();
        EXPECT_EQ(first->getPosition(), c.expected);
    }
    // An unknown type has no manager: the children stay where they are.
    layout->setLayoutType(7);
    // The type 7 is only an out-of-range value here, and no manager is created for it.
    EXPECT_EQ(layout->createLayoutManager(), nullptr);
    first->setPosition(Vec2(1, 1));
    layout->doLayout();
    EXPECT_EQ(first->getPosition(), Vec2(1, 1));
}

TEST_F(LayoutTest, NestedStencilLayoutsClipToTheirOverlapAndRestoreTheStencil) {
    // The outer layout spans x 0..40, the inner one x 24..64 (half outside).
    Layout* outer = layoutAt(0, 0, 40, kSize);
    outer->setClippingEnabled(true);
    // Stencil is the clipping type a new layout starts with.
    EXPECT_EQ(outer->getClippingType(), Layout::STENCIL);
    Layout* inner = layoutAt(24, 0, 40, kSize);
    inner->setClippingEnabled(true);
    outer->addChild(inner, 1);
    inner->addChild(cover(inner, Color4B(255, 0, 0, 255)));
    // Drawn before the inner layout, clipped by the outer one only.
    outer->addChild(cover(outer, Color4B(0, 255, 0, 255)), -1);

    std::vector<int> layers;
    // This probe sits at z -2 in the outer layout, so it runs inside the outer clip before the
    // green layer and the inner layout, and it records 0; the inner probe records 1.
    outer->addChild(Probe::create([&] { layers.push_back(Layout::getStencilLayer()); }), -2);
    inner->addChild(Probe::create([&] { layers.push_back(Layout::getStencilLayer()); }));

    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"stencil off", [] {}},
        {"stencil on, other settings",
         [] {
             // A stencil setup unlike GL's initial one, to check that the layouts restore whatever
             // they find instead of resetting to defaults.
             glEnable(GL_STENCIL_TEST);
             glStencilFunc(GL_ALWAYS, 3, 0x0f);
             glStencilOp(GL_KEEP, GL_INCR, GL_KEEP);
             glStencilMask(0xf0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layers.clear();
        drawFrameWith(outer, c.setup);
        const auto image = frame();
        // Green only where the outer clip alone applies (x 0..24), red where both clips overlap
        // (24..40), and nothing beyond the outer edge at 40.
        EXPECT_TRUE(regionNear(image, 0, 0, 24, kSize, kGreen, 0, "layout_stencil"));
        EXPECT_TRUE(regionNear(image, 24, 0, 16, kSize, kRed, 0, "layout_stencil"));
        EXPECT_TRUE(regionNear(image, 40, 0, 24, kSize, kBlack, 0, "layout_stencil"));
        EXPECT_EQ(layers, (std::vector<int>{0, 1}));
        // Per layout: the full-window quad clearing its bit, its stencil, its child.
        EXPECT_EQ(_renderer->getDrawnBatches(), 6u);
        EXPECT_EQ(_renderer->getDrawnVertices(), 2 * (4u + 6u + 4u));
        // The stencil layer is a static counter shared by all layouts; -1 once drawing ends shows
        // every layout that opened a layer closed it.
        EXPECT_EQ(Layout::getStencilLayer(), -1);
        EXPECT_TRUE(stateRestored());
        // Puts the stencil state back to GL's initial settings (test off, always, reference 0, all
        // mask bits, keep) before the next case or test.
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMask(~0u);
    }

    // Clipping off again: the children draw everywhere.
    outer->setClippingEnabled(false);
    drawFrameWith(outer);
    // With the outer clip gone, the inner layout's red reaches x 40..64, which the outer layout
    // had cut off.
    EXPECT_TRUE(regionNear(frame(), 40, 0, 24, kSize, kRed, 0, "layout_unclipped"));
}

TEST_F(LayoutTest, StencilLayoutsDeeperThanTheBufferClipByTheirAncestorsOnly) {
    // Nine nested layouts, each one point narrower on the left; the ninth
    // has no bit left and leaves its children to the eighth's clip.
    Node* parent = nullptr;
    Layout* outer = nullptr;
    for (int depth = 0; depth < 9; ++depth) {
        // Each nested layout sits one point right of its parent, so the layout at depth d starts
        // at world x d: the eighth starts at 7, which bounds the red, and the ninth starts at 8.
        Layout* layout = layoutAt(parent ? 1 : 0, 0, kSize - depth, kSize);
        layout->setClippingEnabled(true);
        if (parent) {
            parent->addChild(layout);
        } else {
            outer = layout;
        }
        parent = layout;
    }
    parent->addChild(cover(parent, Color4B(255, 0, 0, 255)));
    drawFrameWith(outer);
    const auto image = frame();
    EXPECT_TRUE(regionNear(image, 0, 0, 7, kSize, kBlack, 0, "layout_deep"));
    EXPECT_TRUE(regionNear(image, 7, 0, kSize - 7, kSize, kRed, 0, "layout_deep"));
    EXPECT_EQ(Layout::getStencilLayer(), -1);
    EXPECT_TRUE(stateRestored());
}

TEST_F(LayoutTest, NestedScissorLayoutsClipToTheirOverlapAndRestoreTheScissor) {
    // Outer: world 8..48 both ways. Inner: world x 0..24, y 16..40, cut to x 8..24.
    Layout* outer = layoutAt(8, 8, 40, 40);
    outer->setClippingType(Layout::SCISSOR);
    outer->setClippingEnabled(true);
    Layout* inner = layoutAt(-8, 8, 24, 24);
    inner->setClippingType(Layout::SCISSOR);
    inner->setClippingEnabled(true);
    outer->addChild(cover(outer, Color4B(0, 0, 255, 255)), -1);
    outer->addChild(inner);
    inner->addChild(cover(inner, Color4B(255, 0, 0, 255)));
    // Drawn after the inner layout: still inside the outer one's box.
    LayerColor* stripe = LayerColor::create(Color4B(0, 255, 0, 255), 24, kSize);
    // World (40, 0) converts to (32, -8) in the outer layout's space, so the stripe covers world x
    // 40..64, and the outer box keeps only x 40..48 of it.
    stripe->setPosition(outer->convertToNodeSpace(Vec2(40, 0)));
    outer->addChild(stripe, 1);

    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"scissor off", [] { glDisable(GL_SCISSOR_TEST); }},
        // A box around everything, as a scroll view might leave it.
        {"scissor on",
         [] {
             // The box covers the whole outer layout, so the pixels match the first case, while
             // stateRestored checks that this box and the enabled test are left as they were.
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 60, 64);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawFrameWith(outer, c.setup);
        const auto image = frame();
        // The red is cut to x 8..24 by the outer box and to y 16..40 by the inner layout; the blue
        // fills the outer area around it up to x 40, where the stripe begins.
        EXPECT_TRUE(regionNear(image, 8, 16, 16, 24, kRed, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 40, 8, 8, 40, kGreen, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 24, 8, 16, 40, kBlue, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 8, 8, 16, 8, kBlue, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 0, 0, 8, kSize, kBlack, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 48, 0, 16, kSize, kBlack, 0, "layout_scissor"));
        EXPECT_TRUE(regionNear(image, 8, 48, 40, 16, kBlack, 0, "layout_scissor"));
        EXPECT_TRUE(stateRestored());
    }
    // Leaves the scissor test off so later tests start without a box.
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(LayoutTest, ClippingRectanglesAreCutByTheClippingParent) {
    // The parent spans world x 10..50 and y 0..64; each child is 20 x 10, and its clipping rect is
    // its world rectangle cut to the parent's.
    Layout* parent = layoutAt(10, 0, 40, 64);
    parent->setClippingType(Layout::SCISSOR);
    parent->setClippingEnabled(true);
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 anchor;
        Rect expected;
    };
    // Half out on the right and top: a child at (30, 60) spans world x 40..60 and y 60..70, cut to
    // x 40..50 and y 60..64, which gives (40, 60, 10, 4). A child entirely outside keeps the
    // parent's edge as its origin and gets a zero width or height.
    const Case cases[] = {
        {"inside", Vec2(5, 5), Vec2::ZERO, Rect(15, 5, 20, 10)},
        {"half out on the left", Vec2(-5, 5), Vec2::ZERO, Rect(10, 5, 15, 10)},
        {"half out on the right and top", Vec2(30, 60), Vec2::ZERO, Rect(40, 60, 10, 4)},
        {"out on the left", Vec2(-30, 5), Vec2::ZERO, Rect(10, 5, 0, 10)},
        {"out below", Vec2(5, -30), Vec2::ZERO, Rect(15, 0, 20, 0)},
        // The anchor moves the layout and its clip together.
        {"anchored at its centre", Vec2(20, 20), Vec2(0.5f, 0.5f), Rect(20, 15, 20, 10)},
    };
    lark::Scene* scene = lark::Scene::create();
    scene->addChild(parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* child = layoutAt(c.position.x, c.position.y, 20, 10);
        child->setAnchorPoint(c.anchor);
        parent->addChild(child);
        // The child has no clipping of its own enabled, and its rect still comes from its bounds
        // and its clipping parent.
        EXPECT_TRUE(rectIs(child->getClippingRect(), c.expected));
        parent->removeChild(child);
    }
    // A layout that moves clips where it is now.
    parent->setPosition(Vec2(0, 0));
    // Recomputed from the new position rather than kept from earlier calls, since the rect moves
    // from x 10 to x 0.
    EXPECT_TRUE(rectIs(parent->getClippingRect(), Rect(0, 0, 40, 64)));
}

TEST_F(LayoutTest, TouchesCountOnlyInsideEveryClippingLayout) {
    // Outer x 0..40, inner x 20..60, the widget x 10..50 (all 0..40 high).
    Layout* outer = layoutAt(0, 0, 40, 40);
    outer->setClippingEnabled(true);
    Layout* inner = layoutAt(20, 0, 40, 40);
    inner->setClippingType(Layout::SCISSOR);
    inner->setClippingEnabled(true);
    outer->addChild(inner);
    Widget* widget = Widget::create();
    widget->setIgnoreSize(false);
    widget->setContentSize(Size(40, 40));
    widget->setAnchorPoint(Vec2::ZERO);
    widget->setPosition(Vec2(-10, 0));
    inner->addChild(widget);
    struct Case {
        float x;
        bool inside;
    };
    // x 15 is inside the outer layout but left of the inner one, x 30 is inside both, and x 45 is
    // right of the outer one; the widget's own bounds contain all three points.
    for (const Case& c : {Case{15, false}, Case{30, true}, Case{45, false}}) {
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(widget->hitTest(Vec2(c.x, 20)));
        EXPECT_EQ(widget->isInsideClippingAncestors(Vec2(c.x, 20)), c.inside);
        EXPECT_TRUE(widget->isAffectedByClipping());
    }
    // A layout counts as affected only by an ancestor's clipping: the inner one has the outer
    // above it, and the outer has no clipping ancestor.
    EXPECT_TRUE(inner->isAffectedByClipping());
    EXPECT_FALSE(outer->isAffectedByClipping());
    // Clipping off: the point passes.
    outer->setClippingEnabled(false);
    inner->setClippingEnabled(false);
    EXPECT_TRUE(widget->isInsideClippingAncestors(Vec2(15, 20)));
    EXPECT_FALSE(widget->isAffectedByClipping());
}

TEST_F(LayoutTest, BackgroundColourLayersComeAndGo) {
    Layout* layout = layoutAt(0, 0, 40, 30);
    layout->setBackgroundColor(Color3B(255, 0, 0));
    // The two-colour call sets the gradient colours and leaves the single colour red.
    layout->setBackgroundColor(Color3B(1, 2, 3), Color3B(4, 5, 6));
    layout->setBackgroundColorType(Layout::SOLID);
    ASSERT_NE(layout->getSolidColorLayer(), nullptr);
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u);
    // The colour layer sits at z -2, below the background image at z -1 in the next test.
    EXPECT_EQ(layout->getSolidColorLayer()->getLocalZOrder(), -2);
    EXPECT_EQ(layout->getSolidColorLayer()->getContentSize(), Size(40, 30));
    EXPECT_EQ(layout->getSolidColorLayer()->getColor(), Color3B(255, 0, 0));

    drawFrameWith(layout);
    EXPECT_TRUE(regionNear(frame(), 0, 0, 40, 30, kRed, 0, "layout_solid"));
    EXPECT_TRUE(regionNear(frame(), 40, 0, 24, kSize, kBlack, 0, "layout_solid"));

    // The layer follows the layout's size.
    layout->setContentSize(Size(20, 10));
    EXPECT_EQ(layout->getSolidColorLayer()->getContentSize(), Size(20, 10));

    layout->setBackgroundColorType(Layout::GRADIENT);
    // Changing the type swaps the solid layer for the gradient layer, so there is still one
    // protected child.
    EXPECT_EQ(layout->getSolidColorLayer(), nullptr);
    ASSERT_NE(layout->getGradientLayer(), nullptr);
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u);
    EXPECT_EQ(layout->getGradientLayer()->getStartColor(), Color3B(1, 2, 3));
    EXPECT_EQ(layout->getGradientLayer()->getEndColor(), Color3B(4, 5, 6));
    // The gradient runs straight down, from the start colour at the top to the end colour at the
    // bottom.
    EXPECT_EQ(layout->getGradientLayer()->getVector(), Vec2(0, -1));

    layout->setBackgroundColorType(Layout::NONE);
    EXPECT_EQ(layout->getGradientLayer(), nullptr);
    EXPECT_TRUE(layout->getProtectedChildren().empty());
}

TEST_F(LayoutTest, NineSliceBackgroundImageStretchesOverTheLayout) {
    // Without a picture name the image node is made and stays empty.
    Layout* empty = Layout::create();
    // Enabling slicing before any picture is set creates the image node without a sprite.
    empty->setBackgroundImageScale9Enabled(true);
    ASSERT_NE(empty->getBackgroundImage(), nullptr);
    EXPECT_EQ(empty->getBackgroundImage()->getSprite(), nullptr);
    EXPECT_EQ(empty->getBackgroundImage()->getLocalZOrder(), -1);

    lark::Texture2D* texture = lark::test::solidTextureOf(6, 6, 0, 0, 255, 255);
    // The 6 x 6 blue texture is registered as a sprite frame, so that the PLIST kind of
    // setBackgroundImage finds it by name in the cache.
    lark::SpriteFrameCache::getInstance()->addSpriteFrame(
        lark::SpriteFrame::createWithTexture(texture, Rect(0, 0, 6, 6), false, Vec2::ZERO, Size(6, 6)),
        "blue6");
    Layout* layout = layoutAt(0, 0, 40, 30);
    layout->setBackgroundImage("blue6", Layout::PLIST);
    EXPECT_EQ(layout->getBackgroundImageTextureSize(), Size(6, 6));
    // Unsliced, the picture sits unstretched at the centre.
    drawFrameWith(layout);
    // Unstretched and centred in 40 x 30, the picture starts at ((40 - 6) / 2, (30 - 6) / 2) =
    // (17, 12).
    EXPECT_TRUE(regionNear(frame(), 17, 12, 6, 6, kBlue, 0, "layout_image"));
    EXPECT_TRUE(regionNear(frame(), 0, 0, 17, 30, kBlack, 0, "layout_image"));

    layout->setBackgroundImageScale9Enabled(true);
    drawFrameWith(layout);
    EXPECT_TRUE(regionNear(frame(), 0, 0, 40, 30, kBlue, 0, "layout_image_sliced"));
    EXPECT_TRUE(regionNear(frame(), 40, 0, 24, kSize, kBlack, 0, "layout_image_sliced"));

    // The layout's size changes reach the picture.
    layout->setContentSize(Size(20, 50));
    drawFrameWith(layout);
    EXPECT_TRUE(regionNear(frame(), 0, 0, 20, 50, kBlue, 0, "layout_image_resized"));
    EXPECT_TRUE(regionNear(frame(), 20, 0, 44, kSize, kBlack, 0, "layout_image_resized"));
    // Removes the frame so the shared cache holds no entry from this test afterwards.
    lark::SpriteFrameCache::getInstance()->removeSpriteFrameByName("blue6");
}

TEST_F(LayoutTest, CloneCopiesTheLayoutAndItsWidgetChildren) {
    Layout* model = layoutAt(3, 4, 50, 60);
    model->setLayoutType(Layout::VERTICAL);
    model->setClippingType(Layout::SCISSOR);
    model->setClippingEnabled(true);
    // The colour, opacity and solid type must all be copied for the clone's solid layer to match
    // the checks below.
    model->setBackgroundColor(Color3B(9, 8, 7));
    model->setBackgroundColorOpacity(100);
    model->setBackgroundColorType(Layout::SOLID);
    model->setLoopFocus(true);
    Widget* child = Widget::create();
    model->addChild(child);
    static_cast<LinearLayoutParameter*>(child->getLayoutParameter())
        ->setGravity(LinearLayoutParameter::RIGHT);
    // The plain node is not copied, as the single-child check on the clone shows.
    model->addChild(lark::makeRef<Node>());

    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPosition(), Vec2(3, 4));
    EXPECT_EQ(copy->getContentSize(), Size(50, 60));
    EXPECT_EQ(copy->getLayoutType(), Layout::VERTICAL);
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(copy->getClippingType(), Layout::SCISSOR);
    EXPECT_TRUE(copy->isLoopFocus());
    ASSERT_NE(copy->getSolidColorLayer(), nullptr);
    EXPECT_EQ(copy->getSolidColorLayer()->getColor(), Color3B(9, 8, 7));
    EXPECT_EQ(copy->getSolidColorLayer()->getOpacity(), 100);
    // Widget children only, with their parameters.
    ASSERT_EQ(copy->getChildrenCount(), 1u);
    auto* copiedChild = dynamic_cast<Widget*>(copy->getChildren().at(0));
    ASSERT_NE(copiedChild, nullptr);
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(copiedChild->getLayoutParameter());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getGravity(), LinearLayoutParameter::RIGHT);
}

TEST_F(LayoutTest, TheObjectFactoryMakesLayoutsByName) {
    const auto* entry = lark::ObjectFactory::getInstance()->findType("Layout");
    ASSERT_NE(entry, nullptr);
    // The factory entry holds a creation function; calling it has to produce a Layout, not just
    // any object.
    ASSERT_NE(entry->_fun, nullptr);
    EXPECT_NE(dynamic_cast<Layout*>(entry->_fun()), nullptr);
}

} // namespace
