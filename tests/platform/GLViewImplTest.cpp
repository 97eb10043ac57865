/*
 * Drives GLViewImpl over a shared headless platform view with a real GL context. It checks the
 * sizes and scales each resolution policy gives, how rectangles in points become GL scissor and
 * viewport boxes, the calls the view makes on the platform view, the surface formats picked from
 * context attributes, and how touches in pixels become tracked Touch objects that are dispatched.
 * Each test installs a new GL view in the director, which then sets the GL viewport through it;
 * TearDown removes every listener and empties the autorelease pool so nothing carries over.
 * GLViewTouchTest adds an all-at-once listener that records each dispatch.
 */
#include "HeadlessPlatformView.h"

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/PoolManager.h"
#include "core/Touch.h"
#include "platform/GLViewImpl.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace lark;
using lark::test::HeadlessPlatformView;

class GLViewImplTest : public ::testing::Test {
protected:
    // The headless view is shared by all tests, so each starts by making its context current and
    // resetting the content scale an earlier test may have changed.
    void SetUp() override {
        ASSERT_TRUE(view().valid()) << view().error();
        view().makeCurrent();
        view().setContentScale(1.0f);
    }
    void TearDown() override {
        Director::getInstance()->getEventDispatcher()->removeAllListeners();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static HeadlessPlatformView& view() { return HeadlessPlatformView::shared(); }

    // A GL view over a frame of the given pixel size, installed in the director.
    GLViewImpl* install(int width, int height) {
        // The pixel size is set before the GL view is made, since the frame size is taken from it
        // at creation, as StartsAsThePlatformViewsPixelSize shows.
        view().setPixelSize(width, height);
        GLViewImpl* glView = GLViewImpl::createWithEAGLView(&view());
        Director::getInstance()->setGLView(glView);
        return glView;
    }

    // Reads back the viewport GL holds, to see what the director and the view actually set.
    static std::array<GLint, 4> currentViewport() {
        std::array<GLint, 4> box{};
        glGetIntegerv(GL_VIEWPORT, box.data());
        return box;
    }
};

TEST_F(GLViewImplTest, StartsAsThePlatformViewsPixelSize) {
    view().setPixelSize(750, 1334);
    GLViewImpl* glView = GLViewImpl::createWithEAGLView(&view());
    ASSERT_NE(glView, nullptr);
    EXPECT_EQ(glView->getFrameSize(), Size(750, 1334));
    // Before any design size is set, the design equals the frame, the policy is Unknown and both
    // scales are 1.
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(750, 1334));
    EXPECT_EQ(glView->getResolutionPolicy(), ResolutionPolicy::Unknown);
    EXPECT_EQ(glView->getScaleX(), 1.0f);
    EXPECT_EQ(glView->getScaleY(), 1.0f);
    EXPECT_TRUE(glView->isOpenGLReady());
    EXPECT_EQ(glView->getEAGLView(), &view());
    // No platform view, no GL view.
    EXPECT_EQ(GLViewImpl::createWithEAGLView(nullptr), nullptr);
}

