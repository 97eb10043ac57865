#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lark {

/// Screens property-list bytes before they reach the parser, which recurses
/// once per nesting level, copies an object each time it is referenced and
/// slows down with every key of a text dictionary: text (XML) lists must be
/// well nested no deeper than kMaxDepth with no more than kMaxTextObjects
/// elements; binary lists must have a sound trailer and offset table,
/// references inside the object table, no cycles, no more than kMaxDepth
/// levels and no more than kMaxObjects objects once shared objects are
/// counted at every reference.
class PropertyListGuard {
public:
    static constexpr int kMaxDepth = 512;
    static constexpr uint64_t kMaxObjects = 1u << 18;
    /// libplist's text parser compares each new key of a dictionary with the
    /// keys whose hash it shares, and keys are easily made to share one: a
    /// dictionary of half as many keys, all sharing it, takes about 0.2 s.
    static constexpr uint64_t kMaxTextObjects = 1u << 16;

    /// True when the bytes may be handed to the parser; otherwise `why` says
    /// what is wrong with them, for the caller's log line.
    static bool accepts(const char* data, size_t size, std::string& why);

private:
    static bool acceptsText(const char* data, size_t size, std::string& why);
    static bool acceptsBinary(const unsigned char* data, size_t size, std::string& why);
};

} // namespace lark
