#include "ChildProcess.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vallorin::test::ChildResult;
using vallorin::test::linesWith;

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
        {"320x568", "1", "20\n", "(320 x 568)", {"LARK_STATUS_BAR_HEIGHT \"20?\" is not a number; using 0"}},
        // Hexadecimal is no number here, as for the screen's size.
        {"320x568", "1", "0x20", "(320 x 568)", {"LARK_STATUS_BAR_HEIGHT \"0x20\" is not a number; using 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.scale + " with a bar of " + c.bar);
        const std::string shot = folder / "shot.png";
        const ChildResult program = vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", shot},
            vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT,
                                            {{"LARK_WRITABLE_DIR", folder.path()},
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

// What stands at a name, without following a link: "file", "folder", "link
// to TEXT", "character device", "FIFO", or "nothing".
std::string standingAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    if (S_ISLNK(info.st_mode)) {
        char text[4096];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        return "link to " + std::string(text, size_t(length > 0 ? length : 0));
    }
    return S_ISREG(info.st_mode)    ? "file"
           : S_ISDIR(info.st_mode)  ? "folder"
           : S_ISCHR(info.st_mode)  ? "character device"
           : S_ISFIFO(info.st_mode) ? "FIFO"
                                    : "other";
}

// The folder of the screenshot tests: the paths they save to.
struct ScreenshotFolder {
    ScreenshotFolder() {
        folder.makeFolder("shots");
        folder.write("notes", "a file, not a folder");
        folder.write("shots/kept.png", "an old picture");
        made = symlink((folder / "shots/kept.png").c_str(), (folder / "link.png").c_str()) == 0 &&
               symlink("shots/chained.png", (folder / "middle.png").c_str()) == 0 &&
               symlink("middle.png", (folder / "chain.png").c_str()) == 0 &&
               symlink((folder / "shots/new.png").c_str(), (folder / "dangling.png").c_str()) == 0 &&
               symlink("loop-b.png", (folder / "loop-a.png").c_str()) == 0 &&
               symlink("loop-a.png", (folder / "loop-b.png").c_str()) == 0 &&
               // The tests run as root: a device made here stands for /dev/full.
               mknod((folder / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0 &&
               mkfifo((folder / "pipe.png").c_str(), 0600) == 0;
    }

    // Runs the program, which saves its third frame to the path.
    ChildResult save(const std::string& path) const {
        return vallorin::test::runProgram(
            {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", path},
            vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT,
                                            {{"LARK_WRITABLE_DIR", folder.path()},
                                             {"LARK_SCREEN_SIZE", "320x568"},
                                             {"LARK_SCREEN_SCALE", "1"},
                                             {"LARK_STATUS_BAR_HEIGHT", "0"}}));
    }

    // The temporary files of a write left in the folders written to.
    std::vector<std::string> leftOver() const {
        std::vector<std::string> names;
        for (const std::string& where : {folder.path(), folder / "shots"}) {
            for (const auto& entry : std::filesystem::directory_iterator(where)) {
                if (entry.path().filename().string().rfind(".lark-tmp-", 0) == 0) {
                    names.push_back(entry.path());
                }
            }
        }
        return names;
    }

    lark::test::TempFolder folder;
    bool made = false;
};

// A screenshot that cannot be written ends the program with status 1 after
// one line that says why, and what stands at the path stays: a device, a
// FIFO or a folder is never replaced, nor a loop of links.
TEST(ProgramScreenshot, APathThatCannotBeWrittenEndsTheProgramWithStatusOneAndOneLine) {
    const ScreenshotFolder shots;
    ASSERT_TRUE(shots.made) << std::strerror(errno);
    const lark::test::TempFolder& folder = shots.folder;
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        std::string standing; // what stands at the path after
    };
    const Case cases[] = {
        {"a missing folder", folder / "missing/shot.png", "No such file or directory", "nothing"},
        {"a folder", folder / "shots", "Is a directory", "folder"},
        {"under a file", folder / "notes/shot.png", "Not a directory", "nothing"},
        {"a link loop", folder / "loop-a.png", "Too many levels of symbolic links", "link to loop-b.png"},
        {"a device", folder / "full", "it is a character device, not a file", "character device"},
        {"a FIFO", folder / "pipe.png", "it is a FIFO, not a file", "FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult program = shots.save(c.path);
        EXPECT_TRUE(program.exited && program.status == 1) << program.output;
        // The run's first line names the path too.
        EXPECT_EQ(
            linesWith(program.output, c.path),
            (std::vector<std::string>{"vallorin: running without a window for 3 frames; the last frame goes "
                                      "to " +
                                          c.path,
                                      "cannot write " + c.path + ": " + c.reason}))
            << program.output;
        EXPECT_EQ(standingAt(c.path), c.standing);
    }
    EXPECT_EQ(shots.leftOver(), std::vector<std::string>{});
}

// A screenshot that is written leaves a PNG and status 0. A link is followed
// to the file it names, through a chain of links too, which is written (a
// dangling link's as well) while the links stay.
TEST(ProgramScreenshot, ALinkIsFollowedToTheFileItNamesWhichIsWritten) {
    const ScreenshotFolder shots;
    ASSERT_TRUE(shots.made) << std::strerror(errno);
    const lark::test::TempFolder& folder = shots.folder;
    struct Case {
        const char* name;
        std::string path;
        std::string written;  // where the picture lands
        std::string standing; // what stands at the path after
    };
    const Case cases[] = {
        {"a new file", folder / "shot.png", folder / "shot.png", "file"},
        {"a link to a file", folder / "link.png", folder / "shots/kept.png",
         "link to " + (folder / "shots/kept.png")},
        {"a link to a link", folder / "chain.png", folder / "shots/chained.png", "link to middle.png"},
        {"a dangling link", folder / "dangling.png", folder / "shots/new.png",
         "link to " + (folder / "shots/new.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult program = shots.save(c.path);
        EXPECT_TRUE(program.exited && program.status == 0) << program.output;
        EXPECT_EQ(
            linesWith(program.output, c.path),
            (std::vector<std::string>{"vallorin: running without a window for 3 frames; the last frame goes "
                                      "to " +
                                          c.path,
                                      "vallorin: saved " + c.path + " (320 x 568)"}))
            << program.output;
        EXPECT_EQ(standingAt(c.path), c.standing);
        EXPECT_EQ(lark::test::readFile(c.written).rfind("\x89PNG\r\n\x1a\n", 0), 0u) << "a PNG file";
    }
    EXPECT_EQ(standingAt(folder / "middle.png"), "link to shots/chained.png");
    EXPECT_EQ(shots.leftOver(), std::vector<std::string>{});
}

// A value missing or empty, a count that is not digits alone, and anything
// the program does not know, is a usage error: what is wrong and the usage
// line on standard error and status 2, before the platform starts, and
// nothing is written. --check ends there too, with status 0 for arguments
// it can take.
TEST(ProgramOptions, AMissingOrEmptyValueIsAUsageError) {
    lark::test::TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        // Empty: taken.
        std::string problem;
    };
    const char* const kCount = "--frames takes a count from 1 to 1000000 in digits alone, not ";
    const Case cases[] = {
        {{"--headless", "--frames", "3", "--screenshot", ""}, "--screenshot needs a path"},
        {{"--headless", "--frames", "3", "--screenshot"}, "--screenshot needs a path"},
        {{"--headless", "--frames"}, "--frames needs a count"},
        {{"--headless", "--frames", ""}, kCount + std::string("\"\"")},
        {{"--headless", "--frames", "+5"}, kCount + std::string("\"+5\"")},
        {{"--headless", "--frames", " 5"}, kCount + std::string("\" 5\"")},
        {{"--window"}, "unknown option --window"},
        {{"--check", "--frames", "0"}, kCount + std::string("\"0\"")},
        {{"--check", "--headless", "--until-cameras", "--screenshot", "shot.png"}, ""},
        {{"--check"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {VALLORIN_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += " '" + argument + "'";
        }
        SCOPED_TRACE(shown);
        const ChildResult program = vallorin::test::runProgram(
            command, vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT,
                                                     {{"LARK_WRITABLE_DIR", folder.path()}}));
        if (c.problem.empty()) {
            EXPECT_TRUE(program.exited && program.status == 0) << program.output;
            EXPECT_EQ(program.output, "");
        } else {
            EXPECT_TRUE(program.exited && program.status == 2) << program.output;
            EXPECT_EQ(
                program.output,
                "vallorin: " + c.problem + "\nusage: " + VALLORIN_PROGRAM +
                    " [--help] [--check] [--headless] [--frames N] [--until-cameras] [--screenshot PATH]\n");
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

} // namespace
