#pragma once

#include "data/FileInfo.h"

/// Where a list row and a map pin hand the camera the user chose: logs it
/// ("open camera <id> <name> <stream>") and pushes the video screen for it.
class CameraOpener {
public:
    static void open(const FileInfo& camera);
};
