#include "CameraOpener.h"

#include "core/Log.h"

void CameraOpener::open(const FileInfo& camera) {
    // The video screen takes over here: XVideoLayer::createScene(camera) and
    // lark::Director::pushScene.
    lark::log("open camera %d %s %s", camera.cameraId, camera.name.c_str(), camera.path.c_str());
}
