#include "ChildProcess.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using vallorin::test::ChildEnvironment;
using vallorin::test::ChildResult;

// The program's environment as the programs run as tests get it, and the settings.
ChildEnvironment programEnvironment(const ChildEnvironment& settings) {
    ChildEnvironment env;
    std::istringstream entries(VALLORIN_PROGRAM_ENVIRONMENT);
    for (std::string entry; std::getline(entries, entry, '|');) {
        const size_t equals = entry.find('=');
        env.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

std::vector<std::string> linesWith(const std::string& output, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// The program itself, started with the screen settings, makes its window of
// the screen they give, or of the phone's when a setting is refused, after
// one line that names the setting and what is used instead; it draws its
// first frames there without a GL error, on the largest surface accepted too.
TEST(ProgramScreen, TheWindowIsTheScreenTheSettingsGiveOrTheDefaultAfterOneLine) {
    lark::test::TempFolder folder;
    struct Case {
        const char* size;
        const char* scale;
        const char* saved;  // the picture's size in pixels
        const char* logged; // the one line naming a screen setting, or null for none
    };
    const Case cases[] = {
        {"568x320", "1", "(320 x 568)",
         "LARK_SCREEN_SIZE \"568x320\" is refused (it is wider than tall: the screens are laid out upright); "
         "using 320x568"},
        {"320x1024", "4", "(1280 x 4096)", nullptr},
        {"320x1136", "4", "(320 x 1136)",
         "LARK_SCREEN_SCALE \"4\" is refused for the 320x1136 point screen (a side is over 4096 pixels); "
         "using 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.scale);
        const std::string shot = folder / "shot.png";
        const ChildResult program = vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", shot},
            programEnvironment({{"LARK_WRITABLE_DIR", folder.path()},
                                {"LARK_SCREEN_SIZE", c.size},
                                {"LARK_SCREEN_SCALE", c.scale}}));
        EXPECT_TRUE(program.exited && program.status == 0) << program.output;
        EXPECT_EQ(linesWith(program.output, "vallorin: saved " + shot + " " + c.saved).size(), 1u)
            << program.output;
        EXPECT_EQ(linesWith(program.output, "LARK_SCREEN_"),
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
            << program.output;
        EXPECT_TRUE(linesWith(program.output, "OpenGL error").empty()) << program.output;
    }
}

} // namespace
