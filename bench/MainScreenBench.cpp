// The main screen with a city of 20, 200 and 2,000 cameras (a generated
// camera-list reply, four regions), on the platform view at 640 × 1136:
//
//     MainScreenBench [frames]
//     MainScreenBench --reply CAMERAS [REGIONS]   (one long list, in this process)
//     MainScreenBench --regions [CAMERAS]         (many regions against few)
//     MainScreenBench --rebuild CAMERAS [TIMES]   (ten rebuilds in a touch, in this process)
//     MainScreenBench --rebuilds                  (the rebuilds of 16,000 and 100,000)
//
// Two parts are timed for each city: the reply handled (delivered from an
// event listener, as the HTTP client's completion delivers it) until the
// screen is built and drawn once (the records read, the map, the list and its rows
// made, the first frame that shows them), and the frame while the list
// scrolls (the content offset moved every frame, the same distance whatever
// the list's length; the median of the frames). Rows outside the list's
// window are not drawn, so the scrolling frame should hardly depend on the
// number of cameras. Runs on SDL's offscreen driver.
//
// Then the long lists: 2,000, 4,000, 8,000 and 16,000 cameras, each in a
// fresh process (--reply) five times, the median kept: the reply handled
// until the list is built, and until its first frame is drawn, in total and
// per camera. The cost per camera should not grow with the list: the line
// after them compares 16,000 cameras with 2,000.
//
// Then the regions (--regions): 100,000 cameras in 8 regions and in 100,000
// regions (every camera its own), fresh processes taking turns, three each,
// the median kept. A list's build should not depend on how many regions it
// has: the line compares the two.
//
// Last the rebuilds inside a dispatch (--rebuilds): a list of 16,000 and one
// of 100,000 cameras (four regions), each in a fresh process (--rebuild),
// rebuilt ten times as a user rebuilds it: a touch on the region selector
// opens the picker, a touch on its "all regions" row ends in XMenu's
// touch-ended handler, whose row callback chooses the region and so rebuilds
// the whole list from inside the touch's dispatch. Each rebuild is the time
// of that touch's end (the dispatch, the rebuild and the dispatcher's tidying
// when the dispatch ends), printed with the process's resident memory after
// it and the event dispatcher's steps (its node hooks and removals). The
// tenth should cost what the first does, and the memory stay put.
//
// Only the figures are printed: the log lines of the engine and of the
// application go to a file of their own, shown on standard error when the
// bench fails.

#include "screens/PlaceInfoView.h"
#include "screens/SelectPlaceInfoView.h"
#include "screens/XRootLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XScrollView.h"

#include "PhoneView.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "widgets/ScrollView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Where the figures go: standard output, which the log lines leave (QuietLog).
FILE* figures = stdout;

// The bench prints its figures alone: the engine's and the application's log
// lines (the screen's request to the camera server, where nothing answers,
// and its failure) go to a file of their own, shown on standard error when
// the bench fails.
class QuietLog {
public:
    QuietLog() {
        std::fflush(stdout);
        const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        FILE* out = kept >= 0 ? fdopen(kept, "w") : nullptr;
        _lines = std::tmpfile();
        if (out && _lines && dup2(fileno(_lines), STDOUT_FILENO) >= 0) {
            figures = out;
        } else if (out) {
            std::fclose(out); // the log lines stay among the figures
        }
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

    /// The bench's result, after the log lines on standard error when it failed.
    int finish(int result) {
        std::fflush(stdout);
        std::fflush(figures);
        if (result != 0 && _lines && figures != stdout) {
            std::rewind(_lines);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, _lines)) > 0) {
                std::fwrite(buffer, 1, n, stderr);
            }
        }
        return result;
    }

private:
    FILE* _lines = nullptr;
};

const char* const kRegions[] = {"东城区", "西城区", "南湖区", "北山区"};
const char* const kStreets[] = {"人民路", "中山大道", "滨江路", "长青桥",
                                "新华街", "建设路",   "学府路", "望江门"};

