// Numbers no caller should give, handed to every public setter of the scene
// graph that takes one, and to the scheduler, the director and the GL view
// the nodes run on: none crashes, hangs or stops the engine (the stage's
// timer and action go on), under the sanitizers. What a number sets may
// draw nothing (a node at NaN) or be refused with a line.

#include "core/Director.h"
#include "core/GLView.h"
#include "core/Scheduler.h"
#include "platform/TextStyle.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Label.h"
#include "scene/LabelAtlas.h"
#include "scene/LayerColor.h"
#include "scene/LayerGradient.h"
#include "scene/MoveBy.h"
#include "scene/MoveTo.h"
#include "scene/RepeatForever.h"
#include "scene/Sequence.h"
#include "scene/Sprite.h"
#include "scene/TextFieldTTF.h"
#include "support/BadNumberStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace lark;

// A count or a size in whole units as a caller that got a float wrong would
// hand it on: the float's nearest int, or the largest for NaN.
int wholeOf(float number) {
    // NaN has no int to convert to, so it is sent to the largest int.
    if (std::isnan(number)) {
        return INT32_MAX;
    }
    // The range checks come before the cast because converting a float outside int's range is
    // undefined. Infinities clamp to INT32_MAX or INT32_MIN. Inside the range, int() drops the
    // fraction toward zero, so 3.7f gives 3 and -2.9f gives -2.
    return number >= 2147483647.0f ? INT32_MAX : number <= -2147483648.0f ? INT32_MIN : int(number);
}

// Adds a factory's result to the scene and hands it back, so one expression can both build and use
// it.
template <class T> T* added(Scene* scene, T* node) {
    // A factory that refuses its arguments gives null, and a null is passed through without being
    // added.
    if (node) {
        scene->addChild(node);
    }
    return node;
}

// A bare node that the scene keeps alive.
Node* plainNode(Scene* scene) {
    auto* node = new Node();
    scene->addChild(node);
    // Gives up the reference the node was made with, so the scene's hold decides how long the node
    // lives.
    node->release();
    return node;
}

// A label made with ordinary arguments, so only the member a case calls receives the bad number.
// The text mixes Latin and CJK glyphs.
Label* systemLabel(Scene* scene) {
    return added(scene, Label::createWithSystemFont("Vallorin 全部", "Arial", 12));
}

using Stage = lark::test::BadNumberStage;
// Has no members of its own: sweep and its scene come from the stage.
class BadNumbers : public Stage {};

