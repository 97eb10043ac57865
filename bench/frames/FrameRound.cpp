/*
 * Runs one round of the bench inside the application's own process. start launches the app,
 * answers the definition question, and waits until the main screen's camera list has settled. run
 * then measures the interactions in a fixed order, and each one leaves the screen that the next
 * one needs. Screens are found by walking the running scene's nodes for a type, and pictures by
 * the largest visible overlay on the view. Input goes through WindowInput and is handled by
 * FrameLoop passes, and each measured interaction sits between beginSpan and endSpan.
 */
#include "FrameRound.h"

#include "FrameLoop.h"
#include "WindowInput.h"

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/RunOptions.h"
#include "app/ScreenSettings.h"
#include "screens/PlaceInfoView.h"
#include "screens/WayfenAdLayer.h"
#include "screens/XRootLayer.h"
#include "screens/XVideoLayer.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMessageBox.h"

#include "core/Director.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "scene/Scene.h"

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace {

// How long a screen may take to come, or to settle, before the round gives up.
constexpr double kLimitSeconds = 30;
// Passes in a row that present nothing: the screen has settled.
constexpr int kQuietPasses = 30;
// Pictures the video shows before its screen counts as settled (a second of the stream).
constexpr int kVideoPictures = 10;
// Frames counted after the tap on the search box, its first included.
constexpr int kSearchFrames = 10;

// Depth first, the node itself before its children, with children in their order, so when two
// nodes share a type the earlier one in the tree wins. A null root, such as no running scene,
// gives null.
template <typename T> T* find(lark::Node* root) {
    if (!root) {
        return nullptr;
    }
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

template <typename T> T* onStage() {
    return find<T>(lark::Director::getInstance()->getRunningScene());
}

lark::Vec2 centreOf(const lark::Rect& frame) {
    return lark::Vec2(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
}

// 0 at the ends of a period, 1 halfway.
float triangle(int step, int period) {
    // Worked for period 160: step 40 gives at 40 and 0.5, step 80 gives 160 - 80 = 80 and 1.0,
    // step 120 gives 40 and 0.5, and step 160 wraps to 0.
    const int at = step % period;
    return 2.0f * static_cast<float>(at < period / 2 ? at : period - at) / static_cast<float>(period);
}

} // namespace

FrameRound::FrameRound() = default;
FrameRound::~FrameRound() = default;

// Returns false so that a bool step can end with return fail(...).
bool FrameRound::fail(const std::string& what) {
    std::fprintf(stderr, "FrameBench: %s\n", what.c_str());
    return false;
}

// The figures are default-constructed and then marked unsettled, so line() shows 0 in its settled
// field.
FrameSummary FrameRound::failed(const std::string& what) {
    fail(what);
    FrameSummary none;
    none.settled = false;
    return none;
}

// Order matters here. The options and screen settings are applied, the controller is made, and the
// delegate is set before the video starts. The launch comes only after the driver check, and the
// loop and input are made only once the launch has given a window.
bool FrameRound::start() {
    // As the program's entry starts it, without options.
    _application = std::make_unique<AppDelegate>();
    RunOptions().applyToPlatform();
    ScreenSettings::apply();
    _controller = std::make_unique<AppController>(RunOptions());
    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();
    platform->setDelegate(_controller.get());
    if (!platform->startVideo()) {
        return fail("the video system did not start");
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // Any driver other than x11, or none at all, ends the start before the launch.
    if (!driver || std::strcmp(driver, "x11") != 0) {
        return fail(std::string("SDL's video driver is ") + (driver ? driver : "none") + ", not x11");
    }
    // _view is assigned inside the condition, so a launch that succeeds but has no window also
    // fails here.
    if (!_controller->applicationDidFinishLaunching() || !(_view = _controller->getWindow())) {
        return fail("the launch failed");
    }
    _loop = std::make_unique<FrameLoop>(_view);
    _input = std::make_unique<WindowInput>(_view);

    // The intro runs its slides, then the main screen asks for the definition.
    XMessageBox* question = nullptr;
    // question is set by the lambda, and passUntil returns true only after a pass where both hold,
    // so question is non-null below.
    if (!_loop->passUntil([&] { return mainScreen() && (question = onStage<XMessageBox>()); },
                          kLimitSeconds)) {
        return fail("no main screen with its definition question");
    }
    // Pressed once it is shown and still.
    _loop->settle(3, kLimitSeconds);
    tap(question->getCancelItem()); // 低清
    XRootLayer* root = nullptr;
    // Waits for the answer to be recorded, the message box to be gone from the scene, and the
    // place view to have at least one row.
    if (!_loop->passUntil(
            [&] {
                root = mainScreen();
                return root && root->isQualityAnswered() && !onStage<XMessageBox>() && root->getPlaceView() &&
                       !root->getPlaceView()->getRows().empty();
            },
            kLimitSeconds)) {
        return fail("the main screen shows no camera list, or kept its question");
    }
    if (!_loop->settle(kQuietPasses, kLimitSeconds)) {
        return fail("the main screen did not settle");
    }
    return true;
}

XRootLayer* FrameRound::mainScreen() const {
    return onStage<XRootLayer>();
}

// Hidden overlays and empty ones are skipped. Areas are multiplied as long, so 1920 x 1080 gives
// 2073600. The comparison is strict, so a tie keeps the overlay seen first.
lark::LKOverlayView* FrameRound::largestPicture() const {
    lark::LKOverlayView* largest = nullptr;
    for (lark::LKOverlayView* overlay : _view->getOverlays()) {
        const long pixels = long(overlay->getPixelsWide()) * overlay->getPixelsHigh();
        if (!overlay->isHidden() && pixels > 0 &&
            (!largest || pixels > long(largest->getPixelsWide()) * largest->getPixelsHigh())) {
            largest = overlay;
        }
    }
    return largest;
}

// Each event gets its own pass, so the press and the release are handled in separate frames, as a
// finger would make them.
void FrameRound::tap(lark::Node* node) {
    const lark::Vec2 at = _input->centreOf(node);
    _input->press(at);
    _loop->pass();
    _input->release(at);
    _loop->pass();
}

bool FrameRound::run(FILE* out) {
    int wide = 0;
    int high = 0;
    // The drawable's pixels, which can differ from the window's size in points.
    SDL_GL_GetDrawableSize(_view->getWindow(), &wide, &high);
    std::fprintf(out, "window %d %d\n", wide, high);
    std::fprintf(out, "renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Flushed after each interaction, so the reader gets its line before the next one starts.
    const auto report = [out](const char* name, const FrameSummary& summary) {
        std::fprintf(out, "figures %s %s\n", name, summary.line().c_str());
        std::fflush(out);
    };
    report("map-drag", dragMap());
    report("video-open", openVideo());
    report("back-to-main", backToMain());
    // A failed backToMain can leave no main screen, and openAdvertisingPage uses mainScreen()
    // without checking it.
    if (!mainScreen() || !openAdvertisingPage()) {
        return false;
    }
    report("page-drag", dragPage());
    report("page-wheel", wheelPage());
    if (!backFromPage()) {
        return false;
    }
    report("search-tap", tapSearchBox());
    return true;
}

FrameSummary FrameRound::dragMap() {
    lark::LKOverlayView* map = largestPicture();
    if (!map || !mainScreen()) {
        return failed("no map on the main screen");
    }
    // Round a circle through the map's centre, a turn every 60 frames.
    const lark::Vec2 start = centreOf(map->getFrame());
    // For a 1000 x 600 map, the radius is 120. With 240 moves a turn and 960 moves over 240
    // frames, the drag makes four turns.
    const float radius = std::min(map->getFrame().size.width, map->getFrame().size.height) / 5;
    const int movesPerTurn = 60 * kMovesPerFrame;
    return drag(start, [&](int move) {
        const double angle = 2 * M_PI * move / movesPerTurn;
        return start + lark::Vec2(radius * (static_cast<float>(std::cos(angle)) - 1),
                                  radius * static_cast<float>(std::sin(angle)));
    });
}

FrameSummary FrameRound::openVideo() {
    XRootLayer* root = mainScreen();
    // No root gives an empty list, which is reported below.
    const std::vector<XMenuNode*> rows = root ? root->getPlaceView()->getRows() : std::vector<XMenuNode*>();
    if (rows.empty()) {
        return failed("no camera row to tap");
    }
    // The top row on screen.
    XMenuNode* top = rows.front();
    for (XMenuNode* row : rows) {
        if (_input->centreOf(row).y < _input->centreOf(top).y) {
            top = row;
        }
    }
    // The span begins before the tap, so the frames of the press and the release count.
    _loop->beginSpan();
    tap(top);
    // Settled once the video has shown its pictures: the largest overlay's picture replaced so often.
    const lark::LKOverlayView* shown = nullptr;
    uint64_t revision = 0;
    int pictures = 0;
    // A picture counts only when the same overlay was the largest at the previous check and its
    // revision has changed since then. A new overlay only sets the baseline, so the first picture
    // after the screen appears is not counted.
    const bool settled = _loop->passUntil(
        [&] {
            const lark::LKOverlayView* video = onStage<XVideoLayer>() ? largestPicture() : nullptr;
            if (video && video == shown && video->getRevision() != revision) {
                ++pictures;
            }
            shown = video;
            revision = video ? video->getRevision() : 0;
            return pictures >= kVideoPictures;
        },
        kLimitSeconds);
    if (!settled) {
        fail("the video screen showed " + std::to_string(pictures) + " pictures of its video");
    }
    // Even when unsettled, the figures measured so far are returned, marked unsettled.
    return _loop->endSpan(settled);
}

FrameSummary FrameRound::backToMain() {
    if (!onStage<XVideoLayer>()) {
        return failed("no video screen to leave");
    }
    _loop->beginSpan();
    _input->backKey();
    const bool back = _loop->passUntil([this] { return mainScreen() != nullptr; }, kLimitSeconds);
    // Settling is tried only once the main screen is back, and it stays inside the span, so the
    // pins' frames are measured.
    const bool settled = back && _loop->settle(kQuietPasses, kLimitSeconds);
    if (!settled) {
        fail(back ? "the main screen did not settle after the back key"
                  : "the back key left no video screen");
    }
    return _loop->endSpan(settled);
}

// Unmeasured. It assumes run has already found the main screen, and it taps the same top row that
// openVideo does.
bool FrameRound::openAdvertisingPage() {
    XRootLayer* root = mainScreen();
    const std::vector<XMenuNode*> rows = root->getPlaceView()->getRows();
    XMenuNode* top = rows.front();
    for (XMenuNode* row : rows) {
        if (_input->centreOf(row).y < _input->centreOf(top).y) {
            top = row;
        }
    }
    tap(top);
    XVideoLayer* video = nullptr;
    if (!_loop->passUntil(
            [&] { return (video = onStage<XVideoLayer>()) && !video->getAdvertisements().empty(); },
            kLimitSeconds)) {
        return fail("the video screen has no advertisements");
    }
    // The first picture, once the screen shows (the scene has come in).
    _loop->settle(3, kLimitSeconds);
    lark::Node* picture = video->getAdPicture(1);
    if (!picture) {
        return fail("the video screen has no advertising picture");
    }
    tap(picture);
    // Three waits in order: the page layer in the scene, then a visible picture, then 30 quiet
    // passes.
    if (!_loop->passUntil([] { return onStage<WayfenAdLayer>() != nullptr; }, kLimitSeconds) ||
        !_loop->passUntil([this] { return largestPicture() != nullptr; }, kLimitSeconds) ||
        !_loop->settle(kQuietPasses, kLimitSeconds)) {
        return fail("no advertising page shown");
    }
    return true;
}

FrameSummary FrameRound::dragPage() {
    lark::LKOverlayView* page = onStage<WayfenAdLayer>() ? largestPicture() : nullptr;
    if (!page) {
        return failed("no advertising page to drag");
    }
    // Up by a third of the page's height and back down, every 40 frames.
    const lark::Vec2 start = centreOf(page->getFrame());
    // For a page 900 high, reach is 300. Moves 80, 240 and so on are at start.y - 300, and the
    // path is back at start every 160 moves, which is 40 frames.
    const float reach = page->getFrame().size.height / 3;
    const int period = 40 * kMovesPerFrame;
    return drag(start, [&](int move) { return start - lark::Vec2(0, reach * triangle(move, period)); });
}

// The span covers the press pass, 240 input frames and the release pass. Frame f sends moves 4f+1
// to 4f+4, so the last point is path(960). The settle comes after the span, so its frames are left
// out of the figures while the next interaction still starts from a quiet screen.
FrameSummary FrameRound::drag(lark::Vec2 start, const std::function<lark::Vec2(int move)>& path) {
    lark::Vec2 at = start;
    _loop->beginSpan();
    _input->press(at);
    _loop->pass();
    for (int frame = 0; frame < kInputFrames; ++frame) {
        for (int move = 1; move <= kMovesPerFrame; ++move) {
            at = path(frame * kMovesPerFrame + move);
            _input->move(at);
        }
        _loop->pass();
    }
    _input->release(at);
    _loop->pass();
    const FrameSummary summary = _loop->endSpan();
    _loop->settle(kQuietPasses, kLimitSeconds);
    return summary;
}

FrameSummary FrameRound::wheelPage() {
    lark::LKOverlayView* page = onStage<WayfenAdLayer>() ? largestPicture() : nullptr;
    if (!page) {
        return failed("no advertising page to scroll");
    }
    // Down the page for 20 frames, then back up for 20.
    const lark::Vec2 at = centreOf(page->getFrame());
    _loop->beginSpan();
    for (int frame = 0; frame < kInputFrames; ++frame) {
        // Frames 0 to 19 send -1, frames 20 to 39 send +1, and the pattern repeats, so 240 frames
        // make six down-and-up cycles of 60 events each.
        const float notch = frame % 40 < 20 ? -1.0f : 1.0f;
        for (int turn = 0; turn < kNotchesPerFrame; ++turn) {
            _input->wheel(at, notch);
        }
        _loop->pass();
    }
    const FrameSummary summary = _loop->endSpan();
    _loop->settle(kQuietPasses, kLimitSeconds);
    return summary;
}

bool FrameRound::backFromPage() {
    WayfenAdLayer* page = onStage<WayfenAdLayer>();
    XMenu* menu = page && page->getHeader() ? page->getHeader()->getBackMenu() : nullptr;
    if (!menu || menu->getChildren().empty()) {
        return fail("the advertising page has no back arrow");
    }
    // The first child of the back menu is taken as the arrow.
    tap(menu->getChildren().at(0));
    if (!_loop->passUntil([this] { return mainScreen() != nullptr; }, kLimitSeconds) ||
        !_loop->settle(kQuietPasses, kLimitSeconds)) {
        return fail("the back arrow did not bring the main screen back");
    }
    return true;
}

FrameSummary FrameRound::tapSearchBox() {
    XRootLayer* root = mainScreen();
    lark::Node* box = root ? root->getSearchBox() : nullptr;
    if (!box) {
        return failed("no search box");
    }
    const lark::Vec2 at = _input->centreOf(box);
    _input->press(at);
    // The press is handled before the span, so the first counted frame is the one that handles the
    // release.
    _loop->pass();
    _loop->beginSpan();
    _input->release(at);
    int counted = 0;
    int quiet = 0;
    const bool settled = _loop->passUntil(
        [&] {
            const int frames = _loop->spanFrames();
            // quiet counts the passes in a row that add no frame. The wait ends at 10 frames or at
            // 30 quiet passes, and both of these count as settled.
            quiet = frames != counted ? 0 : quiet + 1;
            counted = frames;
            return frames >= kSearchFrames || quiet >= kQuietPasses;
        },
        kLimitSeconds);
    return _loop->endSpan(settled);
}
