#pragma once

#include "data/FileInfo.h"
#include "toolkit/XLayer.h"

/// One row of the camera list: a light-blue band with a location icon, the
/// camera's name, a play icon and a divider, built the first time the row is
/// drawn. The rows of a long list that are never shown make no pictures and
/// no text.
class PlaceInfoLayer : public XLayer {
public:
    static constexpr float kHeight = 60;

    static PlaceInfoLayer* create(const FileInfo& camera);
    /// The window's width by 60, keeping a copy of the camera.
    virtual bool initWithFileInfo(const FileInfo& camera);
    /// Builds the row's children before its first drawing.
    void visit(lark::Renderer* renderer, const lark::Mat4& parentTransform, uint32_t parentFlags) override;

    const FileInfo& getCamera() const { return _camera; }
    bool isRowBuilt() const { return _rowBuilt; }

private:
    void buildRow();

    FileInfo _camera;
    bool _rowBuilt = false;
};
