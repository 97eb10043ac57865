#include "scene/IMEDispatcher.h"

#include "core/Ref.h"
#include "core/RetainGuard.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace lark {

IMEDispatcher* IMEDispatcher::getInstance() {
    static IMEDispatcher* const dispatcher = new IMEDispatcher();
    return dispatcher;
}

IMEDispatcher::Registration IMEDispatcher::registrationOf(const IMEDelegate* delegate) const {
    auto found = std::find_if(_delegates.begin(), _delegates.end(),
                              [delegate](const Registration& r) { return r.delegate == delegate; });
    return found == _delegates.end() ? Registration{} : *found;
}

bool IMEDispatcher::isRegistered(const Registration& registration) const {
    return registration.delegate &&
           std::find(_delegates.begin(), _delegates.end(), registration) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    if (!delegate || registrationOf(delegate).delegate) {
        return;
    }
    _delegates.push_front(Registration{delegate, ++_lastSerial});
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!delegate) {
        return;
    }
    auto found = std::find_if(_delegates.begin(), _delegates.end(),
                              [delegate](const Registration& r) { return r.delegate == delegate; });
    if (found == _delegates.end()) {
        return;
    }
    if (_attached == *found) {
        _attached = Registration{};
    }
    _delegates.erase(found);
}

namespace {

// A delegate that is an engine object too (a text field) is held through
// each call made on it: its override may take it away, and it still has to
// finish. One that is no engine object is looked up again after the call,
// and so is one whose own destructor makes the call (its count is 0: a
// hold would destroy it a second time).
Ref* holdable(IMEDelegate* delegate) {
    Ref* object = dynamic_cast<Ref*>(delegate);
    return object && object->getReferenceCount() > 0 ? object : nullptr;
}

} // namespace

// Each answer a delegate gives may change the dispatcher: the delegate asked
// may go (a text field that its own delegate lets go of), another may be made
// where it was, or another may be attached meanwhile. A step goes on only
// while the registrations it works with stand and the attachment is still the
// one it saw: a delegate is known by its registration, not by its address.

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate) {
    const Registration asked = delegate ? registrationOf(delegate) : Registration{};
    if (!asked.delegate) {
        return false;
    }
    const RetainGuard holdAsked(holdable(delegate));
    if (const Registration previous = _attached; previous.delegate) {
        const RetainGuard holdPrevious(holdable(previous.delegate));
        if (!previous.delegate->canDetachWithIME() || !(_attached == previous) || !isRegistered(asked)) {
            return false;
        }
        if (!delegate->canAttachWithIME() || !(_attached == previous) || !isRegistered(asked)) {
            return false;
        }
        _attached = Registration{};
        previous.delegate->didDetachWithIME();
        if (_attached.delegate || !isRegistered(asked)) {
            return false;
        }
    } else if (!delegate->canAttachWithIME() || _attached.delegate || !isRegistered(asked)) {
        return false;
    }
    _attached = asked;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegate(IMEDelegate* delegate) {
    if (!delegate || delegate != _attached.delegate) {
        return false;
    }
    const Registration asked = _attached;
    const RetainGuard hold(holdable(delegate));
    if (!delegate->canDetachWithIME() || !(_attached == asked)) {
        return false;
    }
    _attached = Registration{};
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length) {
    if (!text || length == 0 || !_attached.delegate) {
        return;
    }
    IMEDelegate* delegate = _attached.delegate;
    const RetainGuard hold(holdable(delegate));
    delegate->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (IMEDelegate* delegate = _attached.delegate) {
        const RetainGuard hold(holdable(delegate));
        delegate->deleteBackward();
    }
}

template <typename Handler> void IMEDispatcher::notifyAll(KeyboardState to, Handler handler) {
    // A snapshot: a handler may register or unregister delegates. One that
    // is gone by the time its turn comes is skipped, also when another has
    // been made at its address since. A delegate whose handler moves the
    // keyboard again (it closes the keyboard as it is told that it shows)
    // ends this notice: every delegate hears the new ones instead. A
    // delegate is not told a notice that leaves the keyboard where it last
    // heard it was (a "will show" twice, with the hide between ended before
    // it heard of it, is told once). One that throws does not keep the
    // notice from those after it: the first exception goes on once they
    // have all heard it.
    const ChangeCount::Mark notice = _notices.note();
    const std::vector<Registration> snapshot(_delegates.begin(), _delegates.end());
    std::exception_ptr thrown;
    for (const Registration& registration : snapshot) {
        if (_notices.changedSince(notice)) {
            break;
        }
        auto live = std::find(_delegates.begin(), _delegates.end(), registration);
        if (live == _delegates.end() || live->keyboard == to) {
            continue;
        }
        live->keyboard = to;
        try {
            const RetainGuard hold(holdable(registration.delegate));
            handler(registration.delegate);
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info) {
    notifyAll(KeyboardState::Showing, [&info](IMEDelegate* delegate) { delegate->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info) {
    notifyAll(KeyboardState::Shown, [&info](IMEDelegate* delegate) { delegate->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info) {
    notifyAll(KeyboardState::Hiding, [&info](IMEDelegate* delegate) { delegate->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info) {
    notifyAll(KeyboardState::Hidden, [&info](IMEDelegate* delegate) { delegate->keyboardDidHide(info); });
}

} // namespace lark
