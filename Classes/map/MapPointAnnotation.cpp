#include "map/MapPointAnnotation.h"

#include <new>

MapPointAnnotation* MapPointAnnotation::create() {
    auto* annotation = new (std::nothrow) MapPointAnnotation();
    if (annotation) {
        annotation->autorelease();
    }
    return annotation;
}
