#pragma once

/// One reference on an engine object, from construction to the end of the
/// scope. A method that calls out to a callback or a delegate holds itself
/// and whatever it uses after the call with it: the callback may remove the
/// object from its parent, drop its last other reference or close the screen
/// around it, and the method still finds it alive when the call returns (it
/// then looks at the object's state again before going on). Null holds
/// nothing.
template <typename T> class XHold {
public:
    explicit XHold(T* object) : _object(object) {
        if (_object) {
            _object->retain();
        }
    }
    ~XHold() {
        if (_object) {
            _object->release();
        }
    }
    XHold(const XHold&) = delete;
    XHold& operator=(const XHold&) = delete;

    T* get() const { return _object; }

private:
    T* _object;
};
