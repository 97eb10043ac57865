#pragma once

#include "core/Rect.h"

#include <cstddef>
#include <string>

namespace lark {

/// What a keyboard show or hide notification tells the engine: where the
/// keyboard starts and ends its move, in design points with the origin at the
/// bottom left of the design area, and how long the move takes.
struct KeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

/// An object that takes keyboard input. Every delegate registers itself with
/// the text-input dispatcher when it is made and unregisters when it goes; at
/// most one registered delegate is attached at a time, and only the attached
/// one receives typed text and backspaces. Keyboard notifications reach every
/// registered delegate.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    /// Asks the dispatcher to attach this delegate.
    virtual bool attachWithIME();
    /// Asks the dispatcher to detach this delegate.
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}

    /// Committed UTF-8 text, `length` bytes.
    virtual void insertText(const char* text, size_t length) {}
    virtual void deleteBackward() {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(KeyboardNotificationInfo& info) {}

protected:
    IMEDelegate();
};

} // namespace lark
