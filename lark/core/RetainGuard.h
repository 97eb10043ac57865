#pragma once

#include "core/Ref.h"

namespace lark {

/// Holds an object (a retain) until the end of the scope. A method that
/// calls out to a callback or a delegate holds itself, and whatever it uses
/// after the call, with one: the callback may remove the object or let go
/// of its last reference, and the method still has to finish. A null object
/// is allowed and held by nobody.
///     RetainGuard hold(this);
///     const Callback callback = _callback; // a copy: the call may replace it
///     callback(this);
///     if (_parent != parent) { return; }  // looked at again before going on
class RetainGuard {
public:
    explicit RetainGuard(Ref* ref) : _ref(ref) {
        if (_ref) {
            _ref->retain();
        }
    }
    ~RetainGuard() {
        if (_ref) {
            _ref->release();
        }
    }
    RetainGuard(const RetainGuard&) = delete;
    RetainGuard& operator=(const RetainGuard&) = delete;

private:
    Ref* _ref;
};

} // namespace lark
