#pragma once

#include "data/FileInfo.h"

/// Where a list row and a map pin hand the camera the user chose: logs it
/// ("open camera <id> <name> <stream>") and pushes the video screen for it.
/// The press has asked XScreens::isShowing for its screen first.
class CameraOpener {
public:
    static void open(const FileInfo& camera);
};
