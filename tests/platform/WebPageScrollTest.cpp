// The page view scrolls a page longer than itself: the mouse as a finger
// drags it, the wheel turns it, always within the page; taps still follow
// links and drags never do. What it shows is painted once a frame at most,
// only where the scroll brought the page into view, and is the page painted
// whole at that offset.
#include "platform/LKWebPageView.h"

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/RetainGuard.h"
#include "platform/LKOverlayView.h"
#include "platform/WebPagePainter.h"
#include "scene/Scene.h"
#include "support/Pixels.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKWebPageView;
using lark::Rect;
using lark::Vec2;
using lark::WebPagePainter;
using lark::test::PixelImage;
using lark::test::Rgba;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// The page's place on the 320 × 480 point screen.
const Rect kFrame(0, 40, 320, 400);

// A page of forty paragraphs between a link at its top and one at its end.
std::string longPage() {
    std::string html = "<title>清河春季车展</title><a href='/top'>To the top link</a>";
    for (int i = 1; i <= 40; ++i) {
        html += "<p>Paragraph " + std::to_string(i) +
                ": the spring car show opens on the river bank with new models every day.</p>";
    }
    html += "<a href='/end'>The link at the end</a>";
    return html;
}

Vec2 middleOf(const Rect& rect) {
    return Vec2(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
}

// One mouse event of a drag as the platform hands it over, at a point of a
// screen of `scale` pixels a point, left for the next pump: the path's first
// point presses, its last releases, the others move.
void pushDragPoint(ViewRig& rig, const std::vector<Vec2>& path, size_t i, float scale = 1) {
    const Uint32 window = rig.view()->getWindowID();
    const int x = static_cast<int>(path[i].x * scale);
    const int y = static_cast<int>(path[i].y * scale);
    if (i == 0 || i + 1 == path.size()) {
        lark::test::pushMouseButton(window, i == 0, x, y);
    } else {
        lark::test::pushMouseMotion(window, x, y);
    }
}
// Wheel notches with the pointer at a point; negative turns towards the user.
void pushWheel(ViewRig& rig, const Vec2& at, float notches, float scale = 1) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = rig.view()->getWindowID();
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = static_cast<Sint32>(at.x * scale);
    event.wheel.mouseY = static_cast<Sint32>(at.y * scale);
    SDL_PushEvent(&event);
}

// Records the navigations asked for and declines them all (nothing is fetched).
class Declining : public LKWebPageView::Delegate {
public:
    bool shouldStartLoad(LKWebPageView*, const std::string& url,
                         LKWebPageView::NavigationType type) override {
        if (type != LKWebPageView::NavigationType::LinkClicked) {
            return true;
        }
        followed.push_back(url);
        return false;
    }
    void didFinishLoad(LKWebPageView*) override {}
    void didFailLoad(LKWebPageView*, const std::string&, const std::string&) override {}
    std::vector<std::string> followed;
};

class WebPageScrollTest : public ::testing::Test {
protected:
    static ViewRigOptions screen() {
        ViewRigOptions options;
        options.width = 320;
        options.height = 480;
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        rig.director()->runWithScene(lark::Scene::create());
        rig.harness().frame();
        page = LKWebPageView::create();
        page->retain();
        page->setDelegate(&delegate);
        page->addToView(rig.view());
        page->setFrame(kFrame);
    }
    void TearDown() override {
        page->release();
        rig.harness().frame();
    }

    void load(const std::string& html) {
        page->loadHTMLString(html, "http://city.test/ads/");
        ASSERT_TRUE(page->page().blocks.size() > 0);
        // Shown before the user touches it: input given in the frame the
        // page came was meant for what lay there before.
        rig.harness().frame();
    }

    // The mouse, as the platform hands it over: down, moves, up, each handled
    // as it comes (points = window pixels here).
    void drag(const std::vector<Vec2>& path) {
        for (size_t i = 0; i < path.size(); ++i) {
            pushDragPoint(rig, path, i);
            rig.pump();
        }
    }
    void wheel(const Vec2& at, float notches) {
        pushWheel(rig, at, notches);
        rig.pump();
    }

    // Where a link shows now, in screen points; an empty rectangle when it does not.
    Rect linkOnScreen(const std::string& href) const {
        for (const auto& link : page->links()) {
            if (link.href == href) {
                return Rect(kFrame.origin.x + link.area.origin.x, kFrame.origin.y + link.area.origin.y,
                            link.area.size.width, link.area.size.height);
            }
        }
        return Rect();
    }

    ViewRig rig{screen()};
    Declining delegate;
    LKWebPageView* page = nullptr;
};