// A camera-list reply. With no region count, the four regions of kRegions,
// three cameras after another; with one, that many regions named "第N区"
// (camera i in region i modulo the count), so that lists of few and of many
// regions differ in nothing else.
std::string cameraList(int count, int regions = 0) {
    std::string json = "{\"rel\":[";
    for (int i = 0; i < count; ++i) {
        char region[64];
        if (regions > 0) {
            std::snprintf(region, sizeof(region), "第%d区", i % regions + 1);
        } else {
            std::snprintf(region, sizeof(region), "%s", kRegions[(i / 3) % 4]);
        }
        char item[512];
        std::snprintf(
            item, sizeof(item),
            "%s{\"cameraid\":\"%d\",\"name\":\"%s%d号\",\"dpath\":\"http://127.0.0.1:1/live/%d.ts\","
            "\"region\":\"%s\",\"latitude\":\"%.6f\",\"longitude\":\"%.6f\"}",
            i ? "," : "", i + 1, kStreets[i % 8], i + 1, i + 1, region, 31.235 + (i % 97) * 0.0001,
            121.482 + (i % 89) * 0.0001);
        json += item;
    }
    return json + "]}";
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

template <typename T> T* find(lark::Node* root) {
    if (auto* found = dynamic_cast<T*>(root)) {
        return found;
    }
    for (lark::Node* child : root->getChildren()) {
        if (T* found = find<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

void frame(lark::Director* director) {
    lark::LKRunLoop::main()->runOnce();
    director->mainLoop();
    glFinish();
}

// The reply reaches the screen as the application delivers it: from a
// listener of a custom event (the HTTP client's completion), so that the
// listeners of what the screen puts on stage wait for the dispatch to end.
void deliverReply(XRootLayer* root, const std::string& reply) {
    lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    lark::EventListenerCustom* listener = dispatcher->addCustomListener(
        "MainScreenBench.reply", [root, &reply](lark::EventCustom*) { root->onHttpMsg(reply, ""); });
    lark::EventCustom event("MainScreenBench.reply");
    dispatcher->dispatchEvent(&event);
    dispatcher->removeEventListener(listener);
}

// The main screen pushed, its quality question answered: ready for a reply.
XRootLayer* pushMainScreen(lark::Director* director) {
    lark::Scene* scene = XRootLayer::createScene();
    XRootLayer* root = find<XRootLayer>(scene);
    director->pushScene(scene);
    // The quality question comes within a few frames; answer it.
    XMessageBox* box = nullptr;
    for (int i = 0; i < 10 && !box; ++i) {
        frame(director);
        box = find<XMessageBox>(director->getRunningScene());
    }
    if (box) {
        box->removeFromParent();
    } else {
        std::fprintf(stderr, "no quality question\n");
    }
    root->onQualityChosen(true);
    frame(director);
    return root;
}

// A fresh main screen given a list of `count` cameras: the time to the list
// built and to the end of its first frame. Null screen (said on standard
// error) when the list came out with another number of rows.
struct BuiltList {
    XRootLayer* root = nullptr;
    double built = 0;
    double firstFrame = 0;
};

BuiltList buildList(lark::Director* director, int count, int regions = 0) {
    const std::string reply = cameraList(count, regions);
    BuiltList result;
    result.root = pushMainScreen(director);
    const auto start = std::chrono::steady_clock::now();
    deliverReply(result.root, reply);
    result.built = millisecondsSince(start);
    frame(director);
    result.firstFrame = millisecondsSince(start);
    const size_t rows = result.root->getPlaceView()->getRows().size();
    if (int(rows) != count) {
        std::fprintf(stderr, "the list has %zu rows, not %d\n", rows, count);
        result.root = nullptr;
    }
    return result;
}

// One long list in this process: prints "figures: <built ms> <first frame ms>".
int replyOnce(lark::Director* director, int count, int regions) {
    const BuiltList list = buildList(director, count, regions);
    if (!list.root) {
        return 1;
    }
    std::fprintf(figures, "figures: %.3f %.3f\n", list.built, list.firstFrame);
    std::fflush(figures);
    return 0;
}

// Runs this program with the arguments and answers its standard output, or
// "" (said on standard error) when it failed.
std::string outputOfFreshProcess(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return "";
    }
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("MainScreenBench"));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "status %d, output:\n%s\n", status, text.c_str());
        return "";
    }
    return text;
}

