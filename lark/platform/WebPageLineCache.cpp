/*
 * Keeps line bitmaps in a map keyed by piece and line. find and keep stamp each entry with a
 * rising use count. keep adds the new bitmap's bytes to a running total, then evicts the entry
 * with the smallest stamp until the total fits the limit.
 */
#include "platform/WebPageLineCache.h"

#include <utility>

namespace lark {

const WebPageLineCache::Bitmap* WebPageLineCache::find(size_t piece, size_t line) {
    auto found = _entries.find(keyOf(piece, line));
    if (found == _entries.end()) {
        return nullptr;
    }
    // A find counts as a use, so a line shown on every paint is not evicted.
    found->second.lastUse = ++_uses;
    return &found->second.bitmap;
}

const WebPageLineCache::Bitmap* WebPageLineCache::keep(size_t piece, size_t line, Bitmap bitmap) {
    const uint64_t key = keyOf(piece, line);
    auto old = _entries.find(key);
    // A replaced entry gives its bytes back first, so the total stays the sum of what is kept.
    if (old != _entries.end()) {
        _bytes -= size_t(old->second.bitmap.rgba.getSize());
        _entries.erase(old);
    }
    _bytes += size_t(bitmap.rgba.getSize());
    ++_linesDrawn;
    Entry& kept = _entries[key];
    kept.bitmap = std::move(bitmap);
    kept.lastUse = ++_uses;
    // A few lines at a time: the one used longest ago is looked for afresh.
    while (_bytes > _byteLimit && _entries.size() > 1) {
        auto oldest = _entries.end();
        for (auto entry = _entries.begin(); entry != _entries.end(); ++entry) {
            if (entry->first != key &&
                (oldest == _entries.end() || entry->second.lastUse < oldest->second.lastUse)) {
                oldest = entry;
            }
        }
        _bytes -= size_t(oldest->second.bitmap.rgba.getSize());
        _entries.erase(oldest);
    }
    return &kept.bitmap;
}

void WebPageLineCache::clear() {
    _entries.clear();
    // The use count and lines drawn are not reset.
    _bytes = 0;
}

void WebPageLineCache::setByteLimit(size_t bytes) {
    _byteLimit = bytes;
}

} // namespace lark
