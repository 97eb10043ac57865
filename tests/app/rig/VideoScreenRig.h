#pragma once

#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "data/FileInfo.h"
#include "data/SettingsWriter.h"
#include "screens/XVideoLayer.h"
#include "state/XMain.h"

#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKEAGLView.h"
#include "platform/LKScreen.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "support/TempFolder.h"
#include "widgets/VideoPlayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vallorin::test {

/// The application's platform view without a display, a main screen stand-in
/// (a plain dark scene) at the bottom of the stack, the demo city, the
/// application's pictures and a fresh writable folder. Video screens are
/// pushed over the stand-in as a list row would push them.
class VideoScreenRig : public testing::Test {
public:
    static void SetUpTestSuite() { setenv("LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet", 0); }

    /// The screen in points and its scale; the design is 640 wide. 640 x 1136
    /// points at scale 1, or the application's screen settings when
    /// LARK_SCREEN_SIZE is set (to look at a test's pictures at other sizes).
    virtual lark::test::ViewRigOptions screen() const {
        lark::test::ViewRigOptions options;
        options.width = 640;
        options.height = 1136;
        if (std::getenv("LARK_SCREEN_SIZE")) {
            const lark::LKScreen* settings = lark::LKScreen::mainScreen();
            options.width = settings->getBounds().size.width;
            options.height = settings->getBounds().size.height;
            options.scale = settings->getScale();
        }
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        // Each test starts as a launch does, whatever earlier tests of the program chose.
        XMain::getInstance()->reset();
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        rig = std::make_unique<lark::test::ViewRig>(screen());
        ASSERT_TRUE(rig->valid());
        files()->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
        rig->director()->getConsole()->setSendDebugMessages(true);
        mainScene = lark::Scene::create();
        mainScene->addChild(lark::LayerColor::create(lark::Color4B(30, 30, 30, 255)));
        rig->director()->runWithScene(mainScene);
        frames(2);
    }

    void TearDown() override {
        if (!rig) {
            return;
        }
        while (rig->director()->getRunningScene() != mainScene && rig->director()->getRunningScene()) {
            rig->director()->popScene();
            frames(1);
        }
        frames(2);
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
        endHttpClient(rig->harness());
        // The settings the screens saved are written before their folder goes.
        SettingsWriter::getInstance()->flush();
        files()->setBundleFolder("");
        rig.reset();
        unsetenv("LARK_WRITABLE_DIR");
    }

    static lark::FileUtilsLinux* files() {
        return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    }

    /// A camera of the demo city, as its camera list gives it.
    static FileInfo camera(int id, const std::string& name = "测试路口") {
        FileInfo info;
        info.cameraId = id;
        info.name = name;
        info.path =
            sharedDemoCity().url("/live/" + std::to_string(id) + ".ts") + "?camera=" + std::to_string(id);
        return info;
    }

    /// Pushes a video screen for the camera and runs the frame that enters it.
    XVideoLayer* open(const FileInfo& info) {
        lark::Scene* scene = XVideoLayer::createScene(info);
        EXPECT_NE(scene, nullptr);
        if (!scene) {
            return nullptr;
        }
        auto* layer = layerOf<XVideoLayer>(scene);
        rig->director()->pushScene(scene);
        frames(1);
        // What the screen saved as it opened is on the disk, as a test reads it.
        SettingsWriter::getInstance()->flush();
        return layer;
    }

    /// The scene's first child of that type, or null.
    template <typename T> static T* layerOf(lark::Scene* scene) {
        for (lark::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<T*>(child)) {
                return layer;
            }
        }
        return nullptr;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            rig->harness().frame();
        }
    }
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = lark::test::hangLimit()) {
        return runFramesUntil(rig->harness(), done, timeout);
    }

    // The user's hands, in screen points (origin top left), through the platform view.
    void press(float x, float y) { rig->view()->touchesBegan({{0, lark::Vec2(x, y)}}); }
    void move(float x, float y) { rig->view()->touchesMoved({{0, lark::Vec2(x, y)}}); }
    void release(float x, float y) { rig->view()->touchesEnded({{0, lark::Vec2(x, y)}}); }
    void tap(float x, float y) {
        press(x, y);
        frames(1);
        release(x, y);
        frames(1);
    }
    /// A key pressed and released, then `framesAfter` frames.
    void key(SDL_Keycode code, int framesAfter = 1) {
        for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = code;
            rig->view()->handleEvent(event);
        }
        frames(framesAfter);
    }

    /// Runs frames until a line holding `text` is logged; false at the hang limit.
    bool runUntilLogged(const std::string& text) {
        return runUntil([&] {
            for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    /// Whether a toast with this text was shown since the last call.
    bool toasted(const std::string& text) {
        bool found = false;
        for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
            found = found || line.find("toast: " + text) != std::string::npos;
        }
        return found;
    }

    lark::test::TempFolder writable;
    std::unique_ptr<lark::test::ViewRig> rig;
    lark::Scene* mainScene = nullptr;
};

} // namespace vallorin::test
