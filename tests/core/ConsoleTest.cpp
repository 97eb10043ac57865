/*
 * Exercises the director's debug console by writing command lines into one end of a UNIX socket
 * pair and reading its replies from the other end, with no network listener involved. Each fixture
 * points the writable folder at a temporary folder, restarts the director through a harness with a
 * fake 640 x 1136 view, and checks that the console took that folder. A command either answers
 * inside handleClientInput or queues work that acts and answers only when the scheduler steps
 * (runQueued) or a frame is drawn, so tests compare replies before and after that step. Upload
 * tests call commandUpload directly on fresh socket pairs, some in another thread or a child
 * process, and inspect what lands in the folder.
 */
#include "core/Console.h"

#include "core/Configuration.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/ResolutionPolicy.h"
#include "core/Scheduler.h"
#include "core/Touch.h"
#include "rendering/Camera.h"
#include "rendering/TextureCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/HangLimit.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using lark::Console;
using lark::Director;
using lark::test::DirectorHarness;
using lark::test::TempFolder;

/// The names in a folder, "." and ".." left out.
std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list, the same as an empty folder.
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Leaving the dot entries out makes an untouched folder count 0, which the upload
            // tests compare against.
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

/// A director on a fake 640 x 1136 view whose console (taking a temporary
/// writable folder) is fed through one end of a socket pair; the test
/// plays the client on the other end.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is set before the FileUtils instance is dropped, so the instance made next
        // can see the temporary folder; the assertion further down checks that the console ended
        // up with it.
        setenv("LARK_WRITABLE_DIR", _folder.path().c_str(), 1);
        lark::FileUtils::destroyInstance();
        // The console takes the writable folder when its director is made. A
        // director that an earlier test of the program made and left (through
        // Director::getInstance, without a harness) has the folder of then:
        // it ends here, so that the harness makes a fresh one.
        Director::getInstance()->end();
        // One main loop pass lets the end requested just above take effect before the harness
        // makes its own director.
        Director::getInstance()->mainLoop();
        _harness = std::make_unique<DirectorHarness>();
        _view = _harness->installView();
        // This 640 x 1136 ExactFit design resolution is the baseline that the resolution and
        // overlong-line tests expect to find again.
        _view->setDesignResolutionSize(640, 1136, lark::ResolutionPolicy::ExactFit);
        _console = _harness->director()->getConsole();
        ASSERT_NE(_console, nullptr);
        ASSERT_EQ(_console->getWritablePath(), _folder.path());
        // _fds[0] is the console's end, passed to handleClientInput; _fds[1] is the client's end,
        // used by write and received.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, _fds), 0);
    }

    void TearDown() override {
        // Only ends still at 0 or above are closed; a test that lets the console close its end
        // sets it to -1 so it is not closed a second time.
        for (int fd : _fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // The harness, and with it the director and console, goes first; then FileUtils is dropped
        // and the variable removed, so the next test starts without this folder.
        _harness.reset();
        lark::FileUtils::destroyInstance();
        unsetenv("LARK_WRITABLE_DIR");
    }

    /// Sends `bytes` as the client.
    void write(const std::string& bytes) {
        // An ASSERT inside this helper returns only from the helper, so a short send is reported
        // but the calling test carries on.
        ASSERT_EQ(::send(_fds[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }

    /// Sends one command line and lets the console handle it.
    void run(const std::string& line) {
        write(line + "\n");
        // handleClientInput stays true while the client's connection is open; the line is streamed
        // into the failure message to show which command failed.
        EXPECT_TRUE(_console->handleClientInput(_fds[0])) << line;
    }

    /// Everything the console has sent so far.
    std::string received() {
        std::string text;
        char buffer[4096];
        for (;;) {
            // MSG_DONTWAIT makes recv return at once with -1 when nothing is waiting, so the loop
            // stops as soon as the buffered reply is drained instead of blocking; an empty string
            // means the console sent nothing.
            const ssize_t got = recv(_fds[1], buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
    }

    /// Runs what the console queued for the main thread (one scheduler step,
    /// without drawing a frame).
    void runQueued() { _harness->director()->getScheduler()->update(0); }

    TempFolder _folder;
    std::unique_ptr<DirectorHarness> _harness;
    lark::test::FakeGLView* _view = nullptr;
    Console* _console = nullptr;
    // -1 marks an end that is closed or was never opened.
    int _fds[2] = {-1, -1};
};

TEST_F(ConsoleTest, HelpListsTheCommandsInNameOrderAfterAZeroTerminatedHeader) {
    run("help");
    // The length 22 is one past the 21 visible characters of the header, so the expected text
    // includes its terminating zero byte; the entries then follow in name order, each name padded
    // from its description with tabs.
    const std::string expected =
        std::string("\nAvailable commands:\n", 22) +
        "\tallocator\t\tDisplay allocator diagnostics for all allocators\n"
        "\tconfig\t\t\tPrint the Configuration object\n"
        "\tdebugmsg\t\tWhether or not to forward the debug messages on the console. "
        "Args: [on | off]\n"
        "\tdirector\t\tdirector commands, type -h or [director help] to list supported "
        "directives\n"
        "\texit\t\t\tClose connection to the console\n"
        "\tfileutils\t\tFlush or print the FileUtils info. Args: [flush | ] \n"
        "\tfps\t\t\tTurn on / off the FPS. Args: [on | off] \n"
        "\thelp\t\t\tPrint this message\n"
        "\tprojection\t\tChange or print the current projection. Args: [2d | 3d]\n"
        "\tresolution\t\tChange or print the window resolution. Args: [width height "
        "resolution_policy | ]\n"
        "\tscenegraph\t\tPrint the scene graph\n"
        "\ttexture\t\t\tFlush or print the TextureCache info. Args: [flush | ] \n"
        "\ttouch\t\t\tsimulate touch event via console, type -h or [touch help] to list "
        "supported directives\n"
        "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]\n"
        "\tversion\t\t\tprint version string \n";
    // The exact comparison pins the order, the tabs and the trailing spaces of every entry.
    EXPECT_EQ(received(), expected);
}

TEST_F(ConsoleTest, CommandsThatAnswerAtOnce) {
    struct Case {
        const char* line;
        std::string reply;
    };
    // Every reply here is sent from within handleClientInput, with no scheduler step. "debugmsg
    // On" and "fps maybe" only report the current state; "director" and "touch" with no valid
    // directive answer nothing. A touch line with a doubled space is refused while one trailing
    // space is accepted, and a coordinate of 1e30 is refused. A blank line answers nothing.
    const Case cases[] = {
        {"allocator",
         "allocator diagnostics not available. LK_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
         "lkConfig"},
        {"debugmsg", "Debug message is: off\n"},
        {"debugmsg On", "Debug message is: off\n"},
        {"fileutils everything",
         "Unsupported argument: 'everything'. Supported arguments: 'flush' or nothing"},
        {"texture all", "Unsupported argument: 'all'. Supported arguments: 'flush' or nothing"},
        {"projection", "Current projection: 3d\n"},
        {"projection 4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
        {"fps", "FPS is: off\n"},
        {"fps maybe", "FPS is: off\n"},
        {"version", "lark 3.4\n"},
        {"director", ""},
        {"director rewind", ""},
        {"touch", ""},
        {"touch drag 1 2", ""},
        {"touch tap 10", "touch: invalid arguments.\n"},
        {"touch tap a b", "touch: invalid arguments.\n"},
        {"touch tap 10  20", "touch: invalid arguments.\n"},
        {"touch tap  10 20", "touch: invalid arguments.\n"},
        {"touch tap 10 20 ", ""},
        {"touch swipe 1 2 3", "touch: invalid arguments.\n"},
        {"touch swipe 1 2 3 x", "touch: invalid arguments.\n"},
        {"touch swipe 0 0 1e30 0", "touch: invalid arguments.\n"},
        {"nosuch thing", "Unknown command: 'nosuch'. Type 'help' for options\n"},
        {"", ""},
    };
    // Replies are read after each line, so any reply left unread would show up in the next case's
    // comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(received(), c.reply);
    }
    // None of the lines above switched forwarding on, the capitalised "On" included.
    EXPECT_FALSE(_console->isSendDebugMessages());

    run("director -h");
    const std::string directorHelp = received();
    // The exact sizes pin the whole help texts while only their openings are compared.
    EXPECT_EQ(directorHelp.size(), 329u);
    // rfind with start position 0 can only match at the beginning, so a result of 0 is a prefix
    // test.
    EXPECT_EQ(directorHelp.rfind("available director directives:\n\tpause, ", 0), 0u);
    run("touch help");
    const std::string touchHelp = received();
    EXPECT_EQ(touchHelp.size(), 132u);
    EXPECT_EQ(touchHelp.rfind("available touch directives:\n\ttap x y: ", 0), 0u);
}

TEST_F(ConsoleTest, DebugMessagesAreKeptOnlyWhileTheSwitchIsOn) {
    // Logged while forwarding is off, so it is not kept.
    lark::log("before");
    run("debugmsg on");
    EXPECT_EQ(received(), "");
    EXPECT_TRUE(_console->isSendDebugMessages());
    lark::log("while on %d", 1);
    // Without an argument debugmsg only reports the state.
    run("debugmsg");
    EXPECT_EQ(received(), "Debug message is: on\n");
    run("debugmsg off");
    lark::log("after");
    // Only the message logged while the switch was on is kept, formatted and with a line feed
    // added; "before" and "after" are absent.
    EXPECT_EQ(_console->takeDebugMessages(), std::vector<std::string>{"while on 1\n"});
}

TEST_F(ConsoleTest, QueuedCommandsActAndAnswerOnTheMainThread) {
    lark::Scene* scene = lark::Scene::create();
    auto* child = new lark::Node();
    child->setTag(7);
    auto* grandchild = new lark::Node();
    grandchild->setTag(8);
    child->addChild(grandchild);
    scene->addChild(child);
    // A frame after runWithScene makes the scene the running one, which the scene graph report
    // walks.
    _harness->director()->runWithScene(scene);
    _harness->frame();
    // The nodes were made with new, so the test drops its own references once the parents hold
    // them.
    grandchild->release();
    child->release();

    run("scenegraph");
    run("config");
    run("texture");
    run("fps on");
    run("projection 2d");
    // All five commands were queued: nothing is sent and the FPS display is unchanged until the
    // scheduler steps.
    EXPECT_EQ(received(), "");
    EXPECT_FALSE(_harness->director()->isDisplayStats());

    runQueued();
    const std::string camera = scene->getDefaultCamera()->description();
    // Total Nodes 4 counts the scene, its default camera, the child and the grandchild; each level
    // deeper adds one dash, and each queued report ends with the "> " prompt.
    const std::string sceneGraph =
        "\n <Scene | tag = -1>\n- " + camera + "\n- <Node | Tag = 7\n-- <Node | Tag = 8\nTotal Nodes: 4\n> ";
    const std::string config = lark::Configuration::getInstance()->describeValues() + "> ";
    const std::string textures = _harness->director()->getTextureCache()->describeTextures() + "> ";
    // The three reports arrive in the order the commands were queued.
    EXPECT_EQ(received(), sceneGraph + config + textures);
    EXPECT_TRUE(_harness->director()->isDisplayStats());
    EXPECT_EQ(_harness->director()->getProjection(), Director::Projection::_2D);
    // Switching back is queued in the same way, so the state changes only at runQueued.
    run("fps off");
    run("projection 3d");
    runQueued();
    EXPECT_FALSE(_harness->director()->isDisplayStats());
    EXPECT_EQ(_harness->director()->getProjection(), Director::Projection::_3D);
}

TEST_F(ConsoleTest, FileUtilsReportAndFlush) {
    _folder.write("present.txt", "x");
    lark::FileUtils* files = lark::FileUtils::getInstance();
    files->addSearchPath(_folder.path());
    ASSERT_EQ(files->fullPathForFilename("present.txt"), _folder / "present.txt");
    // Looking the file up fills the full path cache, so the report lists an entry and the flush
    // has something to clear.
    ASSERT_FALSE(files->getFullPathCache().empty());

    run("fileutils");
    EXPECT_EQ(received(), "");
    runQueued();
    std::string expected = "\nSearch Paths:\n";
    for (const std::string& path : files->getSearchPaths()) {
        expected += path + "\n";
    }
    expected += "\nResolution Order:\n";
    for (const std::string& order : files->getSearchResolutionsOrder()) {
        expected += order + "\n";
    }
    expected += "\nWriteble Path:\n" + _folder.path() + "\n\nFull Path Cache:\n";
    // The expected text is built from the live FileUtils lists, so it matches whatever search
    // paths and resolution order the instance holds.
    for (const auto& entry : files->getFullPathCache()) {
        expected += entry.first + " -> " + entry.second + "\n";
    }
    // Like the other queued reports, this one ends with the "> " prompt.
    EXPECT_EQ(received(), expected + "> ");

    // The flush acts at once and answers nothing.
    run("fileutils flush");
    EXPECT_EQ(received(), "");
    EXPECT_TRUE(files->getFullPathCache().empty());
}

TEST_F(ConsoleTest, ResolutionIsReportedAndChangedOnTheMainThread) {
    // The arguments are width, height and a policy number; the assertions below show 2 becoming
    // ShowAll. The change is queued, so the old size holds until runQueued.
    run("resolution 320 568 2");
    EXPECT_EQ(received(), "");
    EXPECT_EQ(_view->getDesignResolutionSize(), lark::Size(640, 1136));
    runQueued();
    EXPECT_EQ(_view->getDesignResolutionSize(), lark::Size(320, 568));
    EXPECT_EQ(_view->getResolutionPolicy(), lark::ResolutionPolicy::ShowAll);

    // Without arguments the report is sent at once, with no scheduler step.
    run("resolution");
    const lark::Size points = _harness->director()->getWinSize();
    const lark::Size pixels = _harness->director()->getWinSizeInPixels();
    const lark::Rect visible = _view->getVisibleRect();
    char expected[512];
    // Every size is cast to int, so the expected text carries whole numbers, as the reply does.
    snprintf(expected, sizeof(expected),
             "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t320 x 568 (design resolution)\n"
             "Resolution Policy: 2\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
             int(points.width), int(points.height), int(pixels.width), int(pixels.height),
             int(visible.origin.x), int(visible.origin.y), int(visible.size.width), int(visible.size.height));
    EXPECT_EQ(received(), expected);
    // With the new design resolution the window size in points is 320 x 568.
    EXPECT_EQ(points, lark::Size(320, 568));

    // Width alone: height 0, which the view ignores.
    run("resolution 640");
    runQueued();
    EXPECT_EQ(_view->getDesignResolutionSize(), lark::Size(320, 568));
    // Here policy 4 becomes FixedWidth, as asserted below.
    run("resolution 640 1136 4");
    runQueued();
    EXPECT_EQ(_view->getDesignResolutionSize(), lark::Size(640, 1136));
    EXPECT_EQ(_view->getResolutionPolicy(), lark::ResolutionPolicy::FixedWidth);
    // Changing the resolution sends nothing back.
    EXPECT_EQ(received(), "");
}

TEST_F(ConsoleTest, TouchTapAndSwipeReachTheViewAsOneTouch) {
    struct Seen {
        char phase;
        int id;
        float x;
        float y;
    };
    std::vector<Seen> seen;
    auto* listener = lark::EventListenerTouchAllAtOnce::create();
    // Builds one handler per phase, tagging every touch it receives with that phase letter; seen
    // is captured by reference so the test reads what the handlers recorded.
    auto record = [&seen](char phase) {
        return [&seen, phase](const std::vector<lark::Touch*>& touches, lark::Event*) {
            for (lark::Touch* touch : touches) {
                const lark::Vec2 at = touch->getLocationInView();
                seen.push_back({phase, touch->getId(), at.x, at.y});
            }
        };
    };
    listener->touchesBegan = record('b');
    listener->touchesMoved = record('m');
    listener->touchesEnded = record('e');
    // The listener is registered on the director's dispatcher, which the console's simulated
    // touches go through.
    _harness->director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    struct Case {
        const char* line;
        std::vector<Seen> expected;
    };
    // A swipe always starts with a begin at its start point and ends exactly at its end point,
    // such as 13.5 in the vertical case. The moves in between step the longer axis by one unit: 0
    // to 4 gives three moves, at x = 1, 2 and 3, and 10 to 13.5 gives moves at y = 11, 12 and 13.
    // A swipe that does not move gives only a begin and an end, and a reverse swipe steps down.
    const Case cases[] = {
        {"touch tap 10 20", {{'b', 0, 10, 20}, {'e', 0, 10, 20}}},
        {"touch swipe 0 0 4 2",
         {{'b', 0, 0, 0},
          {'m', 0, 1, 0.5f},
          {'m', 0, 2, 1.1666667f},
          {'m', 0, 3, 2.1666667f},
          {'e', 0, 4, 2}}},
        {"touch swipe 10 10 10 13.5",
         {{'b', 0, 10, 10}, {'m', 0, 10, 11}, {'m', 0, 10, 12}, {'m', 0, 10, 13}, {'e', 0, 10, 13.5f}}},
        {"touch swipe 5 5 5 5", {{'b', 0, 5, 5}, {'e', 0, 5, 5}}},
        {"touch swipe 4 2 0 0",
         {{'b', 0, 4, 2},
          {'m', 0, 3, 1.5f},
          {'m', 0, 2, 0.8333333f},
          {'m', 0, 1, -0.1666667f},
          {'e', 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        seen.clear();
        run(c.line);
        // Touches are queued too, so nothing reaches the listener before runQueued.
        EXPECT_TRUE(seen.empty()) << "queued for the main thread";
        runQueued();
        EXPECT_EQ(received(), "");
        ASSERT_EQ(seen.size(), c.expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].phase, c.expected[i].phase);
            // The tolerance absorbs float rounding in the fractional y values of the diagonal
            // swipes.
            EXPECT_NEAR(seen[i].x, c.expected[i].x, 1e-4);
            EXPECT_NEAR(seen[i].y, c.expected[i].y, 1e-4);
            // One touch from begin to end.
            EXPECT_EQ(seen[i].id, seen[0].id);
        }
    }
}

TEST_F(ConsoleTest, UploadWritesTheDecodedFileIntoTheWritableFolder) {
    struct Case {
        const char* name;
        std::string data;
        std::string content;
    };
    // The data runs to the line feed; a bare line feed gives an empty file.
    const Case cases[] = {
        {"abc.txt", "YWJj\n", "abc"},
        {"two.bin", "aGVsbG8h\n", "hello!"},
        // A partial last group is not written.
        {"partial.bin", "aGVsbG8\n", "hel"},
        {"empty.bin", "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data already ends the line, so write is used rather than run, which would add a
        // second line feed.
        write(std::string("upload ") + c.name + " " + c.data);
        EXPECT_TRUE(_console->handleClientInput(_fds[0]));
        EXPECT_EQ(received(), "");
        EXPECT_EQ(lark::test::readFile(_folder / c.name), c.content);
    }
    // One file per case and nothing else, so no temporary files are left behind.
    EXPECT_EQ(folderNames(_folder.path()).size(), 4u);
    // The connection carries on with the next command line.
    run("version");
    EXPECT_EQ(received(), "lark 3.4\n");
}

// A name in the writable folder that is no file (a FIFO, which would hold
// the console's thread until another program read it, a folder) or that is
// a link (which would lead the upload out of the folder) takes nothing.
TEST_F(ConsoleTest, UploadIntoANameThatIsNoFileTakesNothingAndNeverWaits) {
    // 20 is one past the 19 visible characters, so the reply includes its terminating zero byte.
    const std::string cannotCreate("can't create file!\n", 20);
    TempFolder outside;
    outside.write("kept.txt", "kept");
    ASSERT_EQ(mkfifo((_folder / "fifo").c_str(), 0600), 0);
    _folder.makeFolder("folder");
    // The link points to a file in another temporary folder, so following it would write outside
    // the writable folder.
    ASSERT_EQ(symlink((outside / "kept.txt").c_str(), (_folder / "link").c_str()), 0);
    for (const char* name : {"fifo", "folder", "link"}) {
        SCOPED_TRACE(name);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // commandUpload is handed the text that follows the command word: the name, a space and
        // the data.
        const std::string line = std::string(name) + " YWJj\n";
        ASSERT_EQ(::send(fds[1], line.data(), line.size(), 0), ssize_t(line.size()));
        // The upload runs on another thread so that, if opening the name blocks, the time limit
        // reports it instead of the test hanging.
        auto upload = std::async(std::launch::async, [&] { _console->commandUpload(fds[0]); });
        if (upload.wait_for(lark::test::hangLimit()) != std::future_status::ready) {
            ADD_FAILURE() << "the upload waits on the name";
            // A reader lets the held writer go.
            close(open((_folder / name).c_str(), O_RDONLY | O_NONBLOCK));
        }
        // Returns once the upload is done, including after the reader opened above released a
        // blocked writer.
        upload.wait();
        std::string reply(64, '\0');
        const ssize_t got = recv(fds[1], &reply[0], reply.size(), MSG_DONTWAIT);
        // A failed recv returns -1, which leaves the reply empty rather than resizing it to a huge
        // length.
        reply.resize(got > 0 ? size_t(got) : 0);
        EXPECT_EQ(reply, cannotCreate);
        close(fds[0]);
        close(fds[1]);
    }
    struct stat info;
    ASSERT_EQ(lstat((_folder / "fifo").c_str(), &info), 0);
    // The FIFO is still a FIFO, not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // The link's target outside the folder still holds its old text.
    EXPECT_EQ(lark::test::readFile(outside / "kept.txt"), "kept");
}

// An upload the disk cannot hold (here a file-size limit, with SIGXFSZ
// ignored as the platform's start does) leaves the file it was to replace
// whole, and the client is told: the console runs it in a child process,
// under the limit.
TEST_F(ConsoleTest, AnUploadTheDiskCannotHoldKeepsTheOldFile) {
    const std::string old = R"({"UserName":"li","Password":"pw"})";
    _folder.write("login.txt", old);
    // The lambda runs in a child process and its return value is the status: 10 to 12 mark a
    // failed setup, 13 a wrong reply, 0 the expected refusal.
    const int status = lark::test::statusOfChild([&] {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            return 10;
        }
        // 64 base64 characters (48 bytes), then the line's end.
        const std::string line = "login.txt " + std::string(64, 'Q') + "\n";
        if (::send(fds[1], line.data(), line.size(), 0) != ssize_t(line.size())) {
            return 11;
        }
        // The file-size limit applies only to the child; with SIGXFSZ ignored, a write past 16
        // bytes fails with an error instead of killing the process, and the 48 decoded bytes are
        // past it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 12;
        }
        _console->commandUpload(fds[0]);
        std::string reply(64, '\0');
        const ssize_t got = recv(fds[1], &reply[0], reply.size(), MSG_DONTWAIT);
        reply.resize(got > 0 ? size_t(got) : 0);
        return reply == std::string("can't create file!\n", 20) ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
    // In the parent the file still has its old contents.
    EXPECT_EQ(lark::test::readFile(_folder / "login.txt"), old);
    // login.txt is the only name in the folder.
    EXPECT_EQ(folderNames(_folder.path()).size(), 1u) << "a temporary file was left";
}

TEST_F(ConsoleTest, UploadNamesThatCouldLeaveTheWritableFolderCreateNothing) {
    // 28 is one past the 27 visible characters, so the reply includes its terminating zero byte.
    const std::string invalid("upload: invalid file name!\n", 28);
    const std::string cannotCreate("can't create file!\n", 20);
    struct Case {
        const char* label;
        std::string name;
        std::string reply;
    };
    // Names with a separator, a colon, a control or zero byte, or 600 characters get the
    // invalid-name reply. ".", "..", an empty name and a 300-character name get through that check
    // and only fail when the file cannot be created.
    const Case cases[] = {
        {"slash", "sub/abc", invalid},
        {"parent path", "../abc", invalid},
        {"backslash", "a\\b", invalid},
        {"colon", "c:abc", invalid},
        {"tab", "a\tb", invalid},
        {"control byte", std::string("a\x01") + "b", invalid},
        {"zero byte", std::string("a\0b", 3), invalid},
        {"too long", std::string(600, 'x'), invalid},
        {"parent", "..", cannotCreate},
        {"itself", ".", cannotCreate},
        {"empty", "", cannotCreate},
        {"too long for the file system", std::string(300, 'y'), cannotCreate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The zero byte case sends a real zero byte inside the name.
        const std::string line = c.name + " YWJj\n";
        ASSERT_EQ(::send(fds[1], line.data(), line.size(), 0), ssize_t(line.size()));
        _console->commandUpload(fds[0]);
        std::string reply(64, '\0');
        const ssize_t got = recv(fds[1], &reply[0], reply.size(), MSG_DONTWAIT);
        reply.resize(got > 0 ? size_t(got) : 0);
        EXPECT_EQ(reply, c.reply);
        close(fds[0]);
        close(fds[1]);
        // After each case, refused or failed, the folder is still empty.
        EXPECT_TRUE(folderNames(_folder.path()).empty());
    }
    // The command word alone, without the space before a name: an empty name.
    run("upload");
    EXPECT_EQ(received(), cannotCreate);
    run("version");
    EXPECT_EQ(received(), "lark 3.4\n");
    // Cuts the path after the last slash before its final character, so a trailing slash is
    // skipped and the result is the parent folder with its slash.
    const std::string parent =
        _folder.path().substr(0, _folder.path().rfind('/', _folder.path().size() - 2) + 1);
    // The "../abc" case left nothing beside the temporary folder.
    EXPECT_TRUE(lark::test::readFile(parent + "abc").empty());
}

TEST_F(ConsoleTest, OverlongAndBinaryCommandLinesChangeNothing) {
    // The command is followed by MAX_LINE_LENGTH spaces, so the line is past the limit however
    // short the command is.
    const std::string overlong = "resolution 320 568 2" + std::string(Console::MAX_LINE_LENGTH, ' ');
    run(overlong);
    EXPECT_EQ(received(), "Command line too long\n");
    // A bell byte, a zero byte and an escape sequence each make the whole line invalid, and none
    // of these commands is carried out.
    run(std::string("debugmsg on\x07"));
    run(std::string("debugmsg\0 on", 12));
    run(std::string("fps\x1b[1mon"));
    EXPECT_EQ(received(), "Invalid command line\nInvalid command line\nInvalid command line\n");
    runQueued();
    // The resolution command in the overlong line was not queued either.
    EXPECT_EQ(_view->getDesignResolutionSize(), lark::Size(640, 1136));
    EXPECT_FALSE(_console->isSendDebugMessages());
    EXPECT_FALSE(_harness->director()->isDisplayStats());
    // The line that follows is read afresh; a CR before its line feed is dropped.
    run("version\r");
    EXPECT_EQ(received(), "lark 3.4\n");
}

TEST_F(ConsoleTest, ExitClosesTheClientsConnection) {
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    // Both clients are registered so the test can see that exit removes only the one it came from.
    _console->addClient(other[0]);
    _console->addClient(_fds[0]);
    run("exit");
    _fds[0] = -1; // closed by the console
    EXPECT_EQ(_console->getClients(), std::vector<int>{other[0]});
    char byte = 0;
    // recv returning 0 is end-of-file, which shows the console's end was closed.
    EXPECT_EQ(recv(_fds[1], &byte, 1, 0), 0) << "the console's end is closed";
    // A client that goes away ends its input.
    close(other[1]);
    // Once the client's end is closed, handleClientInput returns false.
    EXPECT_FALSE(_console->handleClientInput(other[0]));
    close(other[0]);
}

TEST_F(ConsoleTest, PausedOrStoppedDirectorHoldsQueuedRepliesBack) {
    _harness->director()->runWithScene(lark::Scene::create());
    _harness->frame();

    run("director pause");
    _harness->frame();
    // The pause is in effect after the next frame.
    EXPECT_TRUE(_harness->director()->isPaused());
    run("scenegraph");
    _harness->frame();
    _harness->frame();
    // A report queued while paused is held through two frames.
    EXPECT_EQ(received(), "");
    run("director resume");
    // The resume is in effect at once, before any frame.
    EXPECT_FALSE(_harness->director()->isPaused());
    // One frame after the resume sends the held report.
    _harness->frame();
    const std::string report = received();
    EXPECT_EQ(report.rfind("\n <Scene | tag = -1>\n", 0), 0u) << report;
    // Total Nodes 2 counts the empty scene and its default camera.
    EXPECT_NE(report.find("Total Nodes: 2\n> "), std::string::npos) << report;

    run("director stop");
    _harness->frame();
    run("texture");
    _harness->frame();
    _harness->frame();
    // As with the pause, a report queued while the director is stopped is held through frames.
    EXPECT_EQ(received(), "");
    run("director start");
    _harness->frame();
    // One frame after the start sends the held texture report, ending with the prompt.
    EXPECT_EQ(received(), _harness->director()->getTextureCache()->describeTextures() + "> ");
}

} // namespace
