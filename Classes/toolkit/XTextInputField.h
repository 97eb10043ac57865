#pragma once

#include "scene/TextFieldTTF.h"

#include <string>

/// The text field inside an edit box: a plain engine text field, left
/// aligned. The box owns the text and attaches the field to the keyboard.
class XTextInputField : public lark::TextFieldTTF {
public:
    /// Null when the field cannot be made.
    static XTextInputField* create(const std::string& placeholder, const std::string& fontName,
                                   float fontSize);
};
