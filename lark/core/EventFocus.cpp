/*
 * Builds focus-change events that record the widget losing focus and the one gaining it.
 */
#include "core/EventFocus.h"

namespace lark {

EventFocus::EventFocus(ui::Widget* widgetLosingFocus, ui::Widget* widgetGettingFocus)
    : Event(Type::Focus), _widgetGainingFocus(widgetGettingFocus), _widgetLosingFocus(widgetLosingFocus) {}

EventFocus::~EventFocus() = default;

} // namespace lark
