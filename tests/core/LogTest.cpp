#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Log, WritesOneLineToStandardOutput) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    const std::string longText(20000, 'x');
    const Case cases[] = {
        {"plain text", "no directives here", "no directives here\n"},
        {"long text is cut", longText, std::string(16380, 'x') + "\n"},
        {"exactly the limit", std::string(16380, 'y'), std::string(16380, 'y') + "\n"},
        {"empty", "", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        lark::log("%s", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written);
    }
    testing::internal::CaptureStdout();
    lark::log("Fail to remove: %s ", "/tmp/a");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fail to remove: /tmp/a \n");
}

} // namespace