// Each policy's scales, viewport, visible area and the GL viewport that
// the director's projection sets through the view.
TEST_F(GLViewImplTest, ResolutionPolicies) {
    struct Case {
        const char* name;
        int frameWidth, frameHeight;
        ResolutionPolicy policy;
        float scaleX, scaleY;
        Size design;
        Rect viewport;
        Size visibleSize;
        Vec2 visibleOrigin;
        std::array<GLint, 4> glViewport;
    };
    // ShowAll takes the smaller ratio: 1536 / 640 = 2.4 and 2048 / 1136 ≈ 1.803, so 1.803, giving
    // a 1153.8-pixel wide viewport with (1536 − 1153.8) / 2 ≈ 191 pixels of bar on each side.
    const float showAll = 2048.0f / 1136.0f;
    // FixedHeight: 1334 / 1136 ≈ 1.1743; the design width 750 / 1.1743 ≈ 638.7 is rounded up to
    // 639, whose 750.375 pixels overhang the frame by 0.1875 on each side.
    const float fixedHeight = 1334.0f / 1136.0f;
    // FixedWidth taller frame: 750 / 640 = 1.171875; 1334 / 1.171875 ≈ 1138.35 is rounded up to
    // 1139, whose 1334.77 pixels overhang by 0.38 at top and bottom. NoBorder takes the larger
    // ratio 2.4: 1136 × 2.4 = 2726.4 pixels, 339.2 cut off each side, so 2048 / 2.4 ≈ 853.3 points
    // show, starting (1136 − 853.3) / 2 ≈ 141.3 points up. ExactFit and Unknown scale each axis on
    // its own.
    const std::vector<Case> cases = {
        {"fixed width, frame equal to the design",
         640,
         1136,
         ResolutionPolicy::FixedWidth,
         1,
         1,
         Size(640, 1136),
         Rect(0, 0, 640, 1136),
         Size(640, 1136),
         Vec2(0, 0),
         {0, 0, 640, 1136}},
        {"fixed width, taller frame",
         750,
         1334,
         ResolutionPolicy::FixedWidth,
         1.171875f,
         1.171875f,
         Size(640, 1139),
         Rect(0, -0.3828125f, 750, 1334.765625f),
         Size(640, 1139),
         Vec2(0, 0),
         {0, 0, 750, 1334}},
        {"show all",
         1536,
         2048,
         ResolutionPolicy::ShowAll,
         showAll,
         showAll,
         Size(640, 1136),
         Rect((1536 - 640 * showAll) * 0.5f, 0, 640 * showAll, 2048),
         Size(640, 1136),
         Vec2(0, 0),
         {191, 0, 1153, 2048}},
        {"no border",
         1536,
         2048,
         ResolutionPolicy::NoBorder,
         2.4f,
         2.4f,
         Size(640, 1136),
         Rect(0, -339.2f, 1536, 2726.4f),
         Size(640, 853.3333f),
         Vec2(0, 141.33333f),
         {0, -339, 1536, 2726}},
        {"fixed height",
         750,
         1334,
         ResolutionPolicy::FixedHeight,
         fixedHeight,
         fixedHeight,
         Size(639, 1136),
         Rect(-0.1875f, 0, 750.375f, 1334),
         Size(639, 1136),
         Vec2(0, 0),
         {0, 0, 750, 1334}},
        {"exact fit",
         750,
         1334,
         ResolutionPolicy::ExactFit,
         1.171875f,
         fixedHeight,
         Size(640, 1136),
         Rect(0, 0, 750, 1334),
         Size(640, 1136),
         Vec2(0, 0),
         {0, 0, 750, 1334}},
        {"no policy yet behaves like exact fit",
         750,
         1334,
         ResolutionPolicy::Unknown,
         1.171875f,
         fixedHeight,
         Size(640, 1136),
         Rect(0, 0, 750, 1334),
         Size(640, 1136),
         Vec2(0, 0),
         {0, 0, 750, 1334}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLViewImpl* glView = install(c.frameWidth, c.frameHeight);
        ::glViewport(0, 0, 1, 1);
        // The GL viewport was just set to 1 × 1, so matching the expected box shows this call,
        // through the director, set it; fractional pixels are cut toward zero, e.g. −339.2 to −339
        // and 2726.4 to 2726.
        glView->setDesignResolutionSize(640, 1136, c.policy);
        EXPECT_FLOAT_EQ(glView->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(glView->getScaleY(), c.scaleY);
        EXPECT_EQ(glView->getDesignResolutionSize(), c.design);
        const Rect& viewport = glView->getViewportRect();
        EXPECT_NEAR(viewport.origin.x, c.viewport.origin.x, 1e-3);
        EXPECT_NEAR(viewport.origin.y, c.viewport.origin.y, 1e-3);
        EXPECT_NEAR(viewport.size.width, c.viewport.size.width, 1e-3);
        EXPECT_NEAR(viewport.size.height, c.viewport.size.height, 1e-3);
        EXPECT_NEAR(glView->getVisibleSize().width, c.visibleSize.width, 1e-3);
        EXPECT_NEAR(glView->getVisibleSize().height, c.visibleSize.height, 1e-3);
        EXPECT_NEAR(glView->getVisibleOrigin().x, c.visibleOrigin.x, 1e-3);
        EXPECT_NEAR(glView->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3);
        EXPECT_EQ(glView->getVisibleRect().size, glView->getVisibleSize());
        // The director follows the design size and sets the GL viewport.
        EXPECT_EQ(Director::getInstance()->getWinSize(), c.design);
        EXPECT_EQ(currentViewport(), c.glViewport);
    }
}

TEST_F(GLViewImplTest, IgnoredResolutionChanges) {
    GLViewImpl* glView = install(750, 1334);
    glView->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
    // Kept to show that none of the calls below moves the viewport.
    const Rect viewport = glView->getViewportRect();

    // A zero side changes nothing, not even the policy.
    glView->setDesignResolutionSize(0, 1136, ResolutionPolicy::ShowAll);
    glView->setDesignResolutionSize(640, 0, ResolutionPolicy::ShowAll);
    EXPECT_EQ(glView->getResolutionPolicy(), ResolutionPolicy::FixedWidth);
    // 1139, not 1136: the height computed by the fixed-width policy is kept.
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(640, 1139));
    EXPECT_EQ(glView->getViewportRect().size, viewport.size);

    // A negative side is stored but the scales and viewport stay.
    glView->setDesignResolutionSize(-640, 1136, ResolutionPolicy::ShowAll);
    EXPECT_EQ(glView->getResolutionPolicy(), ResolutionPolicy::ShowAll);
    // The negative size and the new policy are taken, but the scale stays at the fixed-width 750 /
    // 640.
    EXPECT_EQ(glView->getScaleX(), 1.171875f);
    EXPECT_EQ(glView->getViewportRect().size, viewport.size);

    // Frame and content scale changes recompute nothing.
    glView->setFrameSize(100, 200);
    EXPECT_EQ(glView->getFrameSize(), Size(100, 200));
    // setFrameSize also resets the design size to the new frame, yet the viewport is not
    // recomputed.
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(100, 200));
    EXPECT_EQ(glView->getViewportRect().size, viewport.size);
    const int layouts = view().layouts;
    EXPECT_TRUE(glView->setContentScaleFactor(2.0f));
    // Afterwards both scales equal the new factor, and the platform view is asked for exactly one
    // layout pass.
    EXPECT_EQ(glView->getScaleX(), 2.0f);
    EXPECT_EQ(glView->getScaleY(), 2.0f);
    EXPECT_EQ(view().layouts, layouts + 1);
    EXPECT_EQ(glView->getViewportRect().size, viewport.size);
}

