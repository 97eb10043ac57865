#pragma once

#include "core/Ref.h"

#include <string>

class MapAnnotation;

/// What a map view draws for one annotation. Views are kept for reuse by
/// their identifier: a view taken back from the reuse queue is given a new
/// annotation before it is shown.
class MapAnnotationView : public lark::Ref {
public:
    static MapAnnotationView* create(MapAnnotation* annotation, const std::string& reuseIdentifier);
    ~MapAnnotationView() override;

    bool initWithAnnotation(MapAnnotation* annotation, const std::string& reuseIdentifier);

    MapAnnotation* getAnnotation() const { return _annotation; }
    /// Retains the annotation; null allowed.
    void setAnnotation(MapAnnotation* annotation);
    const std::string& getReuseIdentifier() const { return _reuseIdentifier; }

    bool isSelected() const { return _selected; }
    /// The selection hook, called by the map view with the new state.
    virtual void setSelected(bool selected, bool animated);
    bool canShowCallout() const { return _canShowCallout; }
    void setCanShowCallout(bool show) { _canShowCallout = show; }

    /// Called as the view goes into the reuse queue: no annotation, not selected.
    virtual void prepareForReuse();

protected:
    MapAnnotationView() = default;

private:
    MapAnnotation* _annotation = nullptr;
    std::string _reuseIdentifier;
    bool _selected = false;
    bool _canShowCallout = false;
};
