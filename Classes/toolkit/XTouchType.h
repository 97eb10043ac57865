#pragma once

/// The phases of a touch that a menu item reports to its callback.
enum class XTouchType : int {
    /// A touch began on the item.
    Pressed = 0,
    /// The touch moved and is still on the same item.
    MovedInside = 1,
    /// The touch ended on the item.
    ReleasedInside = 2,
    /// The touch moved off the item, or the platform cancelled it.
    LeftOrCancelled = 3,
};
