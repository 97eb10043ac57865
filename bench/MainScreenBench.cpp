// The main screen with a city of 20, 200 and 2,000 cameras (a generated
// camera-list reply, four regions), on the platform view at 640 × 1136:
//
//     MainScreenBench [frames]
//     MainScreenBench --reply CAMERAS    (one long list, in this process)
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
// per camera. The cost per camera should not grow with the list: the last
// line compares 16,000 cameras with 2,000.

#include "screens/PlaceInfoView.h"
#include "screens/XRootLayer.h"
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
#include "scene/Scene.h"
#include "widgets/ScrollView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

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

const char* const kRegions[] = {"东城区", "西城区", "南湖区", "北山区"};
const char* const kStreets[] = {"人民路", "中山大道", "滨江路", "长青桥",
                                "新华街", "建设路",   "学府路", "望江门"};

std::string cameraList(int count) {
    std::string json = "{\"rel\":[";
    for (int i = 0; i < count; ++i) {
        char item[512];
        std::snprintf(
            item, sizeof(item),
            "%s{\"cameraid\":\"%d\",\"name\":\"%s%d号\",\"dpath\":\"http://127.0.0.1:1/live/%d.ts\","
            "\"region\":\"%s\",\"latitude\":\"%.6f\",\"longitude\":\"%.6f\"}",
            i ? "," : "", i + 1, kStreets[i % 8], i + 1, i + 1, kRegions[(i / 3) % 4],
            31.235 + (i % 97) * 0.0001, 121.482 + (i % 89) * 0.0001);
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
    frame(director);
    frame(director); // the quality question is up; answer it
    if (XMessageBox* box = find<XMessageBox>(director->getRunningScene())) {
        box->removeFromParent();
    }
    root->onQualityChosen(true);
    frame(director);
    return root;
}

// One long list in this process: prints "figures: <built ms> <first frame ms>"
// (the application's own log lines may come before it).
// A fresh main screen given a list of `count` cameras: the time to the list
// built and to the end of its first frame. Null screen (said on standard
// error) when the list came out with another number of rows.
struct BuiltList {
    XRootLayer* root = nullptr;
    double built = 0;
    double firstFrame = 0;
};

BuiltList buildList(lark::Director* director, int count) {
    const std::string reply = cameraList(count);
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

int replyOnce(lark::Director* director, int count) {
    const BuiltList list = buildList(director, count);
    if (!list.root) {
        return 1;
    }
    std::printf("figures: %.3f %.3f\n", list.built, list.firstFrame);
    std::fflush(stdout);
    return 0;
}

// Runs this program with --reply COUNT and reads its two figures.
bool replyInFreshProcess(int count, double* built, double* firstFrame) {
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string countText = std::to_string(count);
        execl("/proc/self/exe", "MainScreenBench", "--reply", countText.c_str(), static_cast<char*>(nullptr));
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
    const size_t at = text.rfind("figures: ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        std::fprintf(stderr, "status %d, output:\n%s\n", status, text.c_str());
        return false;
    }
    return std::sscanf(text.c_str() + at, "figures: %lf %lf", built, firstFrame) == 2;
}

int longLists() {
    const int sizes[] = {2000, 4000, 8000, 16000};
    constexpr int kRuns = 5;
    std::printf("\nlong lists, each a fresh process, median of %d\n", kRuns);
    std::printf("%8s %14s %14s %16s %16s\n", "cameras", "reply→built", "first frame", "built/camera",
                "frame/camera");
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
        std::printf("%8d %11.1f ms %11.1f ms %13.1f µs %13.1f µs\n", sizes[s], b, f, 1000 * perCameraBuilt[s],
                    1000 * perCameraFrame[s]);
        std::fflush(stdout);
    }
    std::printf("cost per camera, 16,000 against 2,000: %.2f × (built), %.2f × (first frame)\n",
                perCameraBuilt[3] / perCameraBuilt[0], perCameraFrame[3] / perCameraFrame[0]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool oneReply = argc > 2 && std::string(argv[1]) == "--reply";
    const int frames = argc > 1 && !oneReply ? std::max(10, std::atoi(argv[1])) : 120;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Nothing answers there: the reply is handed to the screen by the bench.
    setenv("VALLORIN_CAMERA_SERVER", "http://127.0.0.1:1", 1);

    lark::Director* director = startPhoneView(VALLORIN_RESOURCES);
    if (!director) {
        return 1;
    }
    director->runWithScene(lark::Scene::create());
    frame(director);

    if (oneReply) {
        const int result = replyOnce(director, std::atoi(argv[2]));
        director->end();
        frame(director);
        return result;
    }

    std::printf("%8s %14s %14s %16s\n", "cameras", "reply→built", "first frame", "scrolling frame");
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
        std::printf("%8d %11.1f ms %11.1f ms %13.2f ms\n", count, built, firstFrame, median(times));
        std::fflush(stdout);
        director->popScene();
        frame(director);
        frame(director);
    }
    director->end();
    frame(director);
    return longLists();
}
