#include "ChildProcess.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vallorin::test::ChildEnvironment;
using vallorin::test::ChildResult;
using vallorin::test::linesWith;

// The program's environment as the programs run as tests get it, and the settings.
ChildEnvironment programEnvironment(const ChildEnvironment& settings) {
    ChildEnvironment env = vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT);
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// The lines that name a screen setting.
std::vector<std::string> settingLines(const std::string& output) {
    std::vector<std::string> found = linesWith(output, "LARK_SCREEN_");
    for (const std::string& line : linesWith(output, "LARK_STATUS_BAR_HEIGHT")) {
        if (line.find("LARK_SCREEN_") == std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// The program itself, started with the screen settings, makes its window of
// the area below the status bar that they give. The engine takes any screen
// it can draw; what the screens cannot be laid out on (narrower than 320
// points, or less than 1.5 times as tall as wide between the bar and the
// same height kept free at the screens' foot) is replaced,
// each with one line that names the setting(s) and what is used instead: the
// size by the phone's 320x568 (the scale stays), then a bar by none. The
// first frames are drawn there without a GL error, on the largest surface
// accepted too.
TEST(ProgramScreen, TheWindowIsTheAreaBelowTheBarTheSettingsGiveOrTheirFallbacksAfterOneLineEach) {
    lark::test::TempFolder folder;
    struct Case {
        const char* size;
        const char* scale;
        const char* bar;
        const char* saved;               // the picture's size in pixels
        std::vector<std::string> logged; // the lines naming a screen setting
    };
    const std::string squat = "squatter than 2:3: the screens need a height of 1.5 times the width";
    const std::string landscape =
        "LARK_SCREEN_SIZE \"568x320\" is refused (it is wider than tall: the screens are laid out upright); "
        "using 320x568";
    const Case cases[] = {
        {"568x320", "1", "0", "(320 x 568)", {landscape}},
        {"320x1024", "4", "0", "(1280 x 4096)", {}},
        {"320x1136",
         "4",
         "0",
         "(320 x 1136)",
         {"LARK_SCREEN_SCALE \"4\" is refused for the 320x1136 point screen (a side is over 4096 pixels); "
          "using 1"}},
        // The squattest phone takes no bar; the tallest bar leaves too little on the phone.
        {"320x480", "1", "0", "(320 x 480)", {}},
        {"320x480",
         "1",
         "100",
         "(320 x 480)",
         {"LARK_STATUS_BAR_HEIGHT \"100\" is refused with LARK_SCREEN_SIZE 320x480 (the screens keep 100 "
          "points "
          "free below it and at their foot, and the 280 points between are " +
          squat + "); using 0"}},
        {"320x480",
         "1",
         "150",
         "(320 x 480)",
         {"LARK_STATUS_BAR_HEIGHT \"150\" is refused with LARK_SCREEN_SIZE 320x480 (the screens keep 150 "
          "points "
          "free below it and at their foot, and the 180 points between are " +
          squat + "); using 0"}},
        {"320x480",
         "1",
         "200",
         "(320 x 480)",
         {"LARK_STATUS_BAR_HEIGHT \"200\" is refused with LARK_SCREEN_SIZE 320x480 (the screens keep 200 "
          "points "
          "free below it and at their foot, and the 80 points between are " +
          squat + "); using 0"}},
        {"320x568",
         "1",
         "200",
         "(320 x 568)",
         {"LARK_STATUS_BAR_HEIGHT \"200\" is refused with LARK_SCREEN_SIZE 320x568 (the screens keep 200 "
          "points "
          "free below it and at their foot, and the 168 points between are " +
          squat + "); using 0"}},
        // The screens keep the bar's height free at their foot too: a bar that
        // leaves enough below it but too little between is refused.
        {"320x680",
         "1",
         "200",
         "(320 x 680)",
         {"LARK_STATUS_BAR_HEIGHT \"200\" is refused with LARK_SCREEN_SIZE 320x680 (the screens keep 200 "
          "points "
          "free below it and at their foot, and the 280 points between are " +
          squat + "); using 0"}},
        // The tallest bar the phone's screen takes, kept.
        {"320x568", "2", "44", "(640 x 1048)", {}},
        // A refused size keeps the scale and is judged with the bar too.
        {"568x320", "2", "20", "(640 x 1096)", {landscape}},
        {"568x320",
         "1",
         "100",
         "(320 x 568)",
         {landscape,
          "LARK_STATUS_BAR_HEIGHT \"100\" is refused with LARK_SCREEN_SIZE 320x568 (the screens keep 100 "
          "points free below it and at their foot, and the 368 points between are " +
              squat + "); using 0"}},
        {"319x600",
         "1",
         "0",
         "(320 x 568)",
         {"LARK_SCREEN_SIZE \"319x600\" is refused (it is narrower than 320 points); using 320x568"}},
        // Not a height: quoted on one line.
        {"320x568",
         "1",
         "20\n",
         "(320 x 568)",
         {"LKPlatformApplication: LARK_STATUS_BAR_HEIGHT \"20?\" is not a height from 0 to 200; using 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.scale + " with a bar of " + c.bar);
        const std::string shot = folder / "shot.png";
        const ChildResult program = vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", shot},
            programEnvironment({{"LARK_WRITABLE_DIR", folder.path()},
                                {"LARK_SCREEN_SIZE", c.size},
                                {"LARK_SCREEN_SCALE", c.scale},
                                {"LARK_STATUS_BAR_HEIGHT", c.bar}}));
        EXPECT_TRUE(program.exited && program.status == 0) << program.output;
        EXPECT_EQ(linesWith(program.output, "vallorin: saved " + shot + " " + c.saved).size(), 1u)
            << program.output;
        EXPECT_EQ(settingLines(program.output), c.logged) << program.output;
        EXPECT_TRUE(linesWith(program.output, "OpenGL error").empty()) << program.output;
    }
}

// A screenshot that cannot be written ends the program with status 1 after
// one line that says why; one that is written leaves a PNG and status 0.
TEST(ProgramScreenshot, APathThatCannotBeWrittenEndsTheProgramWithStatusOneAndOneLine) {
    lark::test::TempFolder folder;
    folder.makeFolder("shots");
    folder.write("notes", "a file, not a folder");
    struct Case {
        const char* name;
        std::string path;
        const char* reason; // null: written
    };
    const Case cases[] = {
        {"a missing folder", folder / "missing/shot.png", "No such file or directory"},
        {"a folder", folder / "shots", "Is a directory"},
        {"under a file", folder / "notes/shot.png", "Not a directory"},
        {"a new file", folder / "shot.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult program = vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", c.path},
            programEnvironment({{"LARK_WRITABLE_DIR", folder.path()},
                                {"LARK_SCREEN_SIZE", "320x568"},
                                {"LARK_SCREEN_SCALE", "1"},
                                {"LARK_STATUS_BAR_HEIGHT", "0"}}));
        ASSERT_TRUE(program.exited) << program.output;
        EXPECT_EQ(program.status, c.reason ? 1 : 0) << program.output;
        const std::string line = c.reason ? "cannot write " + c.path + ": " + c.reason
                                          : "vallorin: saved " + c.path + " (320 x 568)";
        EXPECT_EQ(linesWith(program.output, c.path), std::vector<std::string>{line}) << program.output;
        if (c.reason) {
            EXPECT_FALSE(std::filesystem::is_regular_file(c.path));
        } else {
            EXPECT_EQ(lark::test::readFile(c.path).rfind("\x89PNG\r\n\x1a\n", 0), 0u) << "a PNG file";
        }
    }
}

} // namespace
