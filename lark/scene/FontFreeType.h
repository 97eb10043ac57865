#pragma once

namespace lark {

/// A TrueType font through FreeType. (The font itself comes with the text
/// layer; the director only shuts the library down.)
class FontFreeType {
public:
    /// Releases the FreeType library when it was initialised.
    static void shutdownFreeType();
};

} // namespace lark