// Scissor boxes go to GL in pixels and come back in design points.
TEST_F(GLViewImplTest, ScissorInPoints) {
    GLViewImpl* glView = install(750, 1334);
    glView->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
    // With scissor testing off, setting a box must not switch it on; isScissorEnabled follows GL's
    // own state, as the enable below shows.
    glDisable(GL_SCISSOR_TEST);
    EXPECT_FALSE(glView->isScissorEnabled());
    glView->setScissorInPoints(10, 20, 100, 50);
    EXPECT_FALSE(glView->isScissorEnabled());
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    // 10 x 1.171875 = 11.7; 20 x 1.171875 - 0.3828 = 23.05; 117.2; 58.6.
    EXPECT_EQ(box, (std::array<GLint, 4>{11, 23, 117, 58}));
    // Read back by undoing the viewport offset and the scale on the truncated pixel box, so it
    // gives the pixel values divided, not the original 10, 20, 100, 50.
    const Rect rect = glView->getScissorRect();
    EXPECT_FLOAT_EQ(rect.origin.x, 11 / 1.171875f);
    EXPECT_FLOAT_EQ(rect.origin.y, (23 + 0.3828125f) / 1.171875f);
    EXPECT_FLOAT_EQ(rect.size.width, 117 / 1.171875f);
    EXPECT_FLOAT_EQ(rect.size.height, 58 / 1.171875f);
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(glView->isScissorEnabled());
    glDisable(GL_SCISSOR_TEST);
}

