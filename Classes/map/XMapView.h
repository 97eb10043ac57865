#pragma once

#include "map/MapInfo.h"
#include "toolkit/XLayer.h"

#include <functional>
#include <vector>

namespace lark {
class EventListenerCustom;
} // namespace lark

/// The map in the scene graph: a layer that stands for the native map. Each
/// entry makes a new native map with the layer's markers (registered under
/// a new id), every drawn frame moves it onto the layer's rectangle, and the
/// exit removes it. A selected pin calls the selection callback with its
/// marker's number: 1 for the first of the markers the layer was made with,
/// so that cameras that share an id are told apart. Under a dialog the
/// native map is dimmed and takes no touch.
class XMapView : public XLayer {
public:
    static XMapView* create(const std::vector<MapInfo>& markers);
    ~XMapView() override;

    using XLayer::init;
    bool init(const std::vector<MapInfo>& markers);

    void setSelectCallback(const std::function<void(int)>& callback) { _selectCallback = callback; }

    void onEnter() override;
    void onExit() override;
    /// Moves the native map onto the layer; draws nothing itself.
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override;

    /// The id of the current native map (-1 when none could be made).
    int getRegistryId() const { return _registryId; }
    const std::vector<MapInfo>& getMarkers() const { return _markers; }

protected:
    XMapView() = default;

private:
    int _registryId = 0;
    std::vector<MapInfo> _markers;
    lark::EventListenerCustom* _selectListener = nullptr; // held by the dispatcher
    /// Between an entry that stands and its exit: the native map and the
    /// select listener are made.
    bool _shown = false;
    std::function<void(int)> _selectCallback;
};
