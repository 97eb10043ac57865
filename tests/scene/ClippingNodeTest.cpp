// Clipping nodes drawn by the director's frame in the GL rig: stencil shapes,
// inversion, nesting, the alpha threshold, and the stencil state around them.

#include "scene/ClippingNode.h"
#include "rendering/CustomCommand.h"
#include "rendering/GLProgramCache.h"
#include "rendering/QuadCommand.h"
#include "rendering/RenderFixture.h"
#include "scene/DrawNode.h"
#include "scene/LayerColor.h"
#include "scene/OnceHook.h"
#include "scene/Scene.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::ClippingNode;
using lark::Color4B;
using lark::Color4F;
using lark::DrawNode;
using lark::LayerColor;
using lark::Node;
using lark::Vec2;
using lark::test::Rgba;
using lark::test::runOnce;

// kBlack is what the frame reads where nothing drew; red is the fill colour, and green the
// draw-node colour that must never show.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

/// A node that queues one textured quad of its content size with its own
/// program state, the way sprites do.
class QuadNode : public Node {
public:
    static QuadNode* create(GLuint texture, const lark::Size& size) {
        // makeRef runs the lambda as the node's init, and it succeeds only when the lambda returns
        // true.
        return lark::makeRef<QuadNode>([&](QuadNode* node) {
            node->_texture = texture;
            node->setContentSize(size);
            node->_quad = lark::test::quadAt(0, 0, size.width, size.height);
            node->setGLProgramState(lark::GLProgramState::getOrCreateForProgramKey(
                lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
            return true;
        });
    }

    // The command is re-initialised on every draw, so it picks up the current global z and
    // transform; blending assumes premultiplied alpha.
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        _command.init(_globalZOrder, _texture, getGLProgramState(), lark::BlendFunc::ALPHA_PREMULTIPLIED,
                      &_quad, 1, transform, flags);
        renderer->addCommand(&_command);
    }

private:
    GLuint _texture = 0;
    lark::TexturedQuad _quad;
    lark::QuadCommand _command;
};

/// The GL stencil and depth-write state a clipping node must leave as it found it.
struct StencilState {
    GLboolean enabled = GL_FALSE;
    GLint writeMask = 0, func = 0, ref = 0, valueMask = 0, fail = 0, depthFail = 0, depthPass = 0;
    GLboolean depthWrite = GL_FALSE;
    GLboolean colorWrite[4] = {};

    // Queries the live GL state, so it is meaningful only when called inside the render pass.
    static StencilState read() {
        StencilState s;
        s.enabled = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.writeMask);
        glGetIntegerv(GL_STENCIL_FUNC, &s.func);
        glGetIntegerv(GL_STENCIL_REF, &s.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.valueMask);
        glGetIntegerv(GL_STENCIL_FAIL, &s.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.depthPass);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrite);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorWrite);
        return s;
    }

    bool operator==(const StencilState& o) const {
        return enabled == o.enabled && writeMask == o.writeMask && func == o.func && ref == o.ref &&
               valueMask == o.valueMask && fail == o.fail && depthFail == o.depthFail &&
               depthPass == o.depthPass && depthWrite == o.depthWrite && colorWrite[0] == o.colorWrite[0] &&
               colorWrite[1] == o.colorWrite[1] && colorWrite[2] == o.colorWrite[2] &&
               colorWrite[3] == o.colorWrite[3];
    }
};

// Prints every field except the colour write mask, which operator== still compares.
std::ostream& operator<<(std::ostream& out, const StencilState& s) {
    return out << "{test " << int(s.enabled) << ", write mask " << s.writeMask << ", func " << s.func
               << " ref " << s.ref << " mask " << s.valueMask << ", ops " << s.fail << " " << s.depthFail
               << " " << s.depthPass << ", depth write " << int(s.depthWrite) << "}";
}

/// A node that, inside the render pass, first runs its setup (if any) and
/// then records the stencil state.
class Probe : public Node {
public:
    static Probe* create(std::vector<StencilState>* seen, std::function<void()> setup = {}) {
        return lark::makeRef<Probe>([&](Probe* probe) {
            probe->_seen = seen;
            probe->_setup = std::move(setup);
            return true;
        });
    }

