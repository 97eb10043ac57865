/*
 * Holds one annotation by a counted reference. setAnnotation retains the new annotation before it
 * releases the old one. The destructor and prepareForReuse both clear it through setAnnotation, so
 * every retain is matched by a release.
 */
#include "map/MapAnnotationView.h"

#include "map/MapAnnotation.h"

#include <new>

MapAnnotationView* MapAnnotationView::create(MapAnnotation* annotation, const std::string& reuseIdentifier) {
    return lark::makeRef(new (std::nothrow) MapAnnotationView(), [&](MapAnnotationView* view) {
        return view->initWithAnnotation(annotation, reuseIdentifier);
    });
}

MapAnnotationView::~MapAnnotationView() {
    setAnnotation(nullptr);
}

bool MapAnnotationView::initWithAnnotation(MapAnnotation* annotation, const std::string& reuseIdentifier) {
    setAnnotation(annotation);
    _reuseIdentifier = reuseIdentifier;
    return true;
}

void MapAnnotationView::setAnnotation(MapAnnotation* annotation) {
    // Setting the same annotation again returns early, so its count is left unchanged.
    if (annotation == _annotation) {
        return;
    }
    if (annotation) {
        annotation->retain();
    }
    if (_annotation) {
        _annotation->release();
    }
    _annotation = annotation;
}

void MapAnnotationView::setSelected(bool selected, bool animated) {
    // The animated flag is not used here; subclasses that override this receive it.
    _selected = selected;
}

void MapAnnotationView::prepareForReuse() {
    setAnnotation(nullptr);
    _selected = false;
}
