#pragma once

#include "FileInfo.h"

/// Where a list row and a map pin hand the camera the user chose. The video
/// screen is not part of the application yet: until it is, the camera is
/// logged ("open camera <id> <name> <stream>") and nothing is pushed. This is
/// the one place to change when the video screen comes.
class CameraOpener {
public:
    static void open(const FileInfo& camera);
};
