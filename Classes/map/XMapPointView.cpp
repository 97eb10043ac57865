/*
 * Makes camera pins and, on selection, broadcasts the pin's marker number as a custom event for
 * listeners such as the map layer.
 */
#include "map/XMapPointView.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/RetainGuard.h"

#include <new>

XMapPointView* XMapPointView::create(MapAnnotation* annotation, const std::string& reuseIdentifier) {
    return lark::makeRef(new (std::nothrow) XMapPointView(), [&](XMapPointView* view) {
        return view->initWithAnnotation(annotation, reuseIdentifier);
    });
}

void XMapPointView::setSelected(bool selected, bool animated) {
    // Returning here keeps a repeated selection from posting the event twice.
    if (selected == isSelected()) {
        return;
    }
    MapPinAnnotationView::setSelected(selected, animated);
    if (!selected) {
        return;
    }
    // The listeners read the id during the dispatch; the pin stays alive until it ends.
    const lark::RetainGuard hold(this);
    lark::EventCustom event(kSelectEvent);
    // The pointer is to the member, valid only while the dispatch runs.
    event.setUserData(&_index);
    lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}