// A rectangle of negative width or height (a list squeezed to less than
// nothing by the views above it) covers no pixel: GL gets an empty box. A
// negative side would be refused with GL_INVALID_VALUE and the old box kept.
// Coordinates beyond what GL's integers hold (a node gone to 1e30) keep to
// the nearest they can be, and NaN to 0.
TEST_F(GLViewImplTest, RectanglesGLCannotTakeGiveTheNearestBoxAndNoGLError) {
    // 320 × 568 pixels under a 640 × 1136 fixed-width design gives a scale of 0.5 with no offset,
    // so each pixel box is half the points.
    GLViewImpl* glView = install(320, 568);
    glView->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
    // Drains errors left by earlier calls, so the check after each setter sees only what that
    // setter caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    std::array<GLint, 2> maxViewport{};
    // GL holds viewport sides to at most these sizes; the expected boxes are adjusted by them
    // below.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport.data());
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        float x, y, w, h;
        std::array<GLint, 4> box; // in pixels, half the design points
    };
    const Case cases[] = {
        {"the height 2 points under nothing", 0, 88, 640, -2, {0, 44, 320, 0}},
        {"a negative width", 0, 88, -40, 100, {0, 44, 0, 50}},
        {"both sides negative", 0, 88, -40, -2, {0, 44, 0, 0}},
        {"an empty box", 0, 88, 0, 0, {0, 44, 0, 0}},
        {"far beyond", 1e30f, -1e30f, 1e30f, 1e30f, {INT_MAX, INT_MIN, INT_MAX, INT_MAX}},
        {"not a number", nan, nan, nan, 100, {0, 0, 0, 50}},
    };
    using Setter = void (GLViewImpl::*)(float, float, float, float);
    const struct {
        const char* name;
        Setter set;
        GLenum query;
    } calls[] = {{"scissor", &GLViewImpl::setScissorInPoints, GL_SCISSOR_BOX},
                 {"viewport", &GLViewImpl::setViewPortInPoints, GL_VIEWPORT}};
    for (const auto& call : calls) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(call.name) + ", " + c.name);
            // A box no case expects, so a setter that left GL's box as it was would fail the
            // comparison.
            glScissor(1, 2, 3, 4);
            glViewport(1, 2, 3, 4);
            (glView->*call.set)(c.x, c.y, c.w, c.h);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            std::array<GLint, 4> box{};
            glGetIntegerv(call.query, box.data());
            std::array<GLint, 4> expected = c.box;
            if (call.query == GL_VIEWPORT) {
                // GL keeps a viewport within its own bounds: its sides up to
                // the largest it draws, its corner as far as it reaches (on
                // the side asked for).
                for (int i : {0, 1}) {
                    if (expected[i] > 32767 || expected[i] < -32768) {
                        EXPECT_EQ(box[i] > 0, expected[i] > 0);
                        expected[i] = box[i];
                    }
                }
                expected[2] = std::min(expected[2], maxViewport[0]);
                expected[3] = std::min(expected[3], maxViewport[1]);
            }
            EXPECT_EQ(box, expected);
        }
    }
    // Puts the viewport back to the whole frame for later tests.
    glViewport(0, 0, 320, 568);
}

TEST_F(GLViewImplTest, PlatformViewOperations) {
    view().setPixelSize(640, 1136);
    GLViewImpl* glView = GLViewImpl::createWithEAGLView(&view());
    glView->setIMEKeyboardState(true);
    // setIMEKeyboardState maps onto the platform view's firstResponder flag, on for showing the
    // keyboard and off for hiding it.
    EXPECT_TRUE(view().firstResponder);
    glView->setIMEKeyboardState(false);
    EXPECT_FALSE(view().firstResponder);

    const int swaps = view().swaps;
    glView->swapBuffers();
    EXPECT_EQ(view().swaps, swaps + 1);

    struct ScaleCase {
        float scale;
        bool retina;
    };
    // Only a content scale of 2 counts as retina; 1 and 3 do not.
    for (ScaleCase c : {ScaleCase{1.0f, false}, ScaleCase{2.0f, true}, ScaleCase{3.0f, false}}) {
        view().setContentScale(c.scale);
        EXPECT_EQ(glView->getContentScaleFactor(), c.scale);
        EXPECT_EQ(glView->isRetinaDisplay(), c.retina) << c.scale;
    }
}

