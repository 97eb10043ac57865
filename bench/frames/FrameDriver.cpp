/*
 * Runs the frame bench from outside. For each of two screen sizes and each round, run spawns this
 * same program with --round and the screen variables, then reads the window size and the
 * per-interaction figures it writes on fd 3. It then spawns the floor program once per
 * interaction, with that window size and frame count. Each round is printed as a table beside its
 * floor figures, followed by the medians of all rounds for that size. runRound and runFloor leave
 * the latest renderer lines in _renderer and _floorRenderer, which run prints at the end; any
 * failed child stops the whole run after its log is shown.
 */
#include "FrameDriver.h"

#include "FrameLoop.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

extern char** environ;

namespace {

// The interactions as the round names them, in the order they are printed.
const std::pair<const char*, const char*> kInteractions[] = {
    {"page-drag", "advertising page dragged"},
    {"page-wheel", "advertising page wheeled"},
    {"map-drag", "map dragged"},
    {"back-to-main", "back to the main screen"},
    {"video-open", "video screen opened"},
    {"search-tap", "search box tapped"},
};

// The fd on which a round writes its figures.
constexpr int kFiguresFd = 3;

// The one-minute load average, or -1 when it cannot be read.
double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Runs a program with the environment and these variables added, standard
// output and error into `log`; what it writes on `figuresFd` (its standard
// output when 1) is answered. False when it does not end with status 0.
bool runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                const std::string& log, int figuresFd, std::string* figures) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, except the copy placed by dup2, which
    // does not carry that flag. So the read below sees end of file once the child closes its end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        environment.push_back(*e);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    // Pointers are taken only after every string is in place, so no later growth of the vector
    // moves them. The arguments are copied because data() of a const string is not writable.
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is opened on the log, appending, first. For a figures fd other than 1,
    // standard output is then made a copy of it, so only figuresFd carries figures into the pipe.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (figuresFd == 1) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], figuresFd);
    }
    pid_t pid = 0;
    // posix_spawn does not search PATH, so arguments[0] must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed whether or not the spawn worked, so the read loop ends when
    // the child's copy closes.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        std::fprintf(stderr, "FrameBench: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return false;
    }
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid, so a child writing more than a pipe holds is not left
    // blocked; a read error ends the loop like end of file.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        figures->append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lines of a text that start with `prefix`, without it.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line shorter than the prefix compares unequal, so it is skipped.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

void showLog(const std::string& log) {
    std::fprintf(stderr, "FrameBench: the log of the failed process (%s):\n", log.c_str());
    if (FILE* file = std::fopen(log.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            std::fwrite(buffer, 1, n, stderr);
        }
        std::fclose(file);
    }
}

std::string paints(double perFrame) {
    char text[32];
    // A negative count means the paints were not counted.
    if (perFrame < 0) {
        return "n/a";
    }
    std::snprintf(text, sizeof text, "%.2f", perFrame);
    return text;
}

} // namespace

FrameDriver::FrameDriver(std::string self, std::string floor, int rounds)
    : _self(std::move(self)), _floor(std::move(floor)), _rounds(rounds) {}

bool FrameDriver::runFloor(int wide, int high, int frames, FrameSummary* floor) {
    // Removed first because runProgram appends to the log, and every floor run shares this one
    // path.
    const std::string log = std::filesystem::temp_directory_path() / "FrameBench-floor.log";
    std::filesystem::remove(log);
    std::string output;
    if (!runProgram({_floor, std::to_string(wide), std::to_string(high), std::to_string(frames)}, {}, log, 1,
                    &output)) {
        showLog(log);
        return false;
    }
    const std::vector<std::string> renderer = linesAfter(output, "renderer ");
    const std::vector<std::string> figures = linesAfter(output, "floor ");
    // Exactly one floor line must parse; the renderer line is optional and is left empty when
    // absent.
    if (figures.size() != 1 || !floor->parse(figures.front())) {
        std::fprintf(stderr, "FrameBench: the floor program wrote no figures:\n%s", output.c_str());
        return false;
    }
    _floorRenderer = renderer.empty() ? "" : renderer.front();
    return true;
}