// Runs this program with --reply COUNT [REGIONS] and reads its two figures.
bool replyInFreshProcess(int count, double* built, double* firstFrame, int regions = 0) {
    std::vector<std::string> arguments = {"--reply", std::to_string(count)};
    if (regions > 0) {
        arguments.push_back(std::to_string(regions));
    }
    const std::string text = outputOfFreshProcess(arguments);
    const size_t at = text.rfind("figures: ");
    if (at == std::string::npos) {
        std::fprintf(stderr, "no figures from --reply %d %d\n", count, regions);
        return false;
    }
    return std::sscanf(text.c_str() + at, "figures: %lf %lf", built, firstFrame) == 2;
}

int longLists() {
    const int sizes[] = {2000, 4000, 8000, 16000};
    constexpr int kRuns = 5;
    std::fprintf(figures, "\nlong lists, each a fresh process, median of %d\n", kRuns);
    std::fprintf(figures, "%8s %14s %14s %16s %16s\n", "cameras", "reply→built", "first frame",
                 "built/camera", "frame/camera");
    double perCameraBuilt[4] = {}, perCameraFrame[4] = {};
    for (int s = 0; s < 4; ++s) {
        std::vector<double> built, drawn;
        for (int run = 0; run < kRuns; ++run) {
            double b = 0, f = 0;
            if (!replyInFreshProcess(sizes[s], &b, &f)) {
                std::fprintf(stderr, "the run with %d cameras failed\n", sizes[s]);
                return 1;
            }
            built.push_back(b);
            drawn.push_back(f);
        }
        const double b = median(built), f = median(drawn);
        perCameraBuilt[s] = b / sizes[s];
        perCameraFrame[s] = f / sizes[s];
        std::fprintf(figures, "%8d %11.1f ms %11.1f ms %13.1f µs %13.1f µs\n", sizes[s], b, f,
                     1000 * perCameraBuilt[s], 1000 * perCameraFrame[s]);
        std::fflush(figures);
    }
    std::fprintf(figures, "cost per camera, 16,000 against 2,000: %.2f × (built), %.2f × (first frame)\n",
                 perCameraBuilt[3] / perCameraBuilt[0], perCameraFrame[3] / perCameraFrame[0]);
    return 0;
}

// The same number of cameras in 8 regions and in as many regions as cameras,
// fresh processes taking turns (the one that goes first alternates).
int manyRegions(int count) {
    constexpr int kRuns = 3;
    const int regionCounts[] = {8, count};
    std::fprintf(figures, "\n%d cameras in 8 and in %d regions, fresh processes taking turns, median of %d\n",
                 count, count, kRuns);
    std::vector<double> built[2], drawn[2];
    for (int run = 0; run < kRuns; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (run + turn) % 2;
            double b = 0, f = 0;
            if (!replyInFreshProcess(count, &b, &f, regionCounts[which])) {
                std::fprintf(stderr, "the run with %d cameras in %d regions failed\n", count,
                             regionCounts[which]);
                return 1;
            }
            built[which].push_back(b);
            drawn[which].push_back(f);
        }
    }
    std::fprintf(figures, "%8s %8s %14s %14s\n", "cameras", "regions", "reply→built", "first frame");
    for (int which = 0; which < 2; ++which) {
        std::fprintf(figures, "%8d %8d %11.1f ms %11.1f ms\n", count, regionCounts[which],
                     median(built[which]), median(drawn[which]));
    }
    std::fprintf(figures,
                 "%d cameras in %d regions against 8 regions: %.2f × (built), %.2f × (first frame)\n", count,
                 count, median(built[1]) / median(built[0]), median(drawn[1]) / median(drawn[0]));
    std::fflush(figures);
    return 0;
}

