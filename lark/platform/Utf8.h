#pragma once

#include <string>

namespace lark {

/// Decodes UTF-8 into code points. Refuses (false, out cleared) anything that
/// is not well-formed UTF-8: stray or missing continuation bytes, overlong
/// forms, surrogates and values above U+10FFFF.
bool decodeUtf8(const char* text, std::u32string& out);

} // namespace lark
