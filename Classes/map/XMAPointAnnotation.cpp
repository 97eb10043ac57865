/*
 * Creates a camera annotation; its init step always succeeds.
 */
#include "map/XMAPointAnnotation.h"

#include <new>

XMAPointAnnotation* XMAPointAnnotation::create() {
    return lark::makeRef(new (std::nothrow) XMAPointAnnotation(), [](XMAPointAnnotation*) { return true; });
}
