// A key typed into the main screen's search box when it holds 10 characters
// and when it holds 5,000, side by side in one run, for two texts: Chinese
// ("中关村大街" repeated, the second argument 0) and zero-width spaces
// (U+200B, 1), which have no width and so never reach across the box:
//
//     TypingBench [Google Benchmark's options]
//
// Four search boxes as the main screen makes them (its picture, font, colour
// and text insets) stand on one scene of the platform view at 640 × 1136,
// each focused by a tap in turn. A key is an SDL text event (a character of
// the box's text: "路", or U+200B) handled by the platform's event pass (the
// view, the text-input dispatcher, the field, the box), then a backspace the
// same way, so that the text keeps its length; both count as keys. Two
// figures for each box:
//
// - KeyAndFrame: the key handled and the frame that shows it drawn (Mesa's
//   software rasterizer fills the whole window every frame);
// - Key: the key handled alone (the text laid out and drawn into its
//   texture, the texture uploaded), timed by hand; the frames run untimed.
//
// The run ends with each long box's median against its short box of the
// same text. By
// default ten repetitions in random order, their aggregates only. Runs on
// SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).

#include "screens/XRootLayer.h"
#include "toolkit/XEditBox.h"

#include "PhoneView.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The texts, by the benchmarks' second argument: what the text repeats, and
// the key typed.
struct Text {
    const char* name;
    const char* pattern;
    const char* key;
};
const Text kTexts[] = {{"Chinese", "中关村大街", "路"}, {"zero-width", "\u200b", "\u200b"}};

// The boxes by the characters they hold and their text.
std::map<std::pair<int, int>, XEditBox*>& boxes() {
    static std::map<std::pair<int, int>, XEditBox*> made;
    return made;
}

lark::Director* director() {
    return lark::Director::getInstance();
}

void frame() {
    lark::LKRunLoop::main()->runOnce();
    director()->mainLoop();
    glFinish();
}

// The window's id: SDL's events name it.
Uint32 windowId() {
    auto* view = static_cast<lark::GLViewImpl*>(director()->getGLView());
    return static_cast<lark::LKEAGLView*>(view->getEAGLView())->getWindowID();
}

// A tap at a point of the design (origin bottom left), through the GL view.
void tap(const lark::Vec2& at) {
    intptr_t id = 0;
    float x = at.x;
    float y = 1136 - at.y;
    director()->getGLView()->handleTouchesBegin(1, &id, &x, &y);
    director()->getGLView()->handleTouchesEnd(1, &id, &x, &y);
}

// One key, as SDL gives it, handled by the platform's event pass.
void typeKey(const char* key) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId();
    SDL_strlcpy(event.text.text, key, sizeof(event.text.text));
    SDL_PushEvent(&event);
    lark::LKRunLoop::main()->runOnce();
}

void backspace() {
    for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = windowId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = SDLK_BACKSPACE;
        event.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
        SDL_PushEvent(&event);
    }
    lark::LKRunLoop::main()->runOnce();
}

// The box of the benchmark's characters focused, or null (said in the state).
XEditBox* focus(benchmark::State& state) {
    XEditBox* box = boxes()[{int(state.range(0)), int(state.range(1))}];
    if (!box) {
        state.SkipWithError("no such box");
        return nullptr;
    }
    tap(box->convertToWorldSpace(
        lark::Vec2(box->getContentSize().width * 0.5f, box->getContentSize().height * 0.5f)));
    frame();
    if (!box->isFocused()) {
        state.SkipWithError("the box took no focus");
        return nullptr;
    }
    return box;
}

// The time of a key (an iteration is two); a box whose text changed its
// length is said in the state.
void finish(benchmark::State& state, XEditBox* box) {
    if (box->getText().size() != size_t(state.range(0)) * 3) {
        state.SkipWithError("the text changed its length");
    }
    state.counters["per_key"] = benchmark::Counter(double(state.iterations()) * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void KeyAndFrame(benchmark::State& state) {
    XEditBox* box = focus(state);
    for (auto _ : state) {
        typeKey(kTexts[state.range(1)].key);
        frame();
        backspace();
        frame();
    }
    if (box) {
        finish(state, box);
    }
}

void Key(benchmark::State& state) {
    XEditBox* box = focus(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        typeKey(kTexts[state.range(1)].key);
        const auto typed = std::chrono::steady_clock::now();
        frame();
        const auto erasing = std::chrono::steady_clock::now();
        backspace();
        const auto erased = std::chrono::steady_clock::now();
        frame();
        state.SetIterationTime(std::chrono::duration<double>((typed - start) + (erased - erasing)).count());
    }
    if (box) {
        finish(state, box);
    }
}

BENCHMARK(KeyAndFrame)->ArgsProduct({{10, 5000}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Key)->ArgsProduct({{10, 5000}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseManualTime();

// Keeps the medians, and prints each long box's against its short box's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                _medians[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* name : {"KeyAndFrame", "Key"}) {
            for (int text = 0; text < int(std::size(kTexts)); ++text) {
                const bool manual = std::string(name) == "Key";
                const std::string suffix =
                    "/" + std::to_string(text) + (manual ? "/manual_time" : "/real_time");
                const auto shortBox = _medians.find(std::string(name) + "/10" + suffix);
                const auto longBox = _medians.find(std::string(name) + "/5000" + suffix);
                if (shortBox == _medians.end() || longBox == _medians.end() || shortBox->second <= 0) {
                    continue;
                }
                // An iteration is two keys.
                std::printf("%-12s %-10s a key in 5,000 characters %8.1f us, in 10 %8.1f us: %.2f times\n",
                            name, kTexts[text].name, longBox->second / 2, shortBox->second / 2,
                            longBox->second / shortBox->second);
            }
        }
    }

private:
    std::map<std::string, double> _medians;
};

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    lark::Director* made = startPhoneView(VALLORIN_RESOURCES);
    if (!made) {
        return 1;
    }
    lark::Scene* scene = lark::Scene::create();
    made->runWithScene(scene);
    // The boxes as the main screen makes its search box, one above the other;
    // the text stops before the magnifier 10 points inside the box's right end.
    lark::Sprite* icon = lark::Sprite::create("11sousuo.png");
    if (!icon) {
        std::fprintf(stderr, "no magnifier picture\n");
        return 1;
    }
    float y = 1000;
    for (int text = 0; text < int(std::size(kTexts)); ++text) {
        for (const int characters : {10, 5000}) {
            XEditBox* box = XEditBox::create("输入路段名称", "search.png", "", "Arial",
                                             lark::Color4B(159, 160, 160, 255), 28);
            if (!box) {
                std::fprintf(stderr, "no search box\n");
                return 1;
            }
            box->setAnchorPoint(lark::Vec2(1, 0.5f));
            box->setPosition(lark::Vec2(620, y));
            box->setTextInsets(XRootLayer::kSearchTextInset, 10 + icon->getContentSize().width);
            scene->addChild(box);
            const std::string pattern = kTexts[text].pattern;
            std::string repeated;
            while (repeated.size() < size_t(characters) * 3) {
                repeated += pattern;
            }
            repeated.resize(size_t(characters) * 3);
            box->insertText(repeated);
            boxes()[{characters, text}] = box;
            y -= 200;
        }
    }
    frame();

    // Ten repetitions in random order unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    }
    if (!given) {
        arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), aggregates.data()});
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