// The process's resident memory, in megabytes; 0 when unknown.
double residentMegabytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

lark::Vec2 worldCentre(lark::Node* node) {
    const lark::Size size = node->getContentSize();
    return node->convertToWorldSpace(lark::Vec2(size.width * 0.5f, size.height * 0.5f));
}

// A finger on the platform view at a node's centre (scale 1: a point is a
// design pixel, the view's y goes down).
lark::LKEAGLView::TouchPoint fingerAt(lark::Node* node) {
    const lark::Vec2 at = worldCentre(node);
    lark::LKEAGLView::TouchPoint touch;
    touch.id = 1;
    touch.location = lark::Vec2(at.x, 1136 - at.y);
    return touch;
}

// The picker's row that shows the text, or null.
XMenuNode* pickerRow(SelectPlaceInfoView* picker, const std::string& text) {
    std::vector<lark::Node*> nodes = {picker};
    while (!nodes.empty()) {
        lark::Node* node = nodes.back();
        nodes.pop_back();
        if (auto* row = dynamic_cast<XMenuNode*>(node)) {
            auto* label = find<lark::Label>(row);
            if (label && label->getString() == text) {
                return row;
            }
        }
        for (lark::Node* child : node->getChildren()) {
            nodes.push_back(child);
        }
    }
    return nullptr;
}

// One list of `count` cameras rebuilt `times` times from inside the picker's
// touch: prints "rebuild N: <ms> <resident MB> <dispatcher steps>" for each.
int rebuildInsideTouch(lark::Director* director, int count, int times) {
    const BuiltList list = buildList(director, count);
    if (!list.root) {
        return 1;
    }
    XRootLayer* root = list.root;
    auto* view = dynamic_cast<lark::LKEAGLView*>(director->getGLView()->getEAGLView());
    if (!view) {
        std::fprintf(stderr, "no platform view\n");
        return 1;
    }
    frame(director);
    std::fprintf(figures, "built: %.0f MB\n", residentMegabytes());
    for (int rebuild = 1; rebuild <= times; ++rebuild) {
        // The selector opens the picker.
        const lark::LKEAGLView::TouchPoint selector = fingerAt(root->getRegionSelector());
        view->touchesBegan({selector});
        frame(director);
        view->touchesEnded({selector});
        frame(director);
        SelectPlaceInfoView* picker = find<SelectPlaceInfoView>(root);
        XMenuNode* all = picker ? pickerRow(picker, root->getRegions().front()) : nullptr;
        if (!all) {
            std::fprintf(stderr, "no picker or no \"all regions\" row at rebuild %d\n", rebuild);
            return 1;
        }
        // Its "all regions" row: the touch's end rebuilds the whole list.
        const lark::LKEAGLView::TouchPoint row = fingerAt(all);
        view->touchesBegan({row});
        frame(director);
        const uint64_t stepsBefore = director->getEventDispatcher()->getNodeHookSteps();
        const auto start = std::chrono::steady_clock::now();
        view->touchesEnded({row});
        const double time = millisecondsSince(start);
        const uint64_t steps = director->getEventDispatcher()->getNodeHookSteps() - stepsBefore;
        const double resident = residentMegabytes();
        if (find<SelectPlaceInfoView>(root) || root->getPlaceView()->getRows().size() != size_t(count)) {
            std::fprintf(stderr, "rebuild %d: the picker stayed or the list has %zu rows\n", rebuild,
                         root->getPlaceView()->getRows().size());
            return 1;
        }
        std::fprintf(figures, "rebuild %d: %.3f %.1f %llu\n", rebuild, time, resident,
                     static_cast<unsigned long long>(steps));
        std::fflush(figures);
        frame(director);
    }
    return 0;
}

