#pragma once

#include "core/Mat4.h"

#include <cstddef>
#include <cstdint>

namespace lark {

class Renderer;
class TextFieldTTF;

/// Watches a text field: answering true refuses a step, or, for the visit,
/// says the delegate has drawn the field itself. Every answer is false by
/// default.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    /// Before the field attaches to the keyboard.
    virtual bool onTextFieldAttach(TextFieldTTF* sender) { return false; }
    /// Before the field detaches from the keyboard.
    virtual bool onTextFieldDetach(TextFieldTTF* sender) { return false; }
    /// Before text is inserted; with "\n" (length 1) when a line feed ends the input.
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) {
        return false;
    }
    /// Before the last character is deleted; deletedText points at its first
    /// byte inside the field's text.
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deletedText, size_t length) {
        return false;
    }
    /// At every visit; true skips the field's own visit.
    virtual bool onTextFieldVisit(TextFieldTTF* sender, Renderer* renderer, const Mat4& parentTransform,
                                  uint32_t parentFlags) {
        return false;
    }
};

} // namespace lark
