#pragma once

#include "core/Ref.h"

#include <utility>

namespace lark {

/// A hold of an engine object that a closure carries (a scheduled call, a
/// queued function, a render command's function): each copy holds the
/// object (a retain), and it lives until the last copy goes. What
/// RetainGuard is to a method's scope, this is to a callback that outlives
/// it. A null object is allowed and held by nobody.
///     scheduler->scheduleCallback([held = RefHold<OMGToast>(this)](float) { held->hideAnimation(); }, ...);
template <class T> class RefHold {
public:
    RefHold() = default;
    explicit RefHold(T* object) : _object(object) {
        if (_object) {
            _object->retain();
        }
    }
    RefHold(const RefHold& other) : RefHold(other._object) {}
    RefHold(RefHold&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    RefHold& operator=(RefHold other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~RefHold() {
        if (_object) {
            _object->release();
        }
    }

    /// A hold that takes over a reference the caller has (one it took for
    /// the closure, or a new object's own) instead of taking another.
    static RefHold adopt(T* object) {
        RefHold hold;
        hold._object = object;
        return hold;
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

} // namespace lark
