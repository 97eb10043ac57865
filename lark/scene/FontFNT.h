#pragma once

namespace lark {

/// A bitmap font. (The font itself comes with the text layer; the director
/// only purges the configuration cache.)
class FontFNT {
public:
    /// Releases every cached bitmap-font configuration; nothing when none is cached.
    static void purgeConfigurationCache();
};

} // namespace lark
