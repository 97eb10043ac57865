#pragma once

#include <string>

namespace lark {

/// The one reader of the numbers in the engine's settings (the screen's size
/// and scale, the status bar's height): a decimal number that is the whole
/// text, digits with a fraction after a point and an exponent if wished, and
/// a minus sign before it:
///
///     20   20.5   0.25   2e1   4E2   1.5e-1   -3
///
/// and nothing else: no plus sign, no point without digits on both sides
/// (".5", "5."), no hexadecimal, no "inf" or "nan", no blanks. A number past
/// a float's range reads as infinity (one too small for it as 0), which each
/// setting's range then refuses: it is a number, only out of range.
class SettingNumber {
public:
    /// Reads `text` as such a number; false, with `value` left alone, when it
    /// is not one.
    static bool read(const std::string& text, float& value);
};

} // namespace lark
