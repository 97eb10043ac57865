#include "platform/LKScreen.h"

#include "core/Console.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::LKScreen;
using lark::Size;

// The log lines that name a screen setting or the status bar's height,
// taken from the console.
std::vector<std::string> settingLines(lark::test::DirectorHarness& harness) {
    return harness.consoleLinesWith({"LARK_SCREEN_", "LARK_STATUS_BAR_HEIGHT"});
}

// A size value is taken when the engine can draw it: any positive size,
// upright or not, with no side over 4096 pixels (what a program can lay out
// on it is the program's rule). Anything else gives the phone's 320x568 and
// one line that quotes the value, says why and names what is used instead.
TEST(LKScreenSettings, SizesTheEngineCanDrawAreTakenAndEverythingElseFallsBackWithOneLine) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    struct Case {
        const char* value; // null: not set
        Size size;
        const char* logged; // the one line, or null for none
    };
    const Size phone(320, 568);
    const Case cases[] = {
        {nullptr, phone, nullptr},
        {"", phone, nullptr},
        {"375x667", Size(375, 667), nullptr},
        {"320x480", Size(320, 480), nullptr},
        {"320.5x600.25", Size(320.5f, 600.25f), nullptr},
        // Wider than tall, square, squat, narrow, small: drawn all the same.
        {"568x320", Size(568, 320), nullptr},
        {"200x200", Size(200, 200), nullptr},
        {"320x479", Size(320, 479), nullptr},
        {"319x568", Size(319, 568), nullptr},
        {"1x0.5", Size(1, 0.5f), nullptr},
        // The edges of the pixel limit, either way round.
        {"320x4096", Size(320, 4096), nullptr},
        {"4096x320", Size(4096, 320), nullptr},
        {"2730x4096", Size(2730, 4096), nullptr},
        // Zero, negative, over 4096 pixels.
        {"0x568", phone, "LARK_SCREEN_SIZE \"0x568\" is refused (a side is 0 points or less); using 320x568"},
        {"320x0", phone, "LARK_SCREEN_SIZE \"320x0\" is refused (a side is 0 points or less); using 320x568"},
        {"-320x568", phone,
         "LARK_SCREEN_SIZE \"-320x568\" is refused (a side is 0 points or less); using 320x568"},
        {"320x-568", phone,
         "LARK_SCREEN_SIZE \"320x-568\" is refused (a side is 0 points or less); using 320x568"},
        {"320x4097", phone,
         "LARK_SCREEN_SIZE \"320x4097\" is refused (a side is over 4096 pixels); using 320x568"},
        {"4097x320", phone,
         "LARK_SCREEN_SIZE \"4097x320\" is refused (a side is over 4096 pixels); using 320x568"},
        {"100000x200000", phone,
         "LARK_SCREEN_SIZE \"100000x200000\" is refused (a side is over 4096 pixels); using 320x568"},
        // Not two numbers.
        // An exponent is taken; a number past a float's range is out of range, not malformed.
        {"4e2x8e2", Size(400, 800), nullptr},
        {"400.5x800", Size(400.5f, 800), nullptr},
        {"1e39x1e40", phone,
         "LARK_SCREEN_SIZE \"1e39x1e40\" is refused (a side is over 4096 pixels); using 320x568"},
        {"320x1e308", phone,
         "LARK_SCREEN_SIZE \"320x1e308\" is refused (a side is over 4096 pixels); using 320x568"},
        {"+400x800", phone, "LARK_SCREEN_SIZE \"+400x800\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"400x+800", phone, "LARK_SCREEN_SIZE \"400x+800\" is not WIDTHxHEIGHT in points; using 320x568"},
        {".5x800", phone, "LARK_SCREEN_SIZE \".5x800\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320", phone, "LARK_SCREEN_SIZE \"320\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320x", phone, "LARK_SCREEN_SIZE \"320x\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320X568", phone, "LARK_SCREEN_SIZE \"320X568\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320x568x2", phone, "LARK_SCREEN_SIZE \"320x568x2\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320x568 ", phone, "LARK_SCREEN_SIZE \"320x568 \" is not WIDTHxHEIGHT in points; using 320x568"},
        {" 320x568", phone, "LARK_SCREEN_SIZE \" 320x568\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"nanxinf", phone, "LARK_SCREEN_SIZE \"nanxinf\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"0x140x0x238", phone,
         "LARK_SCREEN_SIZE \"0x140x0x238\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"wide", phone, "LARK_SCREEN_SIZE \"wide\" is not WIDTHxHEIGHT in points; using 320x568"},
        {"320x568\n", phone, "LARK_SCREEN_SIZE \"320x568?\" is not WIDTHxHEIGHT in points; using 320x568"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
        EXPECT_EQ(LKScreen::sizeFrom(c.value), c.size);
        const std::vector<std::string> lines = settingLines(harness);
        if (c.logged) {
            EXPECT_EQ(lines, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

// A scale is taken from 1 to 4 when the screen it is given to keeps every
// side within 4096 pixels; anything else gives scale 1 and one line.
TEST(LKScreenSettings, ScalesFromOneToFourAreTakenWhereTheScreenStaysWithinTheGLsReach) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    struct Case {
        const char* value; // null: not set
        Size screen;
        float scale;
        const char* logged; // the one line, or null for none
    };
    const Size phone(320, 568);
    const Case cases[] = {
        {nullptr, phone, 1, nullptr},
        {"", phone, 1, nullptr},
        {"1", phone, 1, nullptr},
        {"2", phone, 2, nullptr},
        {"2.5", phone, 2.5f, nullptr},
        {"4", phone, 4, nullptr},
        // 1024 x 4 is 4096 pixels, the most; 1025 x 4 is over.
        {"4", Size(320, 1024), 4, nullptr},
        {"4", Size(1024, 320), 4, nullptr},
        {"4", Size(1025, 320), 1,
         "LARK_SCREEN_SCALE \"4\" is refused for the 1025x320 point screen (a side is over 4096 pixels); "
         "using 1"},
        {"4", Size(320, 1025), 1,
         "LARK_SCREEN_SCALE \"4\" is refused for the 320x1025 point screen (a side is over 4096 pixels); "
         "using 1"},
        {"3", Size(2730, 4096), 1,
         "LARK_SCREEN_SCALE \"3\" is refused for the 2730x4096 point screen (a side is over 4096 pixels); "
         "using 1"},
        {"0", phone, 1,
         "LARK_SCREEN_SCALE \"0\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"0.5", phone, 1,
         "LARK_SCREEN_SCALE \"0.5\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"-2", phone, 1,
         "LARK_SCREEN_SCALE \"-2\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"5", phone, 1,
         "LARK_SCREEN_SCALE \"5\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"4.5", phone, 1,
         "LARK_SCREEN_SCALE \"4.5\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"2x", phone, 1, "LARK_SCREEN_SCALE \"2x\" is not a number; using 1"},
        {"two", phone, 1, "LARK_SCREEN_SCALE \"two\" is not a number; using 1"},
        {"nan", phone, 1, "LARK_SCREEN_SCALE \"nan\" is not a number; using 1"},
        {"1e39", phone, 1,
         "LARK_SCREEN_SCALE \"1e39\" is refused for the 320x568 point screen (the scale is not from 1 to 4); "
         "using 1"},
        {"1e308", phone, 1,
         "LARK_SCREEN_SCALE \"1e308\" is refused for the 320x568 point screen (the scale is not from 1 to "
         "4); "
         "using 1"},
        {"2e0", phone, 2, nullptr},
        {"+2", phone, 1, "LARK_SCREEN_SCALE \"+2\" is not a number; using 1"},
        {"2.", phone, 1, "LARK_SCREEN_SCALE \"2.\" is not a number; using 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "unset") + " on " + std::to_string(int(c.screen.width)) +
                     "x" + std::to_string(int(c.screen.height)));
        EXPECT_EQ(LKScreen::scaleFrom(c.value, c.screen), c.scale);
        const std::vector<std::string> lines = settingLines(harness);
        if (c.logged) {
            EXPECT_EQ(lines, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

// The status bar's height is read as the screen's settings are: a decimal
// number alone (no sign of plus, no hexadecimal, no blanks, nothing after
// it), from 0 to 200 points; one past a float's range is out of range.
// Anything else gives 0 and one line of the same form as theirs, which names
// the setting first.
TEST(LKScreenSettings, StatusBarHeightsAreReadAsTheScreensSettingsAre) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    struct Case {
        const char* value; // null: not set
        float height;
        const char* logged; // the one line, or null for none
    };
    const Case cases[] = {
        {nullptr, 0, nullptr},
        {"", 0, nullptr},
        {"0", 0, nullptr},
        {"20", 20, nullptr},
        {"44.5", 44.5f, nullptr},
        {"200", 200, nullptr},
        {"2e1", 20, nullptr},
        {"0x20", 0, "LARK_STATUS_BAR_HEIGHT \"0x20\" is not a number; using 0"},
        {"0X14", 0, "LARK_STATUS_BAR_HEIGHT \"0X14\" is not a number; using 0"},
        {" 20", 0, "LARK_STATUS_BAR_HEIGHT \" 20\" is not a number; using 0"},
        {"20pt", 0, "LARK_STATUS_BAR_HEIGHT \"20pt\" is not a number; using 0"},
        {"20\n", 0, "LARK_STATUS_BAR_HEIGHT \"20?\" is not a number; using 0"},
        {"inf", 0, "LARK_STATUS_BAR_HEIGHT \"inf\" is not a number; using 0"},
        {"nan", 0, "LARK_STATUS_BAR_HEIGHT \"nan\" is not a number; using 0"},
        {"1e39", 0, "LARK_STATUS_BAR_HEIGHT \"1e39\" is refused (the height is not from 0 to 200); using 0"},
        {"1e308", 0,
         "LARK_STATUS_BAR_HEIGHT \"1e308\" is refused (the height is not from 0 to 200); using 0"},
        {"20.5", 20.5f, nullptr},
        {"+20", 0, "LARK_STATUS_BAR_HEIGHT \"+20\" is not a number; using 0"},
        {"20e", 0, "LARK_STATUS_BAR_HEIGHT \"20e\" is not a number; using 0"},
        {"201", 0, "LARK_STATUS_BAR_HEIGHT \"201\" is refused (the height is not from 0 to 200); using 0"},
        {"200.5", 0,
         "LARK_STATUS_BAR_HEIGHT \"200.5\" is refused (the height is not from 0 to 200); using 0"},
        {"-1", 0, "LARK_STATUS_BAR_HEIGHT \"-1\" is refused (the height is not from 0 to 200); using 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
        EXPECT_EQ(LKScreen::statusBarHeightFrom(c.value), c.height);
        const std::vector<std::string> lines = settingLines(harness);
        if (c.logged) {
            EXPECT_EQ(lines, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

} // namespace
