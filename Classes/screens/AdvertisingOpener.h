#pragma once

#include "data/AdInfo.h"

/// Opens an advertisement's page in place of the running screen: the screen
/// is released, and the page's back arrow returns to the screen below. The
/// press has asked XScreens::isShowing for its screen first.
class AdvertisingOpener {
public:
    static void open(const AdInfo& advertisement);
};
