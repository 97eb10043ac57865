#pragma once

#include "scene/TextFieldTTF.h"

#include <string>

/// The text field inside an edit box: a plain engine text field, left
/// aligned. The box owns the text and attaches the field to the keyboard.
///
/// A one-line box shows the end of its text, where the caret is, and clips
/// the rest: the field lays out and draws only that end, so that a key
/// typed into a text of any length costs what it costs in one that just
/// fills the box, and the text's picture never outgrows a texture.
class XTextInputField : public lark::TextFieldTTF {
public:
    /// Null when the field cannot be made.
    static XTextInputField* create(const std::string& placeholder, const std::string& fontName,
                                   float fontSize);

    /// The width, in points, that the end of a longer text shown must reach
    /// across; 0 or less shows the whole text. The placeholder is always
    /// shown whole.
    void setShownWidth(float width);
    float getShownWidth() const { return _shownWidth; }

    /// The text is the field's (getString answers it whole); the label
    /// shows its shortest end that reaches across the shown width, starting
    /// at a character, or all of it when it is narrower.
    void setString(const std::string& text) override;

private:
    /// The shortest end of `shown` as wide as the shown width, or `shown`.
    std::string shownEnd(const std::string& shown);

    float _shownWidth = 0;
};
