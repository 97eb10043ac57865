#pragma once

#include "map/MapRegion.h"

#include "core/Ref.h"

#include <string>

/// Something a map view marks at a coordinate, with a title and a subtitle
/// for its callout.
class MapAnnotation : public lark::Ref {
public:
    ~MapAnnotation() override = default;

    const MapCoordinate& getCoordinate() const { return _coordinate; }
    void setCoordinate(const MapCoordinate& coordinate) { _coordinate = coordinate; }
    const std::string& getTitle() const { return _title; }
    void setTitle(const std::string& title) { _title = title; }
    const std::string& getSubtitle() const { return _subtitle; }
    void setSubtitle(const std::string& subtitle) { _subtitle = subtitle; }

protected:
    MapAnnotation() = default;

private:
    MapCoordinate _coordinate;
    std::string _title;
    std::string _subtitle;
};
