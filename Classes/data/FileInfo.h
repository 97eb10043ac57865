#pragma once

#include <string>

/// One street camera from the camera list.
struct FileInfo {
    std::string name;   ///< "name": the street the camera watches
    std::string region; ///< "region": its district
    std::string path;   ///< "dpath": the live-stream address
    int cameraId = 0;   ///< "cameraid"
    float latitude = 0; ///< degrees
    float longitude = 0;
};
