#pragma once

#include "core/Value.h"

#include <cstddef>
#include <string>

namespace lark {

/// Property lists (XML or binary) read into values and written from them.
///
/// Reading: a text becomes a string, a boolean a bool, an integer an int (its
/// low 32 bits), a real a double, a dictionary a map and an array a vector,
/// both converted all the way down; dates, data and identifiers are left out.
/// Writing: float and double become reals, bool a boolean, int an integer,
/// string a text, vector an array and map a dictionary; none, byte and
/// int-keyed maps are left out.
class PropertyList {
public:
    /// Fills `out` with the top-level dictionary; false (and `out` empty) when
    /// the bytes are no property list or hold something else at the top, with
    /// a line that names `source` (the file, or what the bytes are) and says why.
    static bool readMap(const char* data, size_t size, ValueMap& out,
                        const std::string& source = "a property list in memory");
    /// The same for a top-level array.
    static bool readVector(const char* data, size_t size, ValueVector& out,
                           const std::string& source = "a property list in memory");
    /// Writes the map as an XML property list: to a temporary file beside
    /// `path`, then renamed over it (writeFileAtomically: a link is followed,
    /// and what is not a file is never replaced). False when any step fails.
    static bool writeMap(const ValueMap& map, const std::string& path);
};

} // namespace lark
