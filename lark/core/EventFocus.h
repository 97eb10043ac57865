#pragma once

#include "core/Event.h"

namespace lark {

namespace ui {
class Widget;
}

/// A change of the focused widget. Neither widget is retained.
class EventFocus : public Event {
public:
    EventFocus(ui::Widget* widgetLosingFocus, ui::Widget* widgetGettingFocus);
    ~EventFocus() override;

    ui::Widget* getWidgetGainingFocus() const { return _widgetGainingFocus; }
    ui::Widget* getWidgetLosingFocus() const { return _widgetLosingFocus; }

private:
    ui::Widget* _widgetGainingFocus;
    ui::Widget* _widgetLosingFocus;
};

} // namespace lark
