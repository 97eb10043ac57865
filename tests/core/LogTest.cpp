/*
 * Checks that lark::log writes one formatted line to standard output, with the text cut to 16380
 * bytes before the newline, and that lark::shownInLog makes outside text printable on one line and
 * no longer than kShownInLogLimit plus a suffix.
 */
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
        // gtest's internal capture collects stdout from here until GetCapturedStdout hands it
        // back, so each case reads only its own line.
        testing::internal::CaptureStdout();
        lark::log("%s", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written);
    }
    testing::internal::CaptureStdout();
    // A real format directive with a trailing space: the space is kept and the newline follows it.
    lark::log("Fail to remove: %s ", "/tmp/a");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fail to remove: /tmp/a \n");
}

TEST(Log, OutsideTextIsShownOnOneLineAndShortened) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const std::string digits(100000, '7');
    // 66 three-byte characters end at byte 198; the 67th lies across the limit.
    std::string chinese;
    // 70 three-byte characters give 210 bytes, the total the suffix reports.
    for (int i = 0; i < 70; ++i) {
        chinese += "\xe5\x8c\x97"; // 北
    }
    const Case cases[] = {
        {"plain", "qinghe", "qinghe"},
        {"control bytes", "a\nb\rc\x1b[31md\x7f", "a?b?c?[31md?"},
        {"UTF-8 kept", "\xe6\xb8\x85\xe6\xb2\xb3", "\xe6\xb8\x85\xe6\xb2\xb3"},
        {"at the limit", std::string(lark::kShownInLogLimit, 'x'), std::string(lark::kShownInLogLimit, 'x')},
        {"a long number", digits, std::string(lark::kShownInLogLimit, '7') + " ... (100000 bytes in all)"},
        {"cut between characters", chinese, chinese.substr(0, 198) + " ... (210 bytes in all)"},
        {"controls past the cut", std::string(300, '\n'),
         std::string(lark::kShownInLogLimit, '?') + " ... (300 bytes in all)"},
    };
    // Control bytes, 0x7f among them, become '?' one for one while UTF-8 passes through; past the
    // limit the text is cut back to a whole character and gets the original byte count, so 300
    // newlines show as limit question marks and "300 bytes".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lark::shownInLog(c.text), c.shown);
    }
}

} // namespace
