#include "scene/IMEDispatcher.h"

#include <algorithm>
#include <vector>

namespace lark {

IMEDispatcher* IMEDispatcher::getInstance() {
    static IMEDispatcher* const dispatcher = new IMEDispatcher();
    return dispatcher;
}

bool IMEDispatcher::isRegistered(const IMEDelegate* delegate) const {
    return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    if (!delegate || isRegistered(delegate)) {
        return;
    }
    _delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!delegate) {
        return;
    }
    auto found = std::find(_delegates.begin(), _delegates.end(), delegate);
    if (found == _delegates.end()) {
        return;
    }
    if (_attached == delegate) {
        _attached = nullptr;
    }
    _delegates.erase(found);
}

// Each answer a delegate gives may change the dispatcher: the delegate asked
// may go (a text field that its own delegate lets go of), or another may be
// attached meanwhile. A step goes on only while the delegates it works with
// are still registered and the attachment is still the one it saw.

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate) {
    if (!delegate || !isRegistered(delegate)) {
        return false;
    }
    if (IMEDelegate* previous = _attached) {
        if (!previous->canDetachWithIME() || _attached != previous || !isRegistered(delegate)) {
            return false;
        }
        if (!delegate->canAttachWithIME() || _attached != previous || !isRegistered(delegate)) {
            return false;
        }
        _attached = nullptr;
        previous->didDetachWithIME();
        if (_attached || !isRegistered(delegate)) {
            return false;
        }
    } else if (!delegate->canAttachWithIME() || _attached || !isRegistered(delegate)) {
        return false;
    }
    _attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegate(IMEDelegate* delegate) {
    if (!delegate || delegate != _attached) {
        return false;
    }
    if (!delegate->canDetachWithIME() || _attached != delegate) {
        return false;
    }
    _attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length) {
    if (!text || length == 0 || !_attached) {
        return;
    }
    _attached->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (_attached) {
        _attached->deleteBackward();
    }
}

template <typename Handler> void IMEDispatcher::notifyAll(Handler handler) {
    // A snapshot: a handler may register or unregister delegates. One that
    // is gone by the time its turn comes is skipped.
    const std::vector<IMEDelegate*> snapshot(_delegates.begin(), _delegates.end());
    for (IMEDelegate* delegate : snapshot) {
        if (isRegistered(delegate)) {
            handler(delegate);
        }
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardDidHide(info); });
}

} // namespace lark
