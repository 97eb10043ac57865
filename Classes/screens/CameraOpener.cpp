/*
 * Logs the chosen camera and pushes its video screen through XScreens::push; when that scene
 * cannot be made, logs it and stays on the current screen.
 */
#include "screens/CameraOpener.h"

#include "screens/XVideoLayer.h"
#include "toolkit/XScreens.h"

#include "core/Log.h"
#include "scene/Scene.h"

void CameraOpener::open(const FileInfo& camera) {
    // Name and stream pass through lark::shownInLog before they reach the log.
    lark::log("open camera %d %s %s", camera.cameraId, lark::shownInLog(camera.name).c_str(),
              lark::shownInLog(camera.path).c_str());
    lark::Scene* scene = XVideoLayer::createScene(camera);
    if (!scene) {
        lark::log("the video screen for camera %d cannot be made", camera.cameraId);
        return;
    }
    XScreens::push(scene);
}
