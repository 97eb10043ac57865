#pragma once

#include "core/ChangeCount.h"
#include "scene/IMEDelegate.h"

#include <cstddef>
#include <cstdint>
#include <list>

namespace lark {

/// The process-wide text-input dispatcher: keeps the registered delegates
/// (newest registration first) and the one attached delegate, and passes the
/// platform's keyboard input on to them. Main thread only.
class IMEDispatcher {
public:
    /// The dispatcher, made on first use; it lives until the process ends, so
    /// delegates that outlive static destruction still find it.
    static IMEDispatcher* getInstance();

    /// Registers a delegate at the front of the list; null or an already
    /// registered delegate does nothing.
    void addDelegate(IMEDelegate* delegate);
    /// Unregisters a delegate; when it is the attached one the attachment is
    /// cleared without any notification.
    void removeDelegate(IMEDelegate* delegate);

    /// Makes a registered delegate the attached one. A delegate already
    /// attached (the same one included) must agree to detach and the new
    /// one to attach; otherwise nothing changes and the answer is false.
    bool attachDelegate(IMEDelegate* delegate);
    /// Detaches the attached delegate when it agrees.
    bool detachDelegate(IMEDelegate* delegate);

    /// Typed text for the attached delegate; a null text or a length of 0 does nothing.
    void dispatchInsertText(const char* text, size_t length);
    /// A backspace for the attached delegate.
    void dispatchDeleteBackward();

    /// Keyboard notifications, to every registered delegate, newest first. A
    /// notice sent while another is told ends that one: the delegates not yet
    /// told of it hear the new one only. A delegate is not told a notice that
    /// leaves the keyboard where it last heard it was (a "will show" twice,
    /// with the hide between ended before it heard of it). A delegate
    /// that throws does not keep the notice from the others; the exception
    /// comes out once they have heard it (the first one, when several throw).
    void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

private:
    /// Where a delegate last heard the keyboard was.
    enum class KeyboardState { Unheard, Hidden, Showing, Shown, Hiding };

    /// A delegate and the serial of its registration: a delegate made at
    /// the address of one that went is another registration.
    struct Registration {
        IMEDelegate* delegate = nullptr;
        uint64_t serial = 0;
        KeyboardState keyboard = KeyboardState::Unheard;
        bool operator==(const Registration& other) const {
            return delegate == other.delegate && serial == other.serial;
        }
    };

    IMEDispatcher() = default;

    /// The delegate's registration; an empty one when it has none.
    Registration registrationOf(const IMEDelegate* delegate) const;
    bool isRegistered(const Registration& registration) const;
    /// Tells the delegates a notice that leaves the keyboard at `to`.
    template <typename Handler> void notifyAll(KeyboardState to, Handler handler);

    std::list<Registration> _delegates;
    Registration _attached;
    uint64_t _lastSerial = 0;
    /// Counts the keyboard notices sent.
    ChangeCount _notices;
};

} // namespace lark