TEST_F(BadNumbers, NoSetterOfTheSceneGraphStopsTheEngine) {
    // Captured by reference only in the setTTFConfig case, which needs a real TrueType file to
    // load.
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Each entry pairs a name with a lambda that gets a scene and one number to misuse.
    sweep({
        {"Node::setPosition", [](Scene* s, float v) { plainNode(s)->setPosition(v, v); }},
        {"Node::setPositionZ", [](Scene* s, float v) { plainNode(s)->setPositionZ(v); }},
        {"Node::setNormalizedPosition",
         [](Scene* s, float v) { plainNode(s)->setNormalizedPosition(Vec2(v, v)); }},
        {"Node::setScale", [](Scene* s, float v) { plainNode(s)->setScale(v); }},
        {"Node::setRotation", [](Scene* s, float v) { plainNode(s)->setRotation(v); }},
        {"Node::setRotation3D", [](Scene* s, float v) { plainNode(s)->setRotation3D(Vec3(v, v, v)); }},
        {"Node::setSkewX", [](Scene* s, float v) { plainNode(s)->setSkewX(v); }},
        {"Node::setAnchorPoint", [](Scene* s, float v) { plainNode(s)->setAnchorPoint(Vec2(v, v)); }},
        {"Node::setContentSize", [](Scene* s, float v) { plainNode(s)->setContentSize(Size(v, v)); }},
        {"Node::scheduleCallback interval",
         [](Scene* s, float v) { plainNode(s)->scheduleCallback([](float) {}, v, "k"); }},
        {"Node::scheduleCallbackOnce delay",
         [](Scene* s, float v) { plainNode(s)->scheduleCallbackOnce([](float) {}, v, "k"); }},
        {"Sprite::setPosition, setScale, setRotation",
         [](Scene* s, float v) {
             // A sprite with no texture, moved, scaled and turned by the same number.
             Sprite* sprite = added(s, Sprite::create());
             sprite->setPosition(v, v);
             sprite->setScale(v);
             sprite->setRotation(v);
         }},
        {"Sprite::setGlobalZOrder",
         [](Scene* s, float v) { added(s, Sprite::create())->setGlobalZOrder(v); }},
        {"Sprite::setPositionZ", [](Scene* s, float v) { added(s, Sprite::create())->setPositionZ(v); }},
        {"Sprite::setTextureRect",
         [](Scene* s, float v) { added(s, Sprite::create())->setTextureRect(Rect(v, v, v, v)); }},
        {"Sprite::setContentSize",
         [](Scene* s, float v) { added(s, Sprite::create())->setContentSize(Size(v, v)); }},
        {"Label::createWithSystemFont size",
         [](Scene* s, float v) { added(s, Label::createWithSystemFont("全部", "Arial", v)); }},
        {"Label::createWithSystemFont dimensions",
         [](Scene* s, float v) {
             // Only the dimensions are bad here. The font size stays at 12, so a failure points at
             // the box.
             added(s, Label::createWithSystemFont("Vallorin 全部", "Arial", 12, Size(v, v)));
         }},
        {"Label::setSystemFontSize", [](Scene* s, float v) { systemLabel(s)->setSystemFontSize(v); }},
        {"Label::setScale", [](Scene* s, float v) { systemLabel(s)->setScale(v); }},
        {"Label::enableShadow",
         [](Scene* s, float v) { systemLabel(s)->enableShadow(Color4B::BLACK, Size(v, v), wholeOf(v)); }},
        {"Label::enableOutline",
         [](Scene* s, float v) { systemLabel(s)->enableOutline(Color4B::BLACK, wholeOf(v)); }},
        {"Label::setFontDefinition",
         [](Scene* s, float v) {
             // Every numeric field of the style gets the number. fontSize is whole, so it goes
             // through wholeOf.
             TextStyle style;
             style.fontName = "Arial";
             style.fontSize = wholeOf(v);
             style.dimensions = Size(v, v);
             // Shadow and stroke are switched on so that their offset, blur, opacity and size are
             // actually read.
             style.shadow.enabled = true;
             style.shadow.offset = Size(v, v);
             style.shadow.blur = v;
             style.shadow.opacity = v;
             style.stroke.enabled = true;
             style.stroke.size = v;
             systemLabel(s)->setFontDefinition(style);
         }},
        {"Label::setTTFConfig size and outline",
         [&ttf](Scene* s, float v) {
             // The label starts with no text, so both configs apply before any glyph exists.
             auto* label = added(s, Label::createWithSystemFont("", "Arial", 12));
             // The first config carries the bad font size, and the second a normal size with the
             // bad outline.
             label->setTTFConfig(TTFConfig(ttf, wholeOf(v), GlyphCollection::DYNAMIC, nullptr, false, 0));
             label->setTTFConfig(TTFConfig(ttf, 12, GlyphCollection::DYNAMIC, nullptr, false, wholeOf(v)));
             // Setting text makes the label lay out glyphs under the last config.
             label->setString("ab");
         }},
        {"Label::setCharMapTexture",
         [](Scene* s, float v) {
             auto* label = added(s, Label::createWithSystemFont("", "Arial", 12));
             // Every whole argument of the character map receives the same converted number.
             label->setCharMapTexture(Sprite::create()->getTexture(), wholeOf(v), wholeOf(v), wholeOf(v));
             label->setString("ab");
         }},
        {"LabelAtlas::initWithString",
         [](Scene* s, float v) {
             // The atlas is initialised before it joins the scene, and it is added whether or not
             // the init accepts the numbers.
             LabelAtlas* atlas = LabelAtlas::create();
             atlas->initWithString("0123", Sprite::create()->getTexture(), wholeOf(v), wholeOf(v),
                                   wholeOf(v));
             added(s, atlas);
         }},
        {"TextFieldTTF::create size",
         [](Scene* s, float v) { added(s, TextFieldTTF::create("Vallorin", "Arial", v)); }},
        {"LayerColor::create size",
         [](Scene* s, float v) { added(s, LayerColor::create(Color4B::RED, v, v)); }},
        {"LayerGradient::setVector",
         [](Scene* s, float v) { added(s, LayerGradient::create())->setVector(Vec2(v, v)); }},
        {"ClippingNode::setAlphaThreshold",
         [](Scene* s, float v) {
             // The stencil is set before the threshold and a child is added after it, so the clip
             // has something to test and something to cut.
             ClippingNode* clipping = added(s, ClippingNode::create());
             clipping->setStencil(Sprite::create());
             clipping->setAlphaThreshold(v);
             clipping->addChild(Sprite::create());
         }},
        {"DrawNode points, lines and polygons",
         [](Scene* s, float v) {
             DrawNode* draw = added(s, DrawNode::create());
             // The number serves as both the place and the point size.
             draw->drawPoint(Vec2(v, v), v, Color4F::RED);
             draw->drawLine(Vec2(v, v), Vec2::ZERO, Color4F::RED);
             const Vec2 corners[3] = {Vec2(v, 0), Vec2(0, v), Vec2(v, v)};
             // Three corners and a border width all come from the number.
             draw->drawPolygon(corners, 3, Color4F::RED, v, Color4F::BLUE);
         }},
        {"MoveBy, MoveTo durations and places",
         [](Scene* s, float v) {
             Node* node = plainNode(s);
             // create may refuse a bad duration and return null, so the action only runs when one
             // was made.
             if (auto* move = MoveBy::create(v, Vec3(v, v, 0))) {
                 node->runAction(move);
             }
             // The duration stays at one second, so only the destination is bad.
             if (auto* move = MoveTo::create(1.0f, Vec3(v, v, 0))) {
                 node->runAction(move);
             }
         }},
        {"FiniteTimeAction::setDuration in a repeated sequence",
         [](Scene* s, float v) {
             auto* move = MoveBy::create(0.5f, Vec3(1, 0, 0));
             // The duration is set after create, so it does not pass through create's own handling
             // of a bad value.
             move->setDuration(v);
             // A repeated sequence whose first step's length comes from the number and whose
             // second step lasts zero: a zero or NaN total is where a loop could repeat with no
             // time passing.
             plainNode(s)->runAction(
                 RepeatForever::create(Sequence::create(move, MoveBy::create(0, Vec3(1, 0, 0)), nullptr)));
         }},
        {"Scheduler::setTimeScale",
         [](Scene*, float v) { Director::getInstance()->getScheduler()->setTimeScale(v); }},
        {"Scheduler::update", [](Scene*, float v) { Director::getInstance()->getScheduler()->update(v); }},
        {"Director::setAnimationInterval",
         [](Scene*, float v) { Director::getInstance()->setAnimationInterval(v); }},
        {"GLView::setDesignResolutionSize",
         [](Scene*, float v) {
             // Width and height both take the number under the ShowAll policy.
             Director::getInstance()->getGLView()->setDesignResolutionSize(v, v, ResolutionPolicy::ShowAll);
         }},
        {"GLView::setViewPortInPoints, setScissorInPoints",
         [](Scene*, float v) {
             Director::getInstance()->getGLView()->setViewPortInPoints(v, v, v, v);
             Director::getInstance()->getGLView()->setScissorInPoints(v, v, v, v);
         }},
        {"GLView touches",
         [](Scene*, float v) {
             // One touch, with id 0 at (v, v), goes through begin, move and end in that order, so
             // the move and end each find a touch that was started.
             GLView* view = Director::getInstance()->getGLView();
             intptr_t id = 0;
             float x = v;
             float y = v;
             // Each array has length 1 and is passed by the address of a single local.
             view->handleTouchesBegin(1, &id, &x, &y);
             view->handleTouchesMove(1, &id, &x, &y);
             view->handleTouchesEnd(1, &id, &x, &y);
         }},
    });
}

} // namespace
