/*
 * Holds one vertex attribute's source and sets it at draw time. The source is either
 * glVertexAttribPointer parameters or a heap-held callback. init, setPointer and setCallback each
 * drop an earlier callback, so at most one callback copy is ever owned.
 */
#include "rendering/AttributeBinding.h"

#include "rendering/GLProgram.h"

#include <new>

namespace lark {

// Frees the owned callback copy, if any.
AttributeBinding::~AttributeBinding() {
    dropCallback();
}

void AttributeBinding::init(ProgramAttribute* attribute) {
    dropCallback();
    _attribute = attribute;
    _enabled = false;
}

// Deleting null does nothing, so this may run when no callback is held.
void AttributeBinding::dropCallback() {
    delete _callback;
    _callback = nullptr;
    _useCallback = false;
}

void AttributeBinding::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const GLvoid* pointer) {
    dropCallback();
    _size = size;
    _type = type;
    _normalized = normalized;
    _stride = stride;
    _pointer = pointer;
    _enabled = true;
}

void AttributeBinding::setCallback(const Callback& callback) {
    // The copy is made before the old callback is dropped, so a failed allocation leaves the
    // earlier binding as it was.
    Callback* copy = new (std::nothrow) Callback(callback);
    if (!copy) {
        return;
    }
    dropCallback();
    _callback = copy;
    _useCallback = true;
    _enabled = true;
}

void AttributeBinding::apply() {
    if (!_enabled || !_attribute) {
        return;
    }
    // The callback sets the attribute itself, so glVertexAttribPointer is skipped.
    if (_useCallback) {
        (*_callback)(_attribute);
        return;
    }
    glVertexAttribPointer(static_cast<GLuint>(_attribute->location), _size, _type, _normalized, _stride,
                          _pointer);
}

} // namespace lark
