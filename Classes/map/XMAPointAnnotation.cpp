#include "map/XMAPointAnnotation.h"

#include <new>

XMAPointAnnotation* XMAPointAnnotation::create() {
    auto* annotation = new (std::nothrow) XMAPointAnnotation();
    if (annotation) {
        annotation->autorelease();
    }
    return annotation;
}
