#pragma once

#include "ChildProcess.h"
#include "IntroRun.h"
#include "MainScreenDriver.h"
#include "PushedEvents.h"
#include "screens/MainLayer.h"
#include "screens/PlaceInfoView.h"
#include "screens/WayfenAdLayer.h"
#include "screens/XRootLayer.h"
#include "screens/XVideoLayer.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMessageBox.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "platform/LKEAGLView.h"
#include "scene/Scene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vallorin::test {

/// A back key pressed and released, into the window's event queue: handled
/// at the next pump.
inline void queueBackKey(AppRun& app) {
    lark::test::pushKey(app.view()->getWindowID(), SDLK_ESCAPE, true);
    lark::test::pushKey(app.view()->getWindowID(), SDLK_ESCAPE, false);
}

/// A tap on the node's centre through the view's touch entry points (view
/// points, origin top left), pressed and released with no frame between.
inline void tapNode(AppRun& app, lark::Node* node) {
    const lark::Vec2 at = worldCentre(node);
    app.tap(at.x, 1136 - at.y);
}

/// The back arrow of a screen's title bar, or null.
inline lark::Node* backArrowOf(XBaseLayer* header) {
    return header && header->getBackMenu() && !header->getBackMenu()->getChildren().empty()
               ? header->getBackMenu()->getChildren().at(0)
               : nullptr;
}

template <typename T> T* layerOn(lark::Scene* scene) {
    const std::vector<T*> found = nodesOf<T>(scene);
    return found.empty() ? nullptr : found.front();
}

/// Which of the application's screens a scene is.
inline const char* screenName(lark::Scene* scene) {
    if (!scene) {
        return "none";
    }
    if (layerOn<MainLayer>(scene)) {
        return "intro";
    }
    if (layerOn<XRootLayer>(scene)) {
        return "main";
    }
    if (layerOn<XVideoLayer>(scene)) {
        return "video";
    }
    if (layerOn<WayfenAdLayer>(scene)) {
        return "advertising";
    }
    return "another";
}

/// A case of a child test that drives a LaunchedSession: the job the child
/// is given, what the case is, and the lines the child must print once each.
struct SessionCase {
    const char* job;
    const char* name;
    std::vector<std::string> lines;
};

/// Plays one case of a child test of this program that drives a
/// LaunchedSession: the test named runs with `variable` set to `job` (the
/// video without sound, as the video screens' tests play it), and must end by
/// its own exit, with status 0, having printed each of `lines` once. What it
/// printed, for further checks.
inline std::string playSessionCase(const std::string& test, const char* variable, const char* job,
                                   const std::vector<std::string>& lines) {
    const ChildResult child =
        runChildTest(test, {{variable, job}, {"LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet"}});
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.status, 0) << child.output;
    for (const std::string& line : lines) {
        EXPECT_EQ(linesWith(child.output, line).size(), 1u) << line << "\n" << child.output;
    }
    return child.output;
}

/// The launched application (AppRun) driven to its main screen after the
/// intro's six seconds, with the application's pictures and the definition
/// question answered 低清.
struct LaunchedSession {
    AppRun app;
    XRootLayer* root = nullptr;

    /// The launched application, with its own pictures, run until `seconds`
    /// of the intro have passed (4.1: its last slide, with the enter button).
    bool runIntroUntil(double seconds) {
        if (!app.launched()) {
            return false;
        }
        lark::FileUtils::getInstance()->addSearchPath(std::string(LARK_SOURCE_DIR) + "/Resources");
        app.runUntil(seconds);
        return true;
    }

    bool toMainScreen() {
        if (!runIntroUntil(6.1)) {
            return false;
        }
        root = layerOn<XRootLayer>(app.director()->getRunningScene());
        if (!root || !app.refreshUntil([this] { return root->getPlaceView() && questions().size() == 1; })) {
            return false;
        }
        std::vector<XMenuNode*> buttons = nodesOf<XMenuNode>(questions().front());
        std::sort(buttons.begin(), buttons.end(),
                  [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).x < worldCentre(b).x; });
        tapNode(app, buttons.back()); // "低清"
        if (!app.refreshUntil([this] { return questions().empty(); })) {
            return false;
        }
        // The screen without the question is shown before the user can touch it.
        app.refresh();
        return true;
    }

    /// A camera row tapped: the video screen, once it runs.
    XVideoLayer* toVideoScreen() {
        tapNode(app, root->getPlaceView()->getRows().back());
        XVideoLayer* video = nullptr;
        app.refreshUntil([&] { return (video = layerOn<XVideoLayer>(app.director()->getRunningScene())); });
        return video;
    }

    /// The dialogs on the main screen.
    std::vector<XMessageBox*> questions() const { return nodesOf<XMessageBox>(root->getScene()); }
};

} // namespace vallorin::test
