// The engine's smoke program: runs the frame loop for a number of frames on
// a clock of its own (no window needed), switching scenes on the way, and
// prints what it did.
#include "lark.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A scene that counts how often it was entered and keeps a timer running
// while it is on stage.
class SmokeScene : public lark::Scene {
public:
    static SmokeScene* create(const std::string& label, int* timerFirings,
                              std::vector<std::string>* switches) {
        return lark::makeRef<SmokeScene>([&](SmokeScene* scene) {
            scene->_label = label;
            scene->_timerFirings = timerFirings;
            scene->_switches = switches;
            return scene->init();
        });
    }

    void onEnter() override {
        lark::Scene::onEnter();
        _switches->push_back(_label);
        scheduleCallback([this](float) { ++*_timerFirings; }, 0.25f, "tick");
    }

    void onExit() override {
        unscheduleByKey("tick");
        lark::Scene::onExit();
    }

private:
    std::string _label;
    int* _timerFirings = nullptr;
    std::vector<std::string>* _switches = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(4, std::atoi(argv[1])) : 240;
    const long long frameMicros = 16667; // 60 frames per second

    lark::Director* director = lark::Director::getInstance();
    long long now = 0;
    director->setTimeSource([&now](struct timeval* tv) {
        tv->tv_sec = static_cast<time_t>(now / 1000000);
        tv->tv_usec = static_cast<suseconds_t>(now % 1000000);
        return true;
    });

    int timerFirings = 0;
    int queuedRuns = 0;
    std::vector<std::string> switches;
    director->runWithScene(SmokeScene::create("intro", &timerFirings, &switches));

    int drawn = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == frames / 4) {
            director->pushScene(SmokeScene::create("main", &timerFirings, &switches));
        } else if (frame == frames / 2) {
            director->replaceScene(SmokeScene::create("video", &timerFirings, &switches));
        } else if (frame == 3 * frames / 4) {
            director->popScene();
            director->getScheduler()->queueForMainThread([&queuedRuns] { ++queuedRuns; });
        }
        now += frameMicros;
        director->mainLoop();
        drawn = static_cast<int>(director->getTotalFrames());
    }

    std::string path;
    for (const std::string& label : switches) {
        path += (path.empty() ? "" : " -> ") + label;
    }
    std::printf("lark smoke: %d frames drawn over %.2f s\n", drawn, static_cast<double>(now) / 1e6);
    std::printf("lark smoke: %d timer firings, %d queued function runs\n", timerFirings, queuedRuns);
    std::printf("lark smoke: %zu scene switches: %s\n", switches.size(), path.c_str());

    // Popping the last scene ends the director at its next pass.
    director->popScene();
    director->mainLoop();
    std::printf("lark smoke: director ended\n");
    return drawn == frames ? 0 : 1;
}