TEST_F(WebPageScrollTest, ALongPageScrollsByDragAndWheelAndStopsAtBothEnds) {
    load(longPage());
    const float end = page->contentHeight() - kFrame.size.height;
    ASSERT_GT(end, 600) << "the page is long";
    EXPECT_FLOAT_EQ(page->maxScrollOffset(), end);
    EXPECT_EQ(page->scrollOffset(), 0);
    const Rect topLink = linkOnScreen("/top");
    ASSERT_GT(topLink.size.height, 0);
    EXPECT_EQ(linkOnScreen("/end").size.height, 0) << "the end is out of sight";

    // A drag upwards moves the page with the finger, its links with it.
    drag({{160, 400}, {160, 395}, {160, 370}});
    EXPECT_FLOAT_EQ(page->scrollOffset(), 30);
    EXPECT_NEAR(linkOnScreen("/top").getMinY(), topLink.getMinY() - 30, 1);
    drag({{160, 400}, {160, 390}, {160, 330}, {160, 280}});
    EXPECT_FLOAT_EQ(page->scrollOffset(), 150);

    // Dragged far down, it stops at its top; far up, where its end meets the view's bottom.
    drag({{160, 100}, {160, 300}, {160, 470}});
    EXPECT_EQ(page->scrollOffset(), 0);
    for (int i = 0; i < 10; ++i) {
        drag({{160, 435}, {160, 300}, {160, 45}});
    }
    EXPECT_FLOAT_EQ(page->scrollOffset(), end);
    const Rect endLink = linkOnScreen("/end");
    ASSERT_GT(endLink.size.height, 0);
    EXPECT_LE(endLink.getMaxY(), kFrame.getMaxY());
    EXPECT_GT(endLink.getMaxY(), kFrame.getMaxY() - 40) << "the page ends a margin below its last line";
    EXPECT_EQ(linkOnScreen("/top").size.height, 0);

    // The wheel: turned away from the user it brings the top back a step a notch.
    struct Turn {
        const char* name;
        Vec2 at;
        float notches;
        float offset;
    };
    const Turn turns[] = {
        {"one notch up", {160, 240}, 1, end - LKWebPageView::kWheelStep},
        {"another", {300, 430}, 1, end - 2 * LKWebPageView::kWheelStep},
        {"down again, held at the end", {10, 50}, -5, end},
        {"beside the page (above its frame) nothing moves", {160, 20}, 3, end},
        {"far up, held at the top", {160, 240}, 1000, 0},
        {"towards the user", {160, 240}, -2, 2 * LKWebPageView::kWheelStep},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        wheel(turn.at, turn.notches);
        EXPECT_FLOAT_EQ(page->scrollOffset(), turn.offset);
    }
    EXPECT_TRUE(delegate.followed.empty());

    // A new page starts at its top.
    load(longPage());
    EXPECT_EQ(page->scrollOffset(), 0);
}

TEST_F(WebPageScrollTest, APageThatFitsDoesNotScroll) {
    load("<title>Short</title><p>One line.</p><a href='/x'>a link</a>");
    EXPECT_LT(page->contentHeight(), kFrame.size.height);
    EXPECT_EQ(page->maxScrollOffset(), 0);
    drag({{160, 400}, {160, 200}, {160, 100}});
    wheel({160, 240}, -3);
    page->setScrollOffset(50);
    EXPECT_EQ(page->scrollOffset(), 0);
}