bool FrameDriver::runRound(const Size& size, Round* round) {
    char folder[] = "/tmp/FrameBench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "FrameBench: no temporary folder: %s\n", std::strerror(errno));
        return false;
    }
    const std::string log = std::string(folder) + "/round.log";
    std::string output;
    // The round is this same program run with --round. Its screen size, scale and a writable
    // folder inside the round's temporary folder come as added variables.
    const bool ran = runProgram({_self, "--round"},
                                {std::string("LARK_SCREEN_SIZE=") + size.points,
                                 std::string("LARK_SCREEN_SCALE=") + size.scale,
                                 "LARK_WRITABLE_DIR=" + std::string(folder) + "/writable"},
                                log, kFiguresFd, &output);
    const std::vector<std::string> window = linesAfter(output, "window ");
    const std::vector<std::string> renderer = linesAfter(output, "renderer ");
    // Each check short-circuits, so nothing more is parsed after the first failure; operator[]
    // creates each interaction's entry in round->figures.
    bool complete = ran && window.size() == 1 &&
                    std::sscanf(window.front().c_str(), "%d %d", &round->wide, &round->high) == 2;
    for (const auto& [name, title] : kInteractions) {
        const std::vector<std::string> figures = linesAfter(output, std::string("figures ") + name + " ");
        complete = complete && figures.size() == 1 && round->figures[name].app.parse(figures.front());
    }
    if (!complete) {
        showLog(log);
        return false;
    }
    _renderer = renderer.empty() ? "" : renderer.front();
    // The temporary folder is removed only when every interaction settled; otherwise its log path
    // is kept for print to report.
    const bool settled = std::all_of(round->figures.begin(), round->figures.end(),
                                     [](const auto& entry) { return entry.second.app.settled; });
    if (settled) {
        std::filesystem::remove_all(folder);
    } else {
        round->log = log;
    }
    for (auto& [name, title] : kInteractions) {
        Interaction& interaction = round->figures[name];
        // The floor gets the round's window and the app's frame count, raised to at least 1, so
        // both sides time the same number of frames.
        if (!runFloor(round->wide, round->high, std::max(1, interaction.app.frames), &interaction.floor)) {
            return false;
        }
    }
    return true;
}

// The last column is the app's CPU time per frame less the floor's; an interaction that did not
// settle is marked incomplete.
void FrameDriver::print(const std::string& title, const Round& round) const {
    std::printf("\n%s\n", title.c_str());
    std::printf("%-26s %6s %31s %6s %9s %7s | %23s %9s | %12s\n", "", "", "the program's frames, ms", "",
                "cpu ms", "paints", "the floor's frames, ms", "cpu ms", "cpu ms/frame");
    std::printf("%-26s %6s %7s %7s %7s %7s %6s %9s %7s | %7s %7s %7s %9s | %12s\n", "interaction", "frames",
                "first", "median", "p95", "worst", ">16.7", "/frame", "/frame", "median", "p95", "worst",
                "/frame", "less floor's");
    for (const auto& [name, label] : kInteractions) {
        const Interaction& it = round.figures.at(name);
        std::printf("%-26s %6d %7.2f %7.2f %7.2f %7.2f %6d %9.3f %7s | %7.2f %7.2f %7.2f %9.3f | %12.3f%s\n",
                    label, it.app.frames, it.app.firstMs, it.app.medianMs, it.app.p95Ms, it.app.worstMs,
                    it.app.overRefresh, it.app.cpuMsPerFrame, paints(it.app.paintsPerFrame).c_str(),
                    it.floor.medianMs, it.floor.p95Ms, it.floor.worstMs, it.floor.cpuMsPerFrame,
                    it.app.cpuMsPerFrame - it.floor.cpuMsPerFrame, it.app.settled ? "" : "  (incomplete)");
    }
    if (!round.log.empty()) {
        std::printf("an interaction did not run to its end: the round's log is %s\n", round.log.c_str());
    }
    std::fflush(stdout);
}

bool FrameDriver::run() {
    const Size sizes[] = {{"320x568", "1"}, {"320x480", "3.2"}};
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // -1 when the affinity mask cannot be read.
    const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    std::printf("Frame bench: %ld processors online, %d of them usable here; the overlays' paints %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), usable,
                FrameLoop::countsPaints() ? "counted" : "not counted by this code (n/a)");
    for (const Size& size : sizes) {
        std::vector<Round> rounds;
        for (int r = 1; r <= _rounds; ++r) {
            const double loadBefore = loadAverage();
            Round round;
            // The first failed round ends the whole run.
            if (!runRound(size, &round)) {
                return false;
            }
            char title[256];
            std::snprintf(title, sizeof title,
                          "%s points at scale %s (window %d x %d pixels), round %d of %d, load %.1f to %.1f",
                          size.points, size.scale, round.wide, round.high, r, _rounds, loadBefore,
                          loadAverage());
            print(title, round);
            rounds.push_back(std::move(round));
        }
        Round medians;
        // The medians table takes its window size from the first round, and each interaction's app
        // and floor summaries from FrameSummary::medianOf over all rounds.
        medians.wide = rounds.front().wide;
        medians.high = rounds.front().high;
        for (const auto& [name, label] : kInteractions) {
            std::vector<FrameSummary> app;
            std::vector<FrameSummary> floor;
            for (const Round& round : rounds) {
                app.push_back(round.figures.at(name).app);
                floor.push_back(round.figures.at(name).floor);
            }
            medians.figures[name] = {FrameSummary::medianOf(app), FrameSummary::medianOf(floor)};
        }
        char title[256];
        std::snprintf(title, sizeof title,
                      "%s points at scale %s (window %d x %d pixels): medians of %d rounds", size.points,
                      size.scale, medians.wide, medians.high, _rounds);
        print(title, medians);
    }
    std::printf("\nrenderer: %s (the floor's: %s)\n", _renderer.c_str(), _floorRenderer.c_str());
    return true;
}