    // The lambda runs when the renderer executes the command, not at draw time, so it captures the
    // state at this point in the command order.
    void draw(lark::Renderer* renderer, const lark::Mat4&, uint32_t) override {
        _command.init(_globalZOrder);
        _command.func = [this]() {
            if (_setup) {
                _setup();
            }
            _seen->push_back(StencilState::read());
        };
        renderer->addCommand(&_command);
    }

private:
    std::vector<StencilState>* _seen = nullptr;
    std::function<void()> _setup;
    lark::CustomCommand _command;
};

class ClippingNodeTest : public lark::test::RenderFixture {
protected:
    /// A draw node filling the rectangle in green (which must never show).
    static DrawNode* rectangle(float x, float y, float w, float h) {
        DrawNode* node = DrawNode::create();
        const Vec2 corners[4] = {Vec2(x, y), Vec2(x + w, y), Vec2(x + w, y + h), Vec2(x, y + h)};
        // A zero border width leaves only the filled polygon.
        node->drawPolygon(corners, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 0, 0, 0));
        return node;
    }

    static LayerColor* fill(Color4B colour = Color4B(255, 0, 0, 255)) { return LayerColor::create(colour); }

    /// Draws a scene holding the node, with probes of the stencil state right
    /// before and right after it.
    void drawFrameWith(Node* node, std::function<void()> setup = {}) {
        lark::Scene* scene = lark::Scene::create();
        _states.clear();
        // The probes sit at z -1 and 1, so their commands come right before and after the node at
        // z 0; only the first probe runs the setup, so the state is changed before the clipped
        // subtree draws.
        scene->addChild(Probe::create(&_states, std::move(setup)), -1);
        scene->addChild(node);
        scene->addChild(Probe::create(&_states), 1);
        if (_director->getRunningScene()) {
            _director->replaceScene(scene);
        } else {
            _director->runWithScene(scene);
        }
        // Every mainLoop draws one frame and adds one before/after pair to _states.
        glClear(GL_COLOR_BUFFER_BIT);
        _director->mainLoop();
    }

    lark::test::PixelImage frame() const { return lark::test::readPixels(0, 0, kSize, kSize); }

    /// The clipped subtree left the stencil state as it found it.
    ::testing::AssertionResult stateRestored() const {
        // An empty or odd count means a probe did not run, so there is no complete pair to
        // compare.
        if (_states.empty() || _states.size() % 2 != 0) {
            return ::testing::AssertionFailure() << _states.size() << " probes ran";
        }
        // One pair per drawn frame.
        for (size_t i = 0; i < _states.size(); i += 2) {
            if (!(_states[i] == _states[i + 1])) {
                return ::testing::AssertionFailure()
                       << "before " << _states[i] << ", after " << _states[i + 1];
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<StencilState> _states;
};

TEST_F(ClippingNodeTest, TheSurfaceHasEightStencilBits) {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    // The nesting-limit test below depends on this: eight bits allow eight nested clips.
    EXPECT_EQ(bits, 8);
}

TEST_F(ClippingNodeTest, ChildrenShowOnlyInsideTheStencilOrOnlyOutsideWhenInverted) {
    struct Case {
        const char* name;
        bool inverted;
        bool layerStencil; // a colour layer (as the edit box uses) instead of a draw node
    };
    const Case cases[] = {
        {"draw node", false, false},
        {"draw node, inverted", true, false},
        {"colour layer", false, true},
        {"colour layer, inverted", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inverted = c.inverted;
        ClippingNode* clip = ClippingNode::create();
        // A new clip starts at threshold 1 and not inverted; the cases below rely on those
        // defaults.
        EXPECT_EQ(clip->getAlphaThreshold(), 1.0f);
        EXPECT_FALSE(clip->isInverted());
        if (c.layerStencil) {
            // A fully transparent layer still marks the stencil, since at threshold 1 no alpha
            // test drops its pixels.
            LayerColor* stencil = LayerColor::create(Color4B(0, 0, 0, 0), 32, 32);
            stencil->setPosition(16, 16);
            clip->setStencil(stencil);
        } else {
            clip->setStencil(rectangle(16, 16, 32, 32));
        }
        clip->setInverted(inverted);
        clip->addChild(fill());
        drawFrameWith(clip);
        const auto image = frame();
        const std::string picture = std::string("clip_") + (inverted ? "inverted" : "plain");
        const Rgba inside = inverted ? kBlack : kRed, outside = inverted ? kRed : kBlack;
        // The square at 16..48 and the four bands around it cover the rest of the frame.
        EXPECT_TRUE(regionNear(image, 16, 16, 32, 32, inside, 0, picture));
        EXPECT_TRUE(regionNear(image, 0, 0, kSize, 16, outside, 0, picture));
        EXPECT_TRUE(regionNear(image, 0, 48, kSize, 16, outside, 0, picture));
        EXPECT_TRUE(regionNear(image, 0, 16, 16, 32, outside, 0, picture));
        EXPECT_TRUE(regionNear(image, 48, 16, 16, 32, outside, 0, picture));
        // The stencil's bit cleared by a full-window quad, the stencil, the child.
        EXPECT_EQ(_renderer->getDrawnBatches(), 3u);
        // The vertex count is 4 for the full-window quad, then 4 for a layer stencil or 6 for the
        // draw-node square, then 4 for the fill.
        EXPECT_EQ(_renderer->getDrawnVertices(), 4u + (c.layerStencil ? 4u : 6u) + 4u);
        EXPECT_TRUE(stateRestored());
        // -1 after the frame means the clip handed back its stencil layer.
        EXPECT_EQ(ClippingNode::getLayer(), -1);
    }
}

TEST_F(ClippingNodeTest, NestedClippingIntersectsAndOrdersChildrenAroundTheNode) {
    ClippingNode* outer = ClippingNode::create();
    outer->setStencil(rectangle(0, 0, 40, 64));
    ClippingNode* inner = ClippingNode::create();
    inner->setStencil(rectangle(24, 0, 40, 64));
    inner->addChild(fill(Color4B(255, 0, 0, 255)));
    // Outer keeps x 0..40 and inner keeps 24..64, so red shows only in their overlap, 24..40.
    outer->addChild(inner, 1);
    // Drawn before the inner node, clipped by the outer one only.
    outer->addChild(fill(Color4B(0, 255, 0, 255)), -1);
    drawFrameWith(outer);
    const auto image = frame();
    // Green at z -1 shows at 0..24; at 24..40 the red fill drawn after it covers it.
    EXPECT_TRUE(regionNear(image, 0, 0, 24, kSize, kGreen, 0, "clip_nested"));
    EXPECT_TRUE(regionNear(image, 24, 0, 16, kSize, kRed, 0, "clip_nested"));
    EXPECT_TRUE(regionNear(image, 40, 0, 24, kSize, kBlack, 0, "clip_nested"));
    EXPECT_EQ(ClippingNode::getLayer(), -1);
}

TEST_F(ClippingNodeTest, TheStencilStateAfterTheClippedSubtreeIsTheStateBefore) {
    struct Case {
        const char* name;
        bool enabled;
        GLenum func;
        GLint ref;
        GLuint valueMask, writeMask;
        GLenum fail, depthFail, depthPass;
    };
    const Case cases[] = {
        {"defaults", false, GL_ALWAYS, 0, 0xFF, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP},
        {"test on", true, GL_ALWAYS, 3, 0x0F, 0xF0, GL_INCR, GL_DECR, GL_INVERT},
        {"test off, odd settings", false, GL_LEQUAL, 7, 0x3C, 0x81, GL_ZERO, GL_REPLACE, GL_INCR_WRAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClippingNode* outer = ClippingNode::create();
        outer->setStencil(rectangle(0, 0, 40, 64));
        ClippingNode* inner = ClippingNode::create();
        inner->setStencil(rectangle(24, 0, 40, 64));
        inner->setInverted(true);
        inner->addChild(fill());
        outer->addChild(inner);
        drawFrameWith(outer, [&c]() {
            (c.enabled ? glEnable : glDisable)(GL_STENCIL_TEST);
            glStencilFunc(c.func, c.ref, c.valueMask);
            glStencilMask(c.writeMask);
            glStencilOp(c.fail, c.depthFail, c.depthPass);
        });
        EXPECT_TRUE(stateRestored());
        // _states[0] is the probe before the clip, which confirms the setup took effect before the
        // clipped subtree drew.
        EXPECT_EQ(_states[0].enabled, c.enabled);
        EXPECT_EQ(_states[0].func, GLint(c.func));
        EXPECT_EQ(ClippingNode::getLayer(), -1);
    }
    // Puts the stencil state back to the defaults, so later tests in the same GL context start
    // from them.
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilMask(0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

TEST_F(ClippingNodeTest, TheAlphaThresholdCutsASoftStencil) {
    // Four columns of rising alpha: 0, 64, 192, 255.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    _textures.push_back(texture);
    lark::GLStateCache::bindTexture2D(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A 4x1 texture stretched over the frame with nearest filtering, so each texel becomes a
    // 16-pixel column.
    const uint8_t pixels[16] = {0, 0, 0, 0, 64, 64, 64, 64, 192, 192, 192, 192, 255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);

    struct Case {
        float threshold;
        int firstShownColumn; // of the four 16-pixel columns
    };
    // A column shows when its alpha is above the threshold: 0.5 keeps 192 and 255 (columns 2 and
    // 3), 0.1 keeps 64 and up, 0.8 keeps only 255, and 1.0 runs no alpha test, so even alpha 0
    // shows.
    const Case cases[] = {{1.0f, 0}, {0.5f, 2}, {0.1f, 1}, {0.8f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold);
        ClippingNode* clip = ClippingNode::create();
        QuadNode* stencil = QuadNode::create(texture, lark::Size(kSize, kSize));
        clip->setStencil(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(fill());
        drawFrameWith(clip);
        const auto image = frame();
        const int edge = c.firstShownColumn * 16;
        const std::string picture = "clip_alpha_threshold";
        if (edge > 0) {
            EXPECT_TRUE(regionNear(image, 0, 0, edge, kSize, kBlack, 0, picture));
        }
        EXPECT_TRUE(regionNear(image, edge, 0, kSize - edge, kSize, kRed, 0, picture));
        // The stencil switches to the alpha-test program only below threshold 1.
        EXPECT_EQ(stencil->getGLProgram() ==
                      lark::GLProgramCache::getInstance()->getProgram(
                          lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV),
                  c.threshold < 1.0f);
    }
}

// A stencil node whose program setter runs a hook once it has taken its
// program, once armed.
class HookedStencilPart : public DrawNode {
public:
    static HookedStencilPart* create() {
        // The nothrow allocation goes to makeRef together with the init call.
        return lark::makeRef(new (std::nothrow) HookedStencilPart(),
                             [](HookedStencilPart* n) { return n->init(); });
    }
    void setGLProgram(lark::GLProgram* program) override {
        // The hook runs only after the base setter has stored the program, so siblings are added
        // in the middle of the walk that hands out programs.
        DrawNode::setGLProgram(program);
        runOnce(hook);
    }
    std::function<void()> hook;
};

// The alpha test's program goes to every node of the stencil, through each
// node's overridable setter: one whose setter gives its parent many more
// children (the list grows into new memory) must not leave the walk on the
// old list, and the newcomers are given the program too.
TEST_F(ClippingNodeTest, AStencilPartWhoseProgramSetterAddsSiblings) {
    ClippingNode* clip = ClippingNode::create();
    DrawNode* stencil = rectangle(16, 16, 32, 32);
    HookedStencilPart* part = HookedStencilPart::create();
    stencil->addChild(part);
    stencil->addChild(rectangle(0, 0, 4, 4));
    // The stencil starts with 2 children; the hook's 64 bring it to the 66 checked below.
    part->hook = [stencil] {
        for (int i = 0; i < 64; ++i) {
            stencil->addChild(rectangle(0, 0, 4, 4));
        }
    };
    clip->setStencil(stencil);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(fill());
    drawFrameWith(clip);
    lark::GLProgram* alphaTest = lark::GLProgramCache::getInstance()->getProgram(
        lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
    ASSERT_EQ(stencil->getChildrenCount(), 66u);
    for (Node* child : stencil->getChildren()) {
        EXPECT_EQ(child->getGLProgram(), alphaTest);
    }
}

TEST_F(ClippingNodeTest, WithoutChildrenNothingIsDrawnAndWithoutAStencilNothingIsInside) {
    ClippingNode* empty = ClippingNode::create();
    empty->setStencil(rectangle(16, 16, 32, 32));
    drawFrameWith(empty);
    // A clip with no children queues nothing, not even its stencil.
    EXPECT_EQ(_renderer->getDrawnBatches(), 0u);
    EXPECT_TRUE(regionNear(frame(), 0, 0, kSize, kSize, kBlack, 0, "clip_empty"));

    // No stencil: an empty shape, so everything is outside it.
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        ClippingNode* clip = ClippingNode::create();
        clip->setInverted(inverted);
        clip->addChild(fill());
        drawFrameWith(clip);
        // With no stencil, a plain clip hides the fill and an inverted one shows all of it.
        EXPECT_TRUE(regionNear(frame(), 0, 0, kSize, kSize, inverted ? kRed : kBlack, 0, "clip_no_stencil"));
        EXPECT_EQ(ClippingNode::getLayer(), -1);
    }
}

TEST_F(ClippingNodeTest, NestingBeyondTheStencilBitsIsRefusedAndDrawsUnclipped) {
    // Eight levels clip to the square; a ninth, with a small stencil, finds
    // no bit: it logs, its stencil neither shows nor clips.
    ClippingNode* outermost = nullptr;
    ClippingNode* innermost = nullptr;
    for (int level = 0; level < 9; ++level) {
        ClippingNode* clip = ClippingNode::create();
        // The ninth clip's small square at 20..28 must neither show green nor cut the fill.
        clip->setStencil(level < 8 ? rectangle(16, 16, 32, 32) : rectangle(20, 20, 8, 8));
        if (innermost) {
            innermost->addChild(clip);
        } else {
            outermost = clip;
        }
        innermost = clip;
    }
    innermost->addChild(fill());

    testing::internal::CaptureStdout();
    drawFrameWith(outermost);
    // A second frame, so the log line can be checked to appear once rather than once per frame.
    _director->mainLoop();
    const std::string output = testing::internal::GetCapturedStdout();

    const auto image = frame();
    // Red fills the square left by the eight working levels; the ninth level adds no clipping
    // inside it.
    EXPECT_TRUE(regionNear(image, 16, 16, 32, 32, kRed, 0, "clip_too_deep"));
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, 16, kBlack, 0, "clip_too_deep"));
    EXPECT_TRUE(regionNear(image, 48, 16, 16, 48, kBlack, 0, "clip_too_deep"));
    EXPECT_TRUE(stateRestored());
    EXPECT_EQ(ClippingNode::getLayer(), -1);
    const std::string line = "ClippingNode: no stencil bit left";
    const size_t first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(line, first + 1), std::string::npos) << "logged once, not every frame";
}

TEST_F(ClippingNodeTest, TheStencilEntersAndExitsWithTheNode) {
    ClippingNode* clip = ClippingNode::create();
    Node* stencil = rectangle(0, 0, 8, 8);
    // The extra reference keeps the stencil alive after the clip leaves the scene, so its state
    // can still be read; the release below returns it.
    stencil->retain();
    clip->setStencil(stencil);
    clip->addChild(fill());
    drawFrameWith(clip);
    EXPECT_TRUE(stencil->isRunning());
    clip->removeFromParent();
    EXPECT_FALSE(stencil->isRunning());
    stencil->release();
}

} // namespace
