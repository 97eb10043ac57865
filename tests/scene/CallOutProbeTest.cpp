// Members of the tree that call an overridable member of a node and then go
// on: a subclass whose override does one hostile thing (lets go of the node
// it was called on), called the way a program calls it, with no hold of its
// own on the node.

#include "core/Director.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/FontFixtures.h"
#include "scene/Label.h"
#include "scene/LabelAtlas.h"
#include "scene/LabelRig.h"
#include "scene/Node.h"
#include "scene/OnceHook.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/TextFieldDelegate.h"
#include "scene/TextFieldTTF.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Node;
using lark::Vec3;
using lark::test::runOnce;

// A node whose overridable members run a hook once they have done their
// work, once armed: nothing of the node is touched after the hook.
class HookedNode : public Node {
public:
    static HookedNode* create() {
        return lark::makeRef(new (std::nothrow) HookedNode(), [](HookedNode* n) { return n->init(); });
    }
    void setPositionZ(float z) override {
        Node::setPositionZ(z);
        runOnce(onSetPositionZ);
    }
    void reorderChild(Node* child, int32_t localZOrder) override {
        Node::reorderChild(child, localZOrder);
        runOnce(onReorderChild);
    }
    std::function<void()> onSetPositionZ;
    std::function<void()> onReorderChild;
};

// A sprite whose texture and size setters run a hook first, once armed.
class HookedSprite : public lark::Sprite {
public:
    static HookedSprite* create() {
        return lark::makeRef(new (std::nothrow) HookedSprite(), [](HookedSprite* s) { return s->init(); });
    }
    using lark::Sprite::setTexture;
    void setTexture(lark::Texture2D* texture) override {
        runOnce(onSetTexture);
        lark::Sprite::setTexture(texture);
    }
    void setContentSize(const lark::Size& size) override {
        runOnce(onSetContentSize);
        lark::Sprite::setContentSize(size);
    }
    std::function<void()> onSetTexture;
    std::function<void()> onSetContentSize;
};

// A character-map label whose atlas step runs a hook first, once armed.
class HookedLabelAtlas : public lark::LabelAtlas {
public:
    static HookedLabelAtlas* create() {
        return lark::makeRef(new (std::nothrow) HookedLabelAtlas(), [](HookedLabelAtlas*) { return true; });
    }
    void updateAtlasValues() override {
        runOnce(hook);
        lark::LabelAtlas::updateAtlasValues();
    }
    std::function<void()> hook;
};

// A batch whose reorderChild runs a hook once it has done its work, once armed.
class HookedBatch : public lark::SpriteBatchNode {
public:
    static HookedBatch* create(lark::Texture2D* texture) {
        return lark::makeRef(new (std::nothrow) HookedBatch(),
                             [texture](HookedBatch* b) { return b->initWithTexture(texture, 4); });
    }
    void reorderChild(Node* child, int32_t localZOrder) override {
        lark::SpriteBatchNode::reorderChild(child, localZOrder);
        runOnce(hook);
    }
    std::function<void()> hook;
};

// A label whose shader choice runs a hook instead, once armed; its program
// setter and its shadow run theirs first.
class HookedLabel : public lark::Label {
public:
    static HookedLabel* create() {
        return lark::makeRef(new (std::nothrow) HookedLabel(), [](HookedLabel*) { return true; });
    }
    void updateShaderProgram() override {
        if (std::function<void()> armed = std::exchange(onUpdateShaderProgram, nullptr)) {
            armed();
        } else {
            lark::Label::updateShaderProgram();
        }
    }
    void setGLProgramState(lark::GLProgramState* state) override {
        runOnce(onSetGLProgramState);
        lark::Label::setGLProgramState(state);
    }
    void enableShadow(const lark::Color4B& color, const lark::Size& offset, int blurRadius) override {
        runOnce(onEnableShadow);
        lark::Label::enableShadow(color, offset, blurRadius);
    }
    std::function<void()> onUpdateShaderProgram;
    std::function<void()> onSetGLProgramState;
    std::function<void()> onEnableShadow;
};

class NodeCallOutProbe : public ::testing::Test {
protected:
    void SetUp() override {
        _parent = HookedNode::create();
        _parent->retain();
        _child = HookedNode::create();
        _parent->addChild(_child);
        _harness.frame(); // the pool lets go: the parent holds the child's only reference
        ASSERT_EQ(_child->getReferenceCount(), 1u);
    }
    void TearDown() override { _parent->release(); }

    lark::test::DirectorHarness _harness;
    HookedNode* _parent = nullptr;
    HookedNode* _child = nullptr;
};

// setPosition3D sets the depth through the node's own setPositionZ, then the
// plane position through its setPosition: a depth setter that takes the node
// out of its parent must not leave the second call on a freed node.
TEST_F(NodeCallOutProbe, Position3DWhoseDepthSetterTakesTheNodeAway) {
    HookedNode* child = _child;
    child->onSetPositionZ = [child] { child->removeFromParent(); };
    child->setPosition3D(Vec3(1, 2, 3));
    EXPECT_EQ(_parent->getChildrenCount(), 0u);
}

