#include "share/ShareMenu.h"

#include "core/__Dictionary.h"
#include "core/__String.h"
#include "platform/LKEAGLView.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Without a window the menu cannot be shown: the show answers null, and the
// failure is reported once, on the next main-thread pass, as a finished menu
// reports. The menu that could not be shown keeps nothing: the content it
// took is let go, and nothing of the menu is touched by the report.
TEST(ShareMenu, WithoutAWindowTheShowFailsAndReportsTheFailureOnceOnTheNextPass) {
    lark::test::DirectorHarness harness;
    ASSERT_EQ(lark::LKEAGLView::viewForWindowID(0), nullptr);

    lark::__Dictionary* content = lark::__Dictionary::create();
    content->setObjectForStringKey(lark::__String::create("路口"), "content");
    content->retain();
    const unsigned int heldBefore = content->getReferenceCount();

    std::vector<std::pair<int, int>> reports;
    ShareMenu* menu =
        ShareMenu::show(content, {{1, "新浪微博"}}, lark::Vec2(100, 100), 4,
                        [&reports](int state, int platform) { reports.emplace_back(state, platform); });
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(reports.empty()) << "reported inside the show";

    harness.frame();
    harness.frame();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(ShareMenu::kFailure, 0));
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    // The pool has let go of its own reference by now; only the menu's would be left.
    EXPECT_EQ(content->getReferenceCount(), heldBefore - 1) << "the menu still holds the content";
    content->release();
}

} // namespace
