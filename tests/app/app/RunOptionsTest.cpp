// The program's command line, and its own runs as a person starts them: one
// that ends once the main screen has read its camera list, and one asked to
// open a window where no display can be opened.
#include "app/RunOptions.h"

#include "ChildProcess.h"
#include "DemoCityProcess.h"

#include "core/Log.h"
#include "rendering/Image.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using vallorin::test::ChildEnvironment;
using vallorin::test::ChildResult;
using vallorin::test::DemoCityProcess;
using vallorin::test::linesWith;

// The colour at a point of a saved picture, as RGBA; all 0 when it cannot be read.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};
Pixel pixelOf(const std::string& path, int x, int y) {
    Pixel pixel;
    auto* image = new lark::Image();
    if (image->initFromFullPath(path) && x < image->getWidth() && y < image->getHeight() &&
        image->getDataLength() == int64_t(image->getWidth()) * image->getHeight() * 4) {
        const unsigned char* at = image->getData() + (int64_t(y) * image->getWidth() + x) * 4;
        pixel = {at[0], at[1], at[2], at[3]};
    }
    image->release();
    return pixel;
}

// Arguments it can take, read into their fields; the others refused with
// what is wrong with them.
TEST(RunOptions, ReadsTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        // Empty: taken; otherwise what the refusal says.
        std::string refused;
        bool headless;
        int frames;
        const char* screenshot;
        bool untilCameras = false;
        bool checkOnly = false;
        bool helpOnly = false;
    };
    const std::string longDigits(100000, '9');
    const auto badCount = [](const std::string& count) {
        return "--frames takes a count from 1 to 1000000 in digits alone, not \"" + count + "\"";
    };
    const Case cases[] = {
        {{}, "", false, 0, ""},
        {{"--headless"}, "", true, 0, ""},
        {{"--headless", "--frames", "300", "--screenshot", "out.png"}, "", true, 300, "out.png"},
        {{"--frames", "1"}, "", false, 1, ""},
        {{"--screenshot", "out.png"}, "--screenshot needs --frames or --until-cameras", false, 0, ""},
        {{"--frames", "0"}, badCount("0"), false, 0, ""},
        {{"--frames", "-5"}, badCount("-5"), false, 0, ""},
        {{"--frames", "12x"}, badCount("12x"), false, 0, ""},
        // A count is digits alone: no sign, no blanks.
        {{"--frames", "+5"}, badCount("+5"), false, 0, ""},
        {{"--frames", " 5"}, badCount(" 5"), false, 0, ""},
        {{"--frames", "5 "}, badCount("5 "), false, 0, ""},
        {{"--frames", "0005"}, "", false, 5, ""},
        {{"--frames", "1000000"}, "", false, 1000000, ""},
        {{"--frames", "1000001"}, badCount("1000001"), false, 0, ""},
        {{"--frames", "99999999999999999999"}, badCount("99999999999999999999"), false, 0, ""},
        {{"--frames"}, "--frames needs a count", false, 0, ""},
        {{"--frames", "3", "--screenshot"}, "--screenshot needs a path", false, 0, ""},
        {{"--frames", "3", "--screenshot", ""}, "--screenshot needs a path", false, 0, ""},
        {{"--window"}, "unknown option --window", false, 0, ""},
        {{"headless"}, "stray argument \"headless\"", false, 0, ""},
        // Until the camera list is read: alone, within a count, or with a screenshot.
        {{"--until-cameras"}, "", false, 0, "", true},
        {{"--headless", "--until-cameras", "--frames", "60"}, "", true, 60, "", true},
        {{"--until-cameras", "--screenshot", "out.png"}, "", false, 0, "out.png", true},
        {{"--until-cameras", "x"}, "stray argument \"x\"", false, 0, "", true},
        // Only a check: the same rules for the rest.
        {{"--check", "--headless", "--frames", "2"}, "", true, 2, "", false, true},
        {{"--check", "--frames", "0"}, badCount("0"), false, 0, ""},
        // Help ends the reading: what follows is not looked at.
        {{"--help"}, "", false, 0, "", false, false, true},
        {{"--headless", "--help", "--bogus", "--frames", "0"}, "", true, 0, "", false, false, true},
        {{"--frames", "--help"}, badCount("--help"), false, 0, ""},
        // Outside text is quoted as a log line quotes it: control bytes shown
        // as '?', a long argument shortened.
        {{"--frames", "1\x1b[2J"}, badCount("1?[2J"), false, 0, ""},
        {{"--bogus\n--headless"}, "unknown option --bogus?--headless", false, 0, ""},
        {{"--frames", longDigits.c_str()}, badCount(lark::shownInLog(longDigits)), false, 0, ""},
        {{longDigits.c_str()},
         "stray argument \"" + std::string(200, '9') + " ... (100000 bytes in all)\"",
         false,
         0,
         ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vallorin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* arg : argv) {
            line += std::string(arg) + " ";
        }
        SCOPED_TRACE(line);
        RunOptions options;
        std::string problem;
        EXPECT_EQ(options.parse(static_cast<int>(argv.size()), argv.data(), &problem), c.refused.empty());
        EXPECT_EQ(problem, c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(options.headless, c.headless);
            EXPECT_EQ(options.frames, c.frames);
            EXPECT_EQ(options.screenshot, c.screenshot);
            EXPECT_EQ(options.untilCameras, c.untilCameras);
            EXPECT_EQ(options.checkOnly, c.checkOnly);
            EXPECT_EQ(options.helpOnly, c.helpOnly);
        }
    }
}