TEST_F(GLViewImplTest, ContextAttributesSelectSurfaceFormats) {
    struct Case {
        GLContextAttributes attributes;
        std::string pixelFormat;
        GLenum depthFormat;
    };
    // The formats are static and shared by every view, so they are set to the defaults here and
    // restored at the end.
    GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
    GLViewImpl::depthFormat = GL_DEPTH_COMPONENT16;
    // The formats only ever move away from their defaults.
    const std::vector<Case> cases = {
        {GLContextAttributes{}, kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16},
        {GLContextAttributes{8, 8, 8, 0, 24, 8}, kEAGLColorFormatRGB565, GL_DEPTH24_STENCIL8_OES},
        {GLContextAttributes{8, 8, 8, 8, 16, 0}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
        {GLContextAttributes{5, 6, 5, 0, 16, 0}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
    };
    // The cases run in order on that shared state: the first keeps the defaults, the second moves
    // only the depth format, the third the colour format, and the last shows that attributes
    // asking for less move neither back.
    for (const Case& c : cases) {
        GLView::setContextAttributes(c.attributes);
        GLViewImpl::convertContextAttributes();
        EXPECT_EQ(GLViewImpl::pixelFormat, c.pixelFormat);
        EXPECT_EQ(GLViewImpl::depthFormat, c.depthFormat);
    }
    GLView::setContextAttributes(GLContextAttributes{});
    GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
    GLViewImpl::depthFormat = GL_DEPTH_COMPONENT16;
}

// The full-screen path asks the platform for a view with the converted
// formats; ending the view stops the display link and takes it off screen.
TEST_F(GLViewImplTest, FullScreenViewAndEnd) {
    // The services in force (the platform application installs its own when
    // an earlier test made it) come back when the test ends.
    struct RestoreServices {
        PlatformView::Services saved = PlatformView::getServices();
        ~RestoreServices() { PlatformView::setServices(saved); }
    } restore;
    PlatformView::setServices(PlatformView::Services{});
    // With empty services, create returns null.
    EXPECT_EQ(GLViewImpl::create("none"), nullptr);

    Rect askedFrame;
    std::string askedFormat;
    uint32_t askedDepth = 0;
    int linksDestroyed = 0;
    PlatformView::Services services;
    // Bounds in points: the view is asked for 320 × 568 while its pixel size is 640 × 1136, and
    // the GL view's frame size follows the pixels.
    services.mainScreenBounds = [] { return Rect(0, 0, 320, 568); };
    services.createView = [&](const Rect& frame, const std::string& pixelFormat, uint32_t depthFormat,
                              bool preserveBackbuffer, bool multiSampling,
                              unsigned samples) -> PlatformView* {
        askedFrame = frame;
        askedFormat = pixelFormat;
        askedDepth = depthFormat;
        EXPECT_FALSE(preserveBackbuffer);
        EXPECT_FALSE(multiSampling);
        EXPECT_EQ(samples, 0u);
        return &view();
    };
    services.destroyDisplayLink = [&] { ++linksDestroyed; };
    PlatformView::setServices(services);
    // Attributes that, by the conversion tested above, select RGBA8 and the combined depth and
    // stencil format, which createView must receive.
    GLView::setContextAttributes(GLContextAttributes{8, 8, 8, 8, 24, 8});
    view().setPixelSize(640, 1136);
    // Reset so the expectations below show that create turned multiple touch on and that end took
    // the view off screen.
    view().multipleTouch = false;
    view().removed = false;

    GLViewImpl* glView = GLViewImpl::create("main");
    ASSERT_NE(glView, nullptr);
    EXPECT_EQ(askedFrame.size, Size(320, 568));
    EXPECT_EQ(askedFormat, kEAGLColorFormatRGBA8);
    EXPECT_EQ(askedDepth, static_cast<uint32_t>(GL_DEPTH24_STENCIL8_OES));
    EXPECT_TRUE(view().multipleTouch);
    EXPECT_EQ(glView->getFrameSize(), Size(640, 1136));
    // The name passed to create is not kept as the view name.
    EXPECT_EQ(glView->getViewName(), "");

    // Two extra references keep the object alive through end(), which gives up exactly one; the
    // release after it brings the count back to its value before these retains.
    glView->retain();
    glView->retain();
    const uint32_t count = glView->getReferenceCount();
    glView->end();
    EXPECT_EQ(linksDestroyed, 1);
    EXPECT_TRUE(view().removed);
    EXPECT_EQ(glView->getReferenceCount(), count - 1);
    glView->release();

    GLView::setContextAttributes(GLContextAttributes{});
    GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
    GLViewImpl::depthFormat = GL_DEPTH_COMPONENT16;
}

// Touches ---------------------------------------------------------------------

// A listener asking a touch for its location gets GL coordinates through
// the director's projection: under the default perspective the window's
// corner lands just inside the frustum at z = 0, its centre stays put.
TEST_F(GLViewImplTest, TouchLocationsInGLCoordinates) {
    GLViewImpl* glView = install(640, 1136);
    glView->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
    std::vector<Vec2> locations;
    std::vector<Vec2> starts;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->touchBegan = [&](Touch* t, Event*) {
        locations.push_back(t->getLocation());
        return true;
    };
    listener->touchMoved = [&](Touch* t, Event*) {
        locations.push_back(t->getLocation());
        starts.push_back(t->getStartLocation());
    };
    Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, -1);

    intptr_t id = 5;
    float x = 0, y = 0;
    glView->handleTouchesBegin(1, &id, &x, &y);
    x = 320;
    y = 568;
    glView->handleTouchesMove(1, &id, &x, &y);
    // Cancel is dispatched too, but this one-by-one listener has no cancel handler, so only the
    // began and moved locations are recorded.
    glView->handleTouchesCancel(1, &id, &x, &y);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_NEAR(locations[0].x, 0.53, 0.01);
    EXPECT_NEAR(locations[0].y, 1135.07, 0.01);
    EXPECT_NEAR(locations[1].x, 320, 0.01);
    EXPECT_NEAR(locations[1].y, 568, 0.01);
    ASSERT_EQ(starts.size(), 1u);
    // The start location reported during the move is the location at began, converted the same
    // way.
    EXPECT_EQ(starts[0], locations[0]);
}

// One dispatch as the all-at-once listener saw it: the phase, each touch's slot id in order, and
// the Touch objects themselves for identity checks.
struct Seen {
    EventTouch::EventCode code;
    std::vector<int> ids;
    std::vector<Touch*> touches;
};

class GLViewTouchTest : public GLViewImplTest {
protected:
    void SetUp() override {
        GLViewImplTest::SetUp();
        // The same fixed-width setup as in ResolutionPolicies: scale 1.171875 and a viewport
        // 0.3828125 pixels below the frame.
        glView = install(750, 1334);
        glView->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Makes one recording callback per phase, so every dispatch, whatever its phase, is
        // appended to seen in the order it came.
        auto record = [this](EventTouch::EventCode code) {
            return [this, code](const std::vector<Touch*>& touches, Event*) {
                Seen s{code, {}, touches};
                for (Touch* t : touches) {
                    s.ids.push_back(t->getId());
                }
                seen.push_back(s);
            };
        };
        listener->touchesBegan = record(EventTouch::EventCode::Began);
        listener->touchesMoved = record(EventTouch::EventCode::Moved);
        listener->touchesEnded = record(EventTouch::EventCode::Ended);
        listener->touchesCancelled = record(EventTouch::EventCode::Cancelled);
        Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    }

    // Every finger is put at pixel (100, 200), since only the ids matter here; ids are passed in
    // the given order.
    void call(void (GLView::*entry)(int, intptr_t[], float[], float[]), std::vector<intptr_t> ids) {
        std::vector<float> xs(ids.size(), 100.0f);
        std::vector<float> ys(ids.size(), 200.0f);
        (glView->*entry)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void begin(std::vector<intptr_t> ids) { call(&GLView::handleTouchesBegin, ids); }
    void move(std::vector<intptr_t> ids) { call(&GLView::handleTouchesMove, ids); }
    void end(std::vector<intptr_t> ids) { call(&GLView::handleTouchesEnd, ids); }
    void cancel(std::vector<intptr_t> ids) { call(&GLView::handleTouchesCancel, ids); }

    GLViewImpl* glView = nullptr;
    std::vector<Seen> seen;
};

// Pixels become design points with the origin at the top left; a listener
// asking for the location gets GL coordinates.
TEST_F(GLViewTouchTest, PixelsReachListenersInDesignCoordinates) {
    auto* listener = EventListenerTouchOneByOne::create();
    std::vector<Vec2> inView;
    std::vector<Vec2> start;
    listener->touchBegan = [&](Touch* t, Event*) {
        inView.push_back(t->getLocationInView());
        start.push_back(t->getStartLocationInView());
        return true;
    };
    listener->touchMoved = [&](Touch* t, Event*) {
        inView.push_back(t->getLocationInView());
        start.push_back(t->getStartLocationInView());
    };
    Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, -1);

    intptr_t id = 77;
    float x = 0, y = 0;
    glView->handleTouchesBegin(1, &id, &x, &y);
    x = 375;
    y = 667;
    glView->handleTouchesMove(1, &id, &x, &y);
    glView->handleTouchesEnd(1, &id, &x, &y);
    ASSERT_EQ(inView.size(), 2u);
    EXPECT_FLOAT_EQ(inView[0].x, 0);
    // y is (0 + 0.3828125) / 1.171875 ≈ 0.32667: the viewport's overhang carried into points. At
    // 375 pixels, x is 375 / 1.171875 = 320.
    EXPECT_NEAR(inView[0].y, 0.32667, 1e-4);
    EXPECT_FLOAT_EQ(inView[1].x, 320);
    EXPECT_NEAR(inView[1].y, (667 + 0.3828125) / 1.171875, 1e-3);
    // The move's start location is where the touch began.
    EXPECT_EQ(start[1], inView[0]);
}

TEST_F(GLViewTouchTest, SixteenFingersGiveFifteenTouches) {
    std::vector<intptr_t> fingers;
    for (int i = 0; i < 16; ++i) {
        fingers.push_back(1000 + i);
    }
    begin(fingers);
    ASSERT_EQ(seen.size(), 1u);
    std::vector<int> expected;
    // Fifteen slots, 0 to 14, go to the first fifteen fingers in call order; finger 1015 gets
    // none.
    for (int i = 0; i < 15; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(seen[0].ids, expected);

    // The sixteenth finger is never reported, not even alone.
    move({1015});
    end({1015});
    EXPECT_EQ(seen.size(), 1u);

    end(fingers);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].code, EventTouch::EventCode::Ended);
    EXPECT_EQ(seen[1].ids, expected);
    // The touches of the end are the objects that began.
    EXPECT_EQ(seen[1].touches, seen[0].touches);
}

