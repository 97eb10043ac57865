#pragma once

namespace lark::extension {

class ScrollView;

/// Hears every scroll and zoom of a scroll view.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) = 0;
    virtual void scrollViewDidZoom(ScrollView* view) = 0;
};

} // namespace lark::extension