// --help shows the usage and every option on standard output and ends at
// once with status 0, whatever follows it; arguments it cannot take show
// what is wrong, shortened and on one line, with the usage, and status 2.
TEST(ProgramRun, HelpShowsTheOptionsAndBadArgumentsAreQuotedShort) {
    lark::test::TempFolder folder;
    const ChildEnvironment env = vallorin::test::environmentList(
        VALLORIN_PROGRAM_ENVIRONMENT, {{"LARK_WRITABLE_DIR", folder / "writable"}});
    const ChildResult help = vallorin::test::runProgram({VALLORIN_PROGRAM, "--help", "--frames", "0"}, env);
    EXPECT_TRUE(help.exited && help.status == 0) << help.output;
    EXPECT_EQ(linesWith(help.output, "usage: ").size(), 1u) << help.output;
    for (const char* option :
         {"--help", "--check", "--headless", "--frames N", "--until-cameras", "--screenshot PATH"}) {
        EXPECT_EQ(linesWith(help.output, std::string("  ") + option).size(), 1u) << option << "\n"
                                                                                 << help.output;
    }

    const ChildResult bad =
        vallorin::test::runProgram({VALLORIN_PROGRAM, "--frames", "12\n" + std::string(5000, '3')}, env);
    EXPECT_TRUE(bad.exited && bad.status == 2) << bad.output;
    const std::vector<std::string> said = linesWith(bad.output, "vallorin: ");
    ASSERT_EQ(said.size(), 1u) << bad.output;
    EXPECT_EQ(said[0], "vallorin: --frames takes a count from 1 to 1000000 in digits alone, not \"12?" +
                           std::string(197, '3') + " ... (5003 bytes in all)\"");
    EXPECT_EQ(linesWith(bad.output, "usage: ").size(), 1u) << bad.output;
}

// What the program writes on its own streams and cannot write fails the run
// (a full disk: /dev/full): the help, or the lines of a run that ends by
// itself, lost on standard output give status 1 and one line on standard
// error that says so; arguments it cannot take keep their status 2 whatever
// became of their lines, and a run that writes nothing is not failed.
TEST(ProgramRun, OutputThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* standardOutput; // "": into the result
        const char* standardError;  // "": into the result
        int status;
        size_t linesSaid; // "vallorin: standard output could not be written" lines
    };
    const Case cases[] = {
        {"the help", {"--help"}, "/dev/full", "", 1, 1},
        {"the help, nowhere to say so", {"--help"}, "/dev/full", "/dev/full", 1, 0},
        {"the help, standard error full", {"--help"}, "", "/dev/full", 0, 0},
        {"the lines of a run", {"--headless", "--frames", "3"}, "/dev/full", "", 1, 1},
        {"nothing written", {"--check"}, "/dev/full", "", 0, 0},
        {"bad arguments, their line lost", {"--frames", "0"}, "", "/dev/full", 2, 0},
        {"bad arguments, standard output full", {"--frames", "0"}, "/dev/full", "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::test::TempFolder folder;
        std::vector<std::string> command = {VALLORIN_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ChildResult run = vallorin::test::runProgramWithStreams(
            command,
            vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT,
                                            {{"LARK_WRITABLE_DIR", folder / "writable"},
                                             {"VALLORIN_CAMERA_SERVER", "http://127.0.0.1:1"}}),
            c.standardOutput, c.standardError);
        EXPECT_TRUE(run.exited) << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        const std::vector<std::string> said =
            linesWith(run.output, "vallorin: standard output could not be written");
        EXPECT_EQ(said.size(), c.linesSaid) << run.output;
        for (const std::string& line : said) {
            EXPECT_TRUE(line == "vallorin: standard output could not be written" ||
                        line == "vallorin: standard output could not be written: No space left on device")
                << line;
        }
    }
}

