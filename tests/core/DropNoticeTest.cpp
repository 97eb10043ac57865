#include "core/DropNotice.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using lark::DropNotice;

// A callback owed one call: its notice acts once, when the last copy goes
// uncalled, and never after the call was made.
TEST(DropNotice, ActsOnceWhenTheLastCopyOfTheCallbackGoesUncalled) {
    struct Case {
        const char* name;
        bool called;
        int actions;
    };
    for (const Case& c : {Case{"called", true, 0}, Case{"dropped uncalled", false, 1}}) {
        SCOPED_TRACE(c.name);
        int actions = 0;
        int calls = 0;
        auto notice = DropNotice::make([&actions] { ++actions; });
        std::function<void()> callback = [notice, &calls] {
            notice->answered();
            ++calls;
        };
        notice.reset();
        std::function<void()> copy = callback;
        callback = nullptr;
        EXPECT_EQ(actions, 0) << "a copy still owes the call";
        if (c.called) {
            copy();
        }
        copy = nullptr;
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(calls, c.called ? 1 : 0);
    }
}

} // namespace