// The rebuilds of 16,000 and 100,000 cameras, each list in a fresh process.
int rebuildLines() {
    std::fprintf(figures,
                 "\nthe list rebuilt 10 times from inside the picker's touch, each size a fresh process\n");
    std::fprintf(figures, "%8s %12s %12s %12s %9s %9s %11s %11s %10s %10s\n", "cameras", "1st rebuild",
                 "2nd rebuild", "10th rebuild", "10th/1st", "10th/2nd", "memory 1st", "memory 10th",
                 "steps 1st", "steps 10th");
    for (int count : {16000, 100000}) {
        const std::string text = outputOfFreshProcess({"--rebuild", std::to_string(count)});
        double time[11] = {}, resident[11] = {};
        unsigned long long steps[11] = {};
        int seen = 0;
        for (size_t at = text.find("rebuild "); at != std::string::npos; at = text.find("rebuild ", at + 1)) {
            int n = 0;
            double t = 0, r = 0;
            unsigned long long s = 0;
            if (std::sscanf(text.c_str() + at, "rebuild %d: %lf %lf %llu", &n, &t, &r, &s) == 4 && n >= 1 &&
                n <= 10) {
                time[n] = t;
                resident[n] = r;
                steps[n] = s;
                ++seen;
            }
        }
        if (seen != 10) {
            std::fprintf(stderr, "the rebuilds of %d cameras failed\n", count);
            return 1;
        }
        std::fprintf(figures,
                     "%8d %9.1f ms %9.1f ms %9.1f ms %8.2f× %8.2f× %8.0f MB %8.0f MB %10llu %10llu\n", count,
                     time[1], time[2], time[10], time[10] / time[1], time[10] / time[2], resident[1],
                     resident[10], steps[1], steps[10]);
        std::fflush(figures);
    }
    return 0;
}

} // namespace

int run(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--regions") {
        return manyRegions(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000);
    }
    if (mode == "--rebuilds") {
        return rebuildLines();
    }
    const bool oneReply = argc > 2 && mode == "--reply";
    const bool rebuild = argc > 2 && mode == "--rebuild";
    const int frames = argc > 1 && !oneReply && !rebuild ? std::max(10, std::atoi(argv[1])) : 120;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Nothing answers there: the reply is handed to the screen by the bench.
    setenv("VALLORIN_CAMERA_SERVER", "http://127.0.0.1:1", 1);

    lark::Director* director = startPhoneView(VALLORIN_RESOURCES);
    if (!director) {
        return 1;
    }
    director->runWithScene(lark::Scene::create());
    frame(director);

    if (oneReply || rebuild) {
        const int count = std::max(1, std::atoi(argv[2]));
        const int result =
            oneReply ? replyOnce(director, count, argc > 3 ? std::max(0, std::atoi(argv[3])) : 0)
                     : rebuildInsideTouch(director, count, argc > 3 ? std::max(1, std::atoi(argv[3])) : 10);
        director->end();
        frame(director);
        return result;
    }
    std::fprintf(figures, "%8s %14s %14s %16s\n", "cameras", "reply→built", "first frame", "scrolling frame");
    for (int count : {20, 200, 2000, 20}) {
        const BuiltList list = buildList(director, count);
        if (!list.root) {
            return 1;
        }
        XRootLayer* root = list.root;
        const double built = list.built;
        const double firstFrame = list.firstFrame;

        lark::extension::ScrollView* scroll = find<lark::extension::ScrollView>(root->getListView());
        const float top = scroll->getContentOffset().y;
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            // Down 600 points and back, 20 points a frame.
            const int step = i % 60;
            const float distance = float(step < 30 ? step : 60 - step) * 20;
            scroll->setContentOffset(lark::Vec2(0, top + distance), false);
            const auto frameStart = std::chrono::steady_clock::now();
            frame(director);
            times.push_back(millisecondsSince(frameStart));
        }
        std::fprintf(figures, "%8d %11.1f ms %11.1f ms %13.2f ms\n", count, built, firstFrame, median(times));
        std::fflush(figures);
        director->popScene();
        frame(director);
        frame(director);
    }
    director->end();
    frame(director);
    if (longLists() != 0 || manyRegions(100000) != 0) {
        return 1;
    }
    return rebuildLines();
}

int main(int argc, char** argv) {
    QuietLog quiet;
    return quiet.finish(run(argc, argv));
}