// A run with --until-cameras ends by itself once the main screen has read its
// camera list, within its frame limit: with the list shown, or after the
// line that says why it could not be read. It says what it runs first, and
// leaves the last frame, which shows the main screen, not the intro.
TEST(ProgramRun, UntilCamerasEndsOnceTheMainScreenHasReadItsList) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    const std::string closed = "http://127.0.0.1:" + std::to_string(DemoCityProcess::closedPort());
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the demo city answers" : "nothing answers");
        lark::test::TempFolder folder;
        const std::string shot = folder / "shot.png";
        const ChildResult program = vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--until-cameras", "--frames", "3600", "--screenshot", shot},
            vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT,
                                            {{"LARK_WRITABLE_DIR", folder / "writable"},
                                             {"VALLORIN_CAMERA_SERVER", answered ? city.url() : closed},
                                             {"VALLORIN_WEATHER_SERVER", city.url()}}));
        EXPECT_TRUE(program.exited && program.status == 0) << program.output;
        const std::vector<std::string> said = linesWith(program.output, "vallorin: ");
        ASSERT_EQ(said.size(), 2u) << program.output;
        EXPECT_EQ(said[0],
                  "vallorin: running without a window until the main screen has read its camera list "
                  "(at most 3600 frames); the last frame goes to " +
                      shot);
        EXPECT_EQ(said[1], "vallorin: saved " + shot + " (320 x 568)");
        const std::vector<std::string> failed =
            linesWith(program.output, "XRootLayer: the camera list could not be read");
        EXPECT_EQ(failed.size(), answered ? 0u : 1u) << program.output;
        // Read before the picture was saved: the list's line comes first.
        if (!answered && !failed.empty()) {
            EXPECT_LT(program.output.find(failed[0]), program.output.find(said[1]));
        }
        // The main screen's title bar (0, 129, 198) under the quality question's shade, about
        // (0, 78, 120); the intro's sky there is about (55, 91, 166).
        const Pixel bar = pixelOf(shot, 8, 8);
        EXPECT_LT(bar.r, 20);
        EXPECT_GT(bar.g, 50);
        EXPECT_GT(bar.b, 90);
        EXPECT_LT(bar.b, 150);
    }
    EXPECT_EQ(city.requestsFor("/Index/cameralist.html").size(), 1u);
}

// A display that cannot be opened ends a run that asked for a window: one
// line says no display can be opened and how to run without one, and the
// status is 3. The off-screen driver, asked for, runs there.
TEST(ProgramDisplay, ADisplayThatCannotBeOpenedEndsTheRunWithStatusThree) {
    // A display number no X server here answers on.
    int number = 901;
    struct stat info;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    lark::test::TempFolder folder;
    const ChildEnvironment noDisplay = vallorin::test::environmentList(
        VALLORIN_PROGRAM_ENVIRONMENT, {{"SDL_VIDEODRIVER", ""},
                                       {"DISPLAY", display},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"LARK_WRITABLE_DIR", folder / "writable"},
                                       {"VALLORIN_CAMERA_SERVER", "http://127.0.0.1:1"}});
    const ChildResult windowed = vallorin::test::runProgram({VALLORIN_PROGRAM, "--frames", "3"}, noDisplay);
    EXPECT_TRUE(windowed.exited && windowed.status == 3) << windowed.output;
    EXPECT_EQ(linesWith(windowed.output, "LKPlatformApplication: "),
              std::vector<std::string>{"LKPlatformApplication: no display can be opened (DISPLAY \"" +
                                       display +
                                       "\"), and a window needs one; SDL_VIDEODRIVER=offscreen runs without"})
        << windowed.output;
    EXPECT_EQ(linesWith(windowed.output, "vallorin: ending"),
              std::vector<std::string>{
                  "vallorin: ending without a window; --headless runs the program without one"});

    const ChildResult headless =
        vallorin::test::runProgram({VALLORIN_PROGRAM, "--headless", "--frames", "3"}, noDisplay);
    EXPECT_TRUE(headless.exited && headless.status == 0) << headless.output;
    EXPECT_TRUE(linesWith(headless.output, "no display").empty()) << headless.output;
}

} // namespace
