#pragma once

#include "map/MapAnnotationView.h"

/// A pin standing on its annotation's coordinate, with a round head in one
/// of three colours.
class MapPinAnnotationView : public MapAnnotationView {
public:
    enum PinColor : int { Red = 0, Green = 1, Purple = 2 };

    static MapPinAnnotationView* create(MapAnnotation* annotation, const std::string& reuseIdentifier);
    ~MapPinAnnotationView() override = default;

    int getPinColor() const { return _pinColor; }
    /// Colours outside the three fall back to red.
    void setPinColor(int color) { _pinColor = (color >= Red && color <= Purple) ? color : Red; }
    bool animatesDrop() const { return _animatesDrop; }
    void setAnimatesDrop(bool animates) { _animatesDrop = animates; }
    bool isDraggable() const { return _draggable; }
    void setDraggable(bool draggable) { _draggable = draggable; }

protected:
    MapPinAnnotationView() = default;

private:
    int _pinColor = Red;
    bool _animatesDrop = false;
    bool _draggable = false;
};
