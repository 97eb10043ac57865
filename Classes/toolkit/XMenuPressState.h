#pragma once

/// What an item asks of the menu it sits in before it reports a release or a
/// cancel: whether the press was cancelled meanwhile (the scroll view cancels
/// a press that turned into a drag). The menu answers and forgets the mark.
/// Items know their menu only through this, so the menu and its items do not
/// depend on each other.
class XMenuPressState {
public:
    /// Answers the cancelled mark and clears it.
    virtual bool takeCancelled() = 0;

protected:
    ~XMenuPressState() = default;
};
