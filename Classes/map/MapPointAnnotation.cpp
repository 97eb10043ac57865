/*
 * Makes a point annotation through lark::makeRef, with a setup that always succeeds.
 */
#include "map/MapPointAnnotation.h"

#include <new>

MapPointAnnotation* MapPointAnnotation::create() {
    return lark::makeRef(new (std::nothrow) MapPointAnnotation(), [](MapPointAnnotation*) { return true; });
}
