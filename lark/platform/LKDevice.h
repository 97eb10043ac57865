#pragma once

#include "core/ChangeCount.h"

#include <cstdint>
#include <functional>
#include <map>

namespace lark {

/// The device the program runs on: its interface idiom and its physical
/// orientation, with the notification of orientation changes. On the
/// desktop the orientation changes only when it is set (the keys F1 to F6).
class LKDevice {
public:
    /// 0 phone, 1 pad.
    enum Idiom { IdiomPhone = 0, IdiomPad = 1 };
    /// 0 unknown, 1 portrait, 2 upside down, 3 landscape left, 4 landscape
    /// right, 5 face up, 6 face down.
    enum Orientation {
        OrientationUnknown = 0,
        OrientationPortrait = 1,
        OrientationPortraitUpsideDown = 2,
        OrientationLandscapeLeft = 3,
        OrientationLandscapeRight = 4,
        OrientationFaceUp = 5,
        OrientationFaceDown = 6,
    };
    using OrientationObserver = std::function<void(int orientation)>;

    static LKDevice* currentDevice();

    int getUserInterfaceIdiom() const { return _idiom; }
    void setUserInterfaceIdiom(int idiom) { _idiom = idiom; }

    int getOrientation() const { return _orientation; }
    /// A new orientation (0 to 6) is stored and every observer is told, in the
    /// order they registered; the same orientation again, or a value outside
    /// 0 to 6, changes nothing and tells no one. An observer that turns the
    /// device again ends the telling of this turn: every observer is told of
    /// the new one instead; an observer is told only of a turn away from the
    /// orientation it last heard (a turn away and back told to it only in
    /// part is none). An observer that throws does not keep the turn from
    /// the others: its exception comes out once they have heard it (the first
    /// one, when several throw).
    void setOrientation(int orientation);

    /// Registers an observer of orientation changes, as one that has heard
    /// the current orientation; the answer is the token that removes it.
    int addOrientationObserver(OrientationObserver observer);
    void removeOrientationObserver(int token);

private:
    LKDevice() = default;

    int _idiom = IdiomPhone;
    int _orientation = OrientationPortrait;
    /// Counts the turns: one begun while another is told ends that one.
    ChangeCount _turns;
    int _nextToken = 1;
    struct Observer {
        OrientationObserver observer;
        /// The orientation it heard last (at its registration, the device's).
        int heard;
    };
    std::map<int, Observer> _observers;
};

} // namespace lark
