/*
 * Builds the advertising page's scene and hands it to XScreens::replace; when it cannot be made,
 * logs that and leaves the running screen as it is.
 */
#include "screens/AdvertisingOpener.h"

#include "screens/WayfenAdLayer.h"
#include "toolkit/XScreens.h"

#include "core/Log.h"
#include "scene/Scene.h"

void AdvertisingOpener::open(const AdInfo& advertisement) {
    lark::Scene* scene = WayfenAdLayer::createScene(advertisement);
    if (!scene) {
        lark::log("AdvertisingOpener: the advertising page cannot be made");
        return;
    }
    XScreens::replace(scene);
}
