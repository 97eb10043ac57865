#pragma once

#include <GLES2/gl2.h>

#include <functional>

namespace lark {

struct ProgramAttribute;

/// The source a program state holds for one vertex attribute: either a
/// vertex-attribute pointer or a callback that sets the attribute itself.
/// A binding does nothing until it is given one of them.
class AttributeBinding {
public:
    using Callback = std::function<void(ProgramAttribute*)>;

    AttributeBinding() = default;
    ~AttributeBinding();
    AttributeBinding(const AttributeBinding&) = delete;
    AttributeBinding& operator=(const AttributeBinding&) = delete;

    /// Points the binding at an attribute record; disabled, no callback.
    void init(ProgramAttribute* attribute);

    /// Enables the binding with a glVertexAttribPointer source.
    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);
    /// Enables the binding with a callback, replacing a pointer or an earlier
    /// callback.
    void setCallback(const Callback& callback);

    /// Sets the attribute source for one draw; a disabled binding does
    /// nothing.
    void apply();

    ProgramAttribute* getAttribute() const { return _attribute; }
    void setAttribute(ProgramAttribute* attribute) { _attribute = attribute; }
    bool isEnabled() const { return _enabled; }
    bool usesCallback() const { return _useCallback; }

private:
    void dropCallback();

    ProgramAttribute* _attribute = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    Callback* _callback = nullptr;
    GLint _size = 0;
    GLenum _type = 0;
    GLboolean _normalized = GL_FALSE;
    GLsizei _stride = 0;
    const GLvoid* _pointer = nullptr;
};

} // namespace lark