TEST_F(WebPageScrollTest, ATapFollowsALinkAndADragThatStartsOnOneDoesNot) {
    load(longPage());
    const Rect link = linkOnScreen("/top");
    ASSERT_GT(link.size.height, 0);
    const Vec2 on = middleOf(link);
    struct Case {
        const char* name;
        std::vector<Vec2> path;
        bool follows;
    };
    const Case cases[] = {
        {"a tap", {on, on}, true},
        {"a tap that trembles within the slop",
         {on, on + Vec2(4, 3), on + Vec2(-3, 5), on + Vec2(2, 2)},
         true},
        {"a drag upwards off the link", {on, on + Vec2(0, -30), on + Vec2(0, -120)}, false},
        {"a drag that comes back to where it began", {on, on + Vec2(0, 40), on + Vec2(0, 1), on}, false},
        {"a sideways drag", {on, on + Vec2(60, 0), on + Vec2(80, 0)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->setScrollOffset(0);
        delegate.followed.clear();
        drag(c.path);
        if (c.follows) {
            EXPECT_EQ(delegate.followed, std::vector<std::string>{"http://city.test/top"});
        } else {
            EXPECT_TRUE(delegate.followed.empty()) << delegate.followed.front();
        }
    }

    // Scrolled, the links are where they show: a tap on the end link follows it.
    page->setScrollOffset(page->maxScrollOffset());
    const Rect endLink = linkOnScreen("/end");
    ASSERT_GT(endLink.size.height, 0);
    delegate.followed.clear();
    drag({middleOf(endLink), middleOf(endLink)});
    EXPECT_EQ(delegate.followed, std::vector<std::string>{"http://city.test/end"});
}

// The picture on screen, scrolled by d points, is the unscrolled picture
// moved up by d: compared row by row (a line's ink may land a row off), and
// the end link's blue shows only once it is scrolled into view.
TEST_F(WebPageScrollTest, TheScreenShowsThePageScrolled) {
    load(longPage());
    const PixelImage top = rig.drawAndCapture();
    const int shift = 123;
    page->setScrollOffset(static_cast<float>(shift));
    const PixelImage scrolled = rig.drawAndCapture();
    ASSERT_EQ(top.width, 320);
    ASSERT_EQ(scrolled.height, 480);

    // Screen rows (from the top) of the page's frame, in GL rows.
    auto glRow = [&](int screenRow) { return top.height - 1 - screenRow; };
    int compared = 0;
    int differing = 0;
    int ink = 0;
    for (int row = static_cast<int>(kFrame.getMinY()); row + shift < static_cast<int>(kFrame.getMaxY());
         ++row) {
        for (int x = 0; x < top.width; ++x) {
            const Rgba seen = scrolled.at(x, glRow(row));
            bool matches = false;
            for (int slack = -1; slack <= 1 && !matches; ++slack) {
                const int from = row + shift + slack;
                matches = from >= kFrame.getMinY() && from < kFrame.getMaxY() &&
                          lark::test::colorNear(top.at(x, glRow(from)), seen, 48);
            }
            ++compared;
            differing += !matches;
            ink += seen.r < 160;
        }
    }
    EXPECT_GT(ink, 2000) << "text shows in the compared part";
    if (differing > compared / 500) {
        const std::string dir = lark::test::testOutputDir();
        top.savePng(dir + "/web-page-top.png");
        scrolled.savePng(dir + "/web-page-scrolled.png");
        ADD_FAILURE() << differing << " of " << compared << " pixels differ; pictures in " << dir;
    }

    // At the end, the end link's blue shows inside its area.
    page->setScrollOffset(page->maxScrollOffset());
    const PixelImage bottom = rig.drawAndCapture();
    const Rect endLink = linkOnScreen("/end");
    ASSERT_GT(endLink.size.height, 0);
    int blue = 0;
    for (int y = static_cast<int>(endLink.getMinY()); y < static_cast<int>(endLink.getMaxY()); ++y) {
        for (int x = static_cast<int>(endLink.getMinX()); x < static_cast<int>(endLink.getMaxX()); ++x) {
            const Rgba c = bottom.at(x, bottom.height - 1 - y);
            blue += c.b > 150 && c.r < 90;
        }
    }
    if (blue < 50) {
        bottom.savePng(lark::test::testOutputDir() + "/web-page-end.png");
    }
    EXPECT_GE(blue, 50) << "the end link's text in its blue";
    // And the page's picture is white below its last line.
    EXPECT_TRUE(lark::test::regionNear(bottom, 20, bottom.height - static_cast<int>(kFrame.getMaxY()) + 1,
                                       280, 4, {255, 255, 255, 255}, 8, "web-page-end-margin"));
}

// The page on screen (its frame's pixels) against the page painted whole at
// the same offset: within 1, each pixel; both pictures saved on failure.
testing::AssertionResult showsPagePaintedWhole(const PixelImage& screen, const WebPagePainter::Picture& whole,
                                               float scale, const std::string& name) {
    const int left = static_cast<int>(kFrame.origin.x * scale);
    const int top = static_cast<int>(kFrame.origin.y * scale);
    if (whole.width != static_cast<int>(kFrame.size.width * scale) ||
        whole.height != static_cast<int>(kFrame.size.height * scale)) {
        return testing::AssertionFailure()
               << "the page's picture is " << whole.width << " x " << whole.height;
    }
    int differing = 0;
    std::string first;
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
            const uint8_t* p = &whole.rgba[(static_cast<size_t>(y) * whole.width + x) * 4];
            const Rgba expected{p[0], p[1], p[2], p[3]};
            const Rgba seen = screen.at(left + x, screen.height - 1 - (top + y));
            if (!lark::test::colorNear(seen, expected, 1) && differing++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    if (differing == 0) {
        return testing::AssertionSuccess();
    }
    const std::string dir = lark::test::testOutputDir();
    screen.savePng(dir + "/" + name + "-screen.png");
    lark::test::pictureFromTopRows(whole.width, whole.height, whole.rgba)
        .savePng(dir + "/" + name + "-whole.png");
    return testing::AssertionFailure()
           << differing << " pixels differ from the page painted whole, the first at " << first
           << " of the page; pictures in " << dir;
}

// Drags and wheel turns, many of them given in one frame, at the screen
// scales the application runs at: each frame that shows a move paints once
// (the bands that came into view), shows the page as painted whole at the
// offset reached, with its links where they show; a frame after it draws
// and paints nothing.
TEST(WebPageScrollPaint, EveryFramePaintsOnceAndShowsThePageAsPaintedWhole) {
    struct Screen {
        float scale;
        bool fit;
    };
    for (const Screen screen : {Screen{1, false}, Screen{2, true}, Screen{3.2f, false}}) {
        SCOPED_TRACE("scale " + std::to_string(screen.scale) + (screen.fit ? ", fitted" : ""));
        ViewRigOptions options;
        options.width = 320;
        options.height = 480;
        options.scale = screen.scale;
        ViewRig rig(options);
        ASSERT_TRUE(rig.valid());
        rig.director()->runWithScene(lark::Scene::create());
        rig.harness().frame();
        Declining delegate;
        LKWebPageView* page = LKWebPageView::create();
        const lark::RetainGuard hold(page);
        page->setDelegate(&delegate);
        page->addToView(rig.view());
        page->setFrame(kFrame);
        page->setScalesPageToFit(screen.fit);
        page->loadHTMLString(longPage(), "http://city.test/ads/");
        const WebPagePainter::Layout layout =
            WebPagePainter::layOut(page->page(), kFrame.size, screen.scale, screen.fit);
        ASSERT_FLOAT_EQ(page->contentHeight(), layout.contentHeight());
        lark::LKOverlayView* overlay = page->overlay();
        auto presents = [&] {
            const uint64_t before = rig.director()->getDrawnFrames();
            rig.harness().frame();
            return rig.director()->getDrawnFrames() > before;
        };

        const float end = page->maxScrollOffset();
        const std::vector<Vec2> up = [] {
            std::vector<Vec2> path;
            for (int y = 400; y >= 130; y -= 9) {
                path.push_back(Vec2(160, static_cast<float>(y)));
            }
            return path;
        }();
        struct Step {
            const char* name;
            std::function<void()> give;
        };
        const Step steps[] = {
            {"the new page, at its top", [] {}},
            {"a drag up of thirty moves",
             [&] {
                 for (size_t i = 0; i < up.size(); ++i) {
                     pushDragPoint(rig, up, i, screen.scale);
                 }
             }},
            {"three wheel notches away",
             [&] {
                 for (int i = 0; i < 3; ++i) {
                     pushWheel(rig, Vec2(100, 300), 1, screen.scale);
                 }
             }},
            {"a drag down and back up",
             [&] {
                 const std::vector<Vec2> path = {{200, 100}, {200, 160}, {200, 300}, {200, 250}, {200, 251}};
                 for (size_t i = 0; i < path.size(); ++i) {
                     pushDragPoint(rig, path, i, screen.scale);
                 }
             }},
            {"wheel notches both ways",
             [&] {
                 pushWheel(rig, Vec2(100, 300), -2, screen.scale);
                 pushWheel(rig, Vec2(100, 300), 5, screen.scale);
                 pushWheel(rig, Vec2(100, 300), -1, screen.scale);
             }},
            {"to the end", [&] { page->setScrollOffset(end); }},
            {"past the end, and a notch back",
             [&] {
                 pushWheel(rig, Vec2(100, 300), -4, screen.scale);
                 pushWheel(rig, Vec2(100, 300), 1, screen.scale);
             }},
            {"a fraction of a point", [&] { page->setScrollOffset(123.4f); }},
            {"further than the view is high", [&] { page->setScrollOffset(123.4f + 700); }},
        };
        float offset = page->scrollOffset();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.give();
            rig.pump();
            const uint64_t passes = overlay->getPaintPasses();
            const PixelImage shown = rig.drawAndCapture();
            EXPECT_EQ(overlay->getPaintPasses(), passes + 1) << "one paint in the frame";
            if (&step != &steps[0]) {
                EXPECT_NE(page->scrollOffset(), offset) << "the step scrolled the page";
            }
            offset = page->scrollOffset();
            const WebPagePainter::Picture whole = WebPagePainter::paint(layout, offset);
            EXPECT_TRUE(showsPagePaintedWhole(shown, whole, screen.scale, "web-page-bands"));
            ASSERT_EQ(page->links().size(), whole.links.size());
            for (size_t i = 0; i < whole.links.size(); ++i) {
                EXPECT_TRUE(page->links()[i].area.equals(whole.links[i].area));
                EXPECT_EQ(page->links()[i].href, whole.links[i].href);
            }
            EXPECT_FALSE(presents()) << "nothing changed since";
            EXPECT_EQ(overlay->getPaintPasses(), passes + 1);
        }
        EXPECT_TRUE(delegate.followed.empty());
        page->setDelegate(nullptr);
        page->removeFromSuperview();
    }
}

} // namespace
