#pragma once

#include "data/FileInfo.h"
#include "toolkit/XLayer.h"

/// One row of the camera list: a light-blue band with a location icon, the
/// camera's name, a play icon and a divider, built on its first entry.
class PlaceInfoLayer : public XLayer {
public:
    static constexpr float kHeight = 60;

    static PlaceInfoLayer* create(const FileInfo& camera);
    /// The window's width by 60, keeping a copy of the camera.
    virtual bool initWithFileInfo(const FileInfo& camera);
    void onEnter() override;

    const FileInfo& getCamera() const { return _camera; }

private:
    FileInfo _camera;
};
