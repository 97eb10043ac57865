#pragma once

#include "scene/TextFieldTTF.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The text field inside an edit box: a plain engine text field, left
/// aligned. The box owns the text and attaches the field to the keyboard.
///
/// A one-line box shows the end of its text, where the caret is, and clips
/// the rest: the field lays out and draws only that end, so that a key
/// typed into a text of any length costs what it costs in one that just
/// fills the box, and the text's picture never outgrows a texture. So does
/// finding that end, whatever the characters: characters without width
/// (U+200B, combining marks, control characters) would never reach across
/// the box, and the end shown holds at most one character for each pixel
/// across the shown width (kFirstGuess at least); a text of narrower
/// characters shows its end of that many, from the area's left edge.
class XTextInputField : public lark::TextFieldTTF {
public:
    /// The characters of the first end measured; each next one has twice as
    /// many, up to the most the shown width holds.
    static constexpr size_t kFirstGuess = 16;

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
    /// at a character, or all of it when it is narrower, at most the
    /// characters the width holds (one a pixel).
    void setString(const std::string& text) override;

    /// The characters measured to find the ends shown since the field was
    /// made, counted as they are handed to the measurer: a key's work.
    uint64_t getCharactersMeasured() const { return _charactersMeasured; }

private:
    /// The shortest end of `shown` as wide as the shown width, or `shown`,
    /// of at most one character a pixel across that width.
    std::string shownEnd(const std::string& shown);

    float _shownWidth = 0;
    uint64_t _charactersMeasured = 0;
};