TEST_F(GLViewTouchTest, SlotsAreReusedAndUnknownIdsIgnored) {
    // Fingers 1 and 2 take slots 0 and 1; ending finger 1 frees slot 0, which finger 3 then takes.
    begin({1, 2});
    end({1});
    begin({3});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].ids, (std::vector<int>{0, 1}));
    EXPECT_EQ(seen[1].ids, (std::vector<int>{0}));
    EXPECT_EQ(seen[2].ids, (std::vector<int>{0}));

    // A second began for a tracked finger and phases for unknown fingers
    // report nothing.
    begin({3});
    end({99});
    cancel({98});
    move({97});
    EXPECT_EQ(seen.size(), 3u);

    // A call mixing known and unknown fingers reports the known ones.
    move({97, 2, 3});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].code, EventTouch::EventCode::Moved);
    // 97 is skipped; 2 still holds slot 1 and 3 slot 0, reported in the call's order.
    EXPECT_EQ(seen[3].ids, (std::vector<int>{1, 0}));

    cancel({2, 3});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].code, EventTouch::EventCode::Cancelled);
    EXPECT_EQ(seen[4].ids, (std::vector<int>{1, 0}));

    // Everything is free again: the next finger takes slot 0.
    begin({4});
    end({4});
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[5].ids, (std::vector<int>{0}));
}

} // namespace
