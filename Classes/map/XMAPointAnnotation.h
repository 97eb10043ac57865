#pragma once

#include "map/MapPointAnnotation.h"

/// A camera's point annotation: the map's point annotation with its marker's
/// number (1 for the first of the map's markers) as its tag.
class XMAPointAnnotation : public MapPointAnnotation {
public:
    static XMAPointAnnotation* create();
    ~XMAPointAnnotation() override = default;

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

protected:
    XMAPointAnnotation() = default;

private:
    int _tag = 0;
};
