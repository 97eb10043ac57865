#include "map/MapPinAnnotationView.h"

#include <new>

MapPinAnnotationView* MapPinAnnotationView::create(MapAnnotation* annotation,
                                                   const std::string& reuseIdentifier) {
    auto* view = new (std::nothrow) MapPinAnnotationView();
    if (view && view->initWithAnnotation(annotation, reuseIdentifier)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}
