#pragma once

#include <cstdint>

namespace lark {

/// A frame-wide count of the changes the scene reports: the setters that
/// change what a node shows (its transform, colour, visibility, children or
/// order; a sprite's texture or rect) raise it, except for a hidden node.
/// The director draws a frame in which the count moved without summing the
/// frame up first; a frame in which it did not is compared with the one on
/// screen, which also catches what no setter reported. Main thread only.
class SceneChanges {
public:
    /// Counts one change.
    static void note() { ++s_count; }
    /// The changes counted since the process started.
    static uint64_t count() { return s_count; }

private:
    static inline uint64_t s_count = 0;
};

} // namespace lark
