#pragma once

#include "map/MapPinAnnotationView.h"

/// A camera's pin. Selecting it posts "SelectVedio" with a pointer to its
/// marker's number; deselecting posts nothing.
class XMapPointView : public MapPinAnnotationView {
public:
    static constexpr const char* kSelectEvent = "SelectVedio";

    static XMapPointView* create(MapAnnotation* annotation, const std::string& reuseIdentifier);
    ~XMapPointView() override = default;

    /// The marker's number of the annotation the pin shows.
    void setTag(int tag) { _index = tag; }
    int getTag() const { return _index; }

    /// A call that does not change the state does nothing at all.
    void setSelected(bool selected, bool animated) override;

protected:
    XMapPointView() = default;

private:
    int _index = 0;
};
