#pragma once

#include "core/ChangeCount.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace lark {

class Touch;

/// One press of a control that follows a single touch (a widget, a menu):
/// the touch it claimed, held until the press ends, and a token for each
/// press.
///
/// The control's touch handlers call out (callbacks, a parent's hooks), and
/// any call may end the press (a cancel, the control leaving the stage) or
/// replace it (a touch of its own begins another). A handler keeps the token
/// of its press and asks after each call whether that press goes on:
///
///     const TouchPress::Token press = _press.begin(touch);
///     callback(this);
///     if (!_press.goesOn(press)) { return; } // ended or replaced meanwhile
///
/// Each handler runs inside a Handling scope. A call that stops the
/// control's touches while one runs asks the press to stop, and the handler
/// ends it as a cancel when it looks again; a handler left by an exception
/// ends the press of its touch without a word, since that touch may never
/// come back to it (a began that was not answered, a touch that has ended).
class TouchPress {
public:
    using Token = ChangeCount::Mark;

    TouchPress() = default;
    /// Lets go of the touch.
    ~TouchPress();
    TouchPress(const TouchPress&) = delete;
    TouchPress& operator=(const TouchPress&) = delete;

    /// Begins the press of `touch`, held until the press ends; a press in
    /// progress ends first. Answers the new press's token.
    Token begin(Touch* touch);
    /// Ends the press in progress, if any: its touch let go of, its token
    /// good no more.
    void end();

    bool isOn() const { return _touch != nullptr; }
    Touch* getTouch() const { return _touch; }
    /// Whether the press in progress follows `touch`.
    bool isPressOf(const Touch* touch) const { return _touch && _touch == touch; }
    /// The token of the press in progress.
    Token token() const { return _presses.mark(); }
    /// Whether the press that `token` was taken from is still in progress:
    /// neither ended nor replaced by another since.
    bool goesOn(Token token) const { return _touch && !_presses.changedSince(token); }

    /// Asks the press in progress to end as a cancel. Answers true when the
    /// owner ends it now: no handler of the owner is running. Otherwise the
    /// press is marked stopped, for the running handler to end when it
    /// looks at the press again.
    bool stop();
    bool isStopped() const { return _stopped; }

    /// A touch handler of the press's owner, for its scope: handlers nest
    /// (a call out may send a touch of its own). When the scope is left by
    /// an exception, the owner's `endQuietly` runs if the press in progress
    /// is the handler's touch's; it forgets the press and its look, calling
    /// out to nobody, or (a widget, whose look is its subclass's hook)
    /// catching, logging and dropping what the look throws.
    template <class EndQuietly> class Handling {
    public:
        Handling(TouchPress& press, const Touch* touch, EndQuietly endQuietly)
            : _press(press), _touch(touch), _endQuietly(std::move(endQuietly)),
              _exceptions(std::uncaught_exceptions()) {
            ++_press._handlers;
        }
        ~Handling() {
            --_press._handlers;
            if (std::uncaught_exceptions() > _exceptions && _press.isPressOf(_touch)) {
                _endQuietly();
            }
        }
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        TouchPress& _press;
        const Touch* _touch;
        EndQuietly _endQuietly;
        int _exceptions;
    };

private:
    Touch* _touch = nullptr; // retained while the press lasts
    ChangeCount _presses;    // moves on at every begin and end
    int _handlers = 0;       // handlers of the owner running now
    bool _stopped = false;
};

} // namespace lark
