/*
 * Makes a pin view for an annotation and reuse identifier, passing initWithAnnotation to
 * lark::makeRef as the new view's setup.
 */
#include "map/MapPinAnnotationView.h"

#include <new>

MapPinAnnotationView* MapPinAnnotationView::create(MapAnnotation* annotation,
                                                   const std::string& reuseIdentifier) {
    return lark::makeRef(new (std::nothrow) MapPinAnnotationView(), [&](MapPinAnnotationView* view) {
        return view->initWithAnnotation(annotation, reuseIdentifier);
    });
}