// A node's new z goes to its parent's reorderChild, then the node marks its
// listeners' order: a parent whose reorderChild removes the node must not
// leave the node's own step reading it freed.
TEST_F(NodeCallOutProbe, LocalZOrderWhoseParentReorderTakesTheNodeAway) {
    HookedNode* parent = _parent;
    HookedNode* child = _child;
    parent->onReorderChild = [parent, child] { parent->removeChild(child, true); };
    child->setLocalZOrder(7);
    EXPECT_EQ(_parent->getChildrenCount(), 0u);
}

// Members of a sprite that call one overridable member of their own and
// then go on (to another): the first takes the node away (its
// parent held its last reference), and the member must not go on with a
// freed node.
TEST_F(NodeCallOutProbe, MembersWhoseFirstOwnStepTakesTheNodeAway) {
    using lark::Rect;
    using lark::Size;
    struct Case {
        const char* name;
        // Makes the node, arms its hook with the hostile step, and calls the member.
        std::function<Node*()> make;
        std::function<void(Node*, std::function<void()>)> arm;
        std::function<void(Node*)> call;
    };
    const auto armTexture = [](Node* n, std::function<void()> step) {
        static_cast<HookedSprite*>(n)->onSetTexture = step;
    };
    const std::vector<Case> cases = {
        {"a sprite's texture by file name", [] { return HookedSprite::create(); }, armTexture,
         [](Node* n) { static_cast<lark::Sprite*>(n)->setTexture(std::string("no-such-picture.png")); }},
        {"a sprite's texture rectangle", [] { return HookedSprite::create(); },
         [](Node* n, std::function<void()> step) { static_cast<HookedSprite*>(n)->onSetContentSize = step; },
         [](Node* n) { static_cast<lark::Sprite*>(n)->setTextureRect(Rect(0, 0, 4, 4), false, Size(8, 8)); }},
        {"a sprite's frame", [] { return HookedSprite::create(); }, armTexture,
         [](Node* n) {
             // Another texture than the sprite's: an empty one will do.
             auto* texture = new lark::Texture2D();
             static_cast<lark::Sprite*>(n)->setSpriteFrame(lark::SpriteFrame::createWithTexture(
                 texture, Rect(0, 0, 4, 4), false, lark::Vec2::ZERO, Size(4, 4)));
             texture->release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = c.make();
        ASSERT_NE(node, nullptr);
        const size_t children = _parent->getChildrenCount();
        _parent->addChild(node);
        _harness.frame(); // the pool lets go: the parent holds the node's only reference
        ASSERT_EQ(node->getReferenceCount(), 1u);
        c.arm(node, [node] { node->removeFromParent(); });
        c.call(node);
        EXPECT_EQ(_parent->getChildrenCount(), children);
    }
}

// Turning a label's effect off asks the label's own shader choice, then marks
// what the effect left: a label whose choice takes it away (its parent held
// its last reference) must not leave the rest of the member on a freed label.
TEST_F(NodeCallOutProbe, DisableEffectWhoseShaderChoiceTakesTheLabelAway) {
    HookedLabel* label = HookedLabel::create();
    _parent->addChild(label);
    _harness.frame();
    ASSERT_EQ(label->getReferenceCount(), 1u);
    label->onUpdateShaderProgram = [label] { label->removeFromParent(); };
    label->disableEffect();
    EXPECT_EQ(_parent->getChildrenCount(), 1u);
}

// The label's other members that ask its shader choice and go on: a
// TrueType font set, an outline, a glow, and the outline turned off. A
// choice that takes the label away (its parent held its last reference)
// must not leave the rest of the member on a freed label.
class LabelCallOutProbe : public lark::test::LabelRig {};

TEST_F(LabelCallOutProbe, EffectsWhoseShaderChoiceTakesTheLabelAway) {
    using lark::Color4B;
    using lark::TTFConfig;
    struct Case {
        const char* name;
        std::function<void(HookedLabel*)> before;
        std::function<void(HookedLabel*)> call;
    };
    const auto nothing = [](HookedLabel*) {};
    const std::vector<Case> cases = {
        {"a TrueType font", nothing,
         [](HookedLabel* l) { l->setTTFConfig(TTFConfig(lark::test::kDejaVuSans, 30)); }},
        {"an outline", nothing, [](HookedLabel* l) { l->enableOutline(Color4B::RED, 2); }},
        {"a glow", nothing, [](HookedLabel* l) { l->enableGlow(Color4B::RED); }},
        {"the outline turned off", [](HookedLabel* l) { l->enableOutline(Color4B::RED, 2); },
         [](HookedLabel* l) { l->disableEffect(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedLabel* label = HookedLabel::create();
        ASSERT_TRUE(label->setTTFConfig(TTFConfig(lark::test::kDejaVuSans, 24)));
        label->setString("abc");
        c.before(label);
        Node* parent = HookedNode::create();
        _scene->addChild(parent);
        parent->addChild(label);
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        ASSERT_EQ(label->getReferenceCount(), 1u);
        label->onUpdateShaderProgram = [label] { label->removeFromParent(); };
        c.call(label);
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        parent->removeFromParent();
    }
}

// The label's members whose own overridable steps come before the rest: a
// character map's atlas sets the batch's program (setGLProgramState), then
// goes on with the label's letters and shader; a font definition with a shadow turns the shadow on
// (enableShadow), then marks the definition fixed. A step that takes the
// label away (its parent held its last reference) must not leave the rest
// on a freed label.
TEST_F(LabelCallOutProbe, StepsThatTakeTheLabelAwayBeforeTheRest) {
    lark::Texture2D* texture =
        _director->getTextureCache()->loadTexture(lark::test::fontFixture("digits.png"));
    struct Case {
        const char* name;
        std::function<void()> HookedLabel::*hook;
        std::function<void(HookedLabel*)> call;
    };
    const std::vector<Case> cases = {
        {"a character map's atlas", &HookedLabel::onSetGLProgramState,
         [texture](HookedLabel* l) { l->setCharMapTexture(texture, 16, 32, '0'); }},
        {"a font definition with a shadow", &HookedLabel::onEnableShadow,
         [](HookedLabel* l) {
             lark::TextStyle style;
             style.shadow.enabled = true;
             l->setFontDefinition(style);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedLabel* label = HookedLabel::create();
        Node* parent = HookedNode::create();
        _scene->addChild(parent);
        parent->addChild(label);
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        ASSERT_EQ(label->getReferenceCount(), 1u);
        label->*c.hook = [label] { label->removeFromParent(); };
        c.call(label);
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        parent->removeFromParent();
    }
}

// A character-map label's text goes through its overridable atlas step,
// then sets its size: a step that takes the label away (its parent held its
// last reference) must not leave the rest on a freed label.
TEST_F(LabelCallOutProbe, CharMapTextWhoseAtlasStepTakesTheLabelAway) {
    lark::Texture2D* texture =
        _director->getTextureCache()->loadTexture(lark::test::fontFixture("digits.png"));
    HookedLabelAtlas* label = HookedLabelAtlas::create();
    ASSERT_TRUE(label->initWithString("12", texture, 16, 32, '0'));
    Node* parent = HookedNode::create();
    _scene->addChild(parent);
    parent->addChild(label);
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(label->getReferenceCount(), 1u);
    label->hook = [label] { label->removeFromParent(); };
    label->setString("345");
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->removeFromParent();
}

// A batched sprite's new z goes to its parent's reorderChild, then the
// sprite marks its listeners and stores the z: a parent whose reorder takes
// the sprite away (it held the sprite's last reference) must not leave the
// rest on a freed sprite.
using SpriteCallOutProbe = LabelCallOutProbe;

TEST_F(SpriteCallOutProbe, ABatchedSpritesZWhoseParentReorderTakesItAway) {
    lark::Texture2D* texture =
        _director->getTextureCache()->loadTexture(lark::test::fontFixture("digits.png"));
    HookedBatch* batch = HookedBatch::create(texture);
    ASSERT_NE(batch, nullptr);
    _scene->addChild(batch);
    lark::Sprite* sprite = lark::Sprite::createWithTexture(texture);
    batch->addChild(sprite);
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(sprite->getReferenceCount(), 1u);
    batch->hook = [batch, sprite] { batch->removeChild(sprite, true); };
    sprite->setLocalZOrder(5);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    batch->removeFromParent();
}

// A backspace asks the field's delegate first, handing it the deleted
// character as a pointer into the field's text. The delegate may change the
// text (the backspace is then dropped): the character it was handed must
// still be readable after that change.
class TextFieldCallOutProbe : public lark::test::LabelRig {};

TEST_F(TextFieldCallOutProbe, ABackspaceWhoseDelegateRewritesTheTextReadsWhatItWasHanded) {
    class Rewriting : public lark::TextFieldDelegate {
    public:
        bool onTextFieldDeleteBackward(lark::TextFieldTTF* field, const char* deleted,
                                       size_t length) override {
            field->setString(std::string(4096, 'x'));
            heard = std::string(deleted, length);
            return false;
        }
        std::string heard;
    };
    lark::TextFieldTTF* field = lark::TextFieldTTF::create("", "Arial", 20);
    ASSERT_NE(field, nullptr);
    _scene->addChild(field);
    Rewriting delegate;
    field->setDelegate(&delegate);
    field->insertText("abcdefghijklmnopqrstuvwxyz", 26); // longer than a string keeps inline
    field->deleteBackward();
    EXPECT_EQ(delegate.heard, "z");
    EXPECT_EQ(field->getString(), std::string(4096, 'x'));
    field->setDelegate(nullptr);
}

} // namespace
