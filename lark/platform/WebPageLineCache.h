#pragma once

#include "core/Data.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace lark {

/// The text lines of one laid-out page as the page painter draws them, kept
/// so that a line that shows again (the page scrolled a little, a band
/// painted next to the last) is not shaped and rasterised again. The lines
/// used longest ago go first once the bitmaps kept pass a limit in bytes.
class WebPageLineCache {
public:
    /// One line drawn alone as the page shows it: RGBA, top row first.
    struct Bitmap {
        int width = 0;
        int height = 0;
        Data rgba;
    };

    /// The bitmap of a piece's line, or null when it is not kept. A bitmap
    /// answered here or by keep stays valid until the next keep or clear.
    const Bitmap* find(size_t piece, size_t line);
    /// Keeps a line's bitmap and answers it; past the limit, the lines used
    /// longest ago are let go of (never the one just kept).
    const Bitmap* keep(size_t piece, size_t line, Bitmap bitmap);
    /// Lets go of every line (the page or its layout changed).
    void clear();
    void setByteLimit(size_t bytes);
    size_t getBytes() const { return _bytes; }
    /// Lines drawn and kept since the cache was made.
    uint64_t getLinesDrawn() const { return _linesDrawn; }

private:
    struct Entry {
        Bitmap bitmap;
        uint64_t lastUse = 0;
    };
    static uint64_t keyOf(size_t piece, size_t line) { return (uint64_t(piece) << 32) | uint64_t(line); }

    std::map<uint64_t, Entry> _entries;
    size_t _bytes = 0;
    size_t _byteLimit = 0;
    uint64_t _uses = 0;
    uint64_t _linesDrawn = 0;
};

} // namespace lark
