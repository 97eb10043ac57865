/*
 * Checks the bytes of a property list before libplist parses them, answering false with a reason
 * in why for input the reader must not be given. accepts refuses empty or oversized input, then
 * sends binary lists to acceptsBinary and all else to acceptsText. acceptsText scans the text
 * once, skipping comments, character data, processing instructions and declarations, and keeps a
 * stack of open element names to match closing tags and bound element count and nesting.
 * acceptsBinary checks the trailer and offset table, then walks the object graph depth first
 * without recursion, remembering each finished object's height and expanded size so a shared
 * object is measured once.
 */
#include "platform/PropertyListGuard.h"

#include "core/Log.h"
#include "platform/libraries/PlistLibrary.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace lark {

namespace {

// A binary list has a fixed header before its objects and a fixed trailer after its offset table;
// these sizes bound where objects and the table may lie.
constexpr size_t kBinaryHeaderSize = 8;
constexpr size_t kBinaryTrailerSize = 32;

// at <= size is tested first so size - at cannot wrap for a position past the end.
bool startsWith(const char* data, size_t size, size_t at, const char* prefix) {
    size_t length = strlen(prefix);
    return at <= size && size - at >= length && memcmp(data + at, prefix, length) == 0;
}

// The position of the first occurrence of `needle` at or after `from`, or size.
size_t findText(const char* data, size_t size, size_t from, const char* needle) {
    size_t length = strlen(needle);
    // i + length <= size keeps each memcmp inside the bytes; a needle longer than what is left
    // ends the loop at once, and callers read a result equal to size as not found.
    for (size_t i = from; i + length <= size; ++i) {
        if (memcmp(data + i, needle, length) == 0) {
            return i;
        }
    }
    return size;
}

// Characters that end a tag's name, so <dict> and <dict attr="v"> both give the name dict.
bool isNameEnd(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A big-endian unsigned number of `width` bytes (1 to 8).
uint64_t readBigEndian(const unsigned char* bytes, unsigned width) {
    // Example: bytes 01 02 with width 2 give 0x0102, which is 258.
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Keeps the reason and answers false, for the refusals below.
bool refuse(std::string& why, const char* reason) {
    why = reason;
    return false;
}

// The high four bits of a binary marker give the object's kind; these three kinds are walked as
// holding references to other objects, and acceptsBinary reads 0xD as holding keys then values.
bool isContainerMarker(unsigned char marker) {
    unsigned kind = marker >> 4;
    return kind == 0xA || kind == 0xC || kind == 0xD;
}

} // namespace

bool PropertyListGuard::accepts(const char* data, size_t size, std::string& why) {
    // Empty input, then size, then the library are checked in that order, so the 32-bit casts here
    // and in PropertyList's parse hold.
    if (data == nullptr || size == 0) {
        return refuse(why, "no bytes (the file is missing, unreadable or empty)");
    }
    if (size > UINT32_MAX) {
        return refuse(why, "more than 4 GiB");
    }
    if (!PlistLibrary::shared().open()) {
        return refuse(why, "the property-list library is missing");
    }
    // The library's own test picks the binary path; anything it does not take for binary is
    // checked as text.
    if (plist_is_binary(data, static_cast<uint32_t>(size))) {
        return acceptsBinary(reinterpret_cast<const unsigned char*>(data), size, why);
    }
    return acceptsText(data, size, why);
}

bool PropertyListGuard::acceptsText(const char* data, size_t size, std::string& why) {
    // open is the stack of element names not yet closed; elements counts every start tag,
    // self-closing ones included.
    std::vector<std::string> open;
    uint64_t elements = 0;
    size_t i = 0;
    while (i < size) {
        // Text between tags is passed over; only a '<' starts something to check.
        if (data[i] != '<') {
            ++i;
            continue;
        }
        // Comments, character data, processing instructions and declarations are skipped whole, so
        // a '<' inside them is never taken for a tag.
        if (startsWith(data, size, i, "<!--")) {
            size_t end = findText(data, size, i + 4, "-->");
            if (end == size) {
                return refuse(why, "a comment is not closed");
            }
            i = end + 3;
        } else if (startsWith(data, size, i, "<![CDATA[")) {
            size_t end = findText(data, size, i + 9, "]]>");
            if (end == size) {
                return refuse(why, "a character-data section is not closed");
            }
            i = end + 3;
        } else if (startsWith(data, size, i, "<?")) {
            size_t end = findText(data, size, i + 2, "?>");
            if (end == size) {
                return refuse(why, "a processing instruction is not closed");
            }
            i = end + 2;
        } else if (startsWith(data, size, i, "<!")) {
            // A declaration, possibly with an internal subset in brackets.
            int brackets = 0;
            // Brackets are counted so a '>' inside an internal subset does not end the
            // declaration: in <!DOCTYPE d [<!ENTITY e "x">]> only the last '>' is reached with
            // brackets at 0.
            size_t j = i + 2;
            while (j < size && !(data[j] == '>' && brackets == 0)) {
                brackets += data[j] == '[' ? 1 : data[j] == ']' ? -1 : 0;
                ++j;
            }
            if (j == size) {
                return refuse(why, "a declaration is not closed");
            }
            i = j + 1;
        } else if (startsWith(data, size, i, "</")) {
            // The name runs to the first name-ending character; anything after it up to '>' is
            // passed over.
            size_t nameStart = i + 2;
            size_t j = nameStart;
            while (j < size && !isNameEnd(data[j])) {
                ++j;
            }
            std::string name(data + nameStart, j - nameStart);
            while (j < size && data[j] != '>') {
                ++j;
            }
            if (j == size) {
                return refuse(why, "it ends inside a closing tag");
            }
            // Only the innermost open element may be closed: <a><b></a> is refused here.
            if (open.empty() || open.back() != name) {
                return refuse(why, "a closing tag does not match the element it closes");
            }
            open.pop_back();
            i = j + 1;
        } else {
            size_t nameStart = i + 1;
            size_t j = nameStart;
            while (j < size && !isNameEnd(data[j])) {
                ++j;
            }
            std::string name(data + nameStart, j - nameStart);
            // quote holds an open quote character until its match, so a '>' inside a quoted
            // attribute value does not end the tag.
            char quote = 0;
            while (j < size && (quote != 0 || data[j] != '>')) {
                if (quote != 0) {
                    quote = data[j] == quote ? 0 : quote;
                } else if (data[j] == '"' || data[j] == '\'') {
                    quote = data[j];
                }
                ++j;
            }
            if (j == size) {
                return refuse(why, "it ends inside a tag");
            }
            // Both <> and < x> leave an empty name.
            if (name.empty()) {
                return refuse(why, "a tag without a name");
            }
            // Counted before the depth check, so a self-closing element counts toward the limit as
            // well.
            if (++elements > kMaxTextObjects) {
                return refuse(why, "more elements than the reader takes (65536)");
            }
            // A '/' just before '>' marks an empty element such as <true/>, which is never pushed;
            // any other start tag must be closed later.
            if (data[j - 1] != '/') {
                open.push_back(name);
                if (open.size() > static_cast<size_t>(kMaxDepth)) {
                    return refuse(why, "nested deeper than the reader takes (512 levels)");
                }
            }
            i = j + 1;
        }
    }
    // The parser takes a list whose last elements are never closed: a file
    // cut short would read as whole.
    if (!open.empty()) {
        return refuse(why, "it ends before its elements are closed (cut short?)");
    }
    return true;
}

bool PropertyListGuard::acceptsBinary(const unsigned char* data, size_t size, std::string& why) {
    // Anything smaller cannot hold both the header and the trailer read below.
    if (size < kBinaryHeaderSize + kBinaryTrailerSize) {
        return refuse(why, "a binary list too short for its header and trailer");
    }
    // At fixed places the trailer gives the byte widths of table entries and of object references,
    // then the object count, the top object's index and the table's offset, each as eight bytes
    // big-endian.
    const unsigned char* trailer = data + size - kBinaryTrailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    // Objects and the table must lie before the trailer, so objectsEnd bounds every later read.
    const uint64_t objectsEnd = size - kBinaryTrailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) {
        return refuse(why, "a binary trailer with offsets or references of no valid size");
    }
    if (tableOffset < kBinaryHeaderSize || tableOffset > objectsEnd) {
        return refuse(why, "a binary offset table outside the list");
    }
    // Division keeps the test from overflowing: with objectsEnd 100, tableOffset 90 and offsetSize
    // 2 the table has room for 5 entries at most. objectCount is thereby bounded by the file's
    // size, and so are the vectors sized by it below.
    if (objectCount == 0 || objectCount > (objectsEnd - tableOffset) / offsetSize ||
        topObject >= objectCount) {
        return refuse(why, "a binary object count or top object the offset table does not hold");
    }

    // Where the references of a container start and how many it holds;
    // false when its header or references leave the object area.
    struct Container {
        uint64_t refs = 0;
        uint64_t count = 0;
        /// The references to keys, first among a dictionary's.
        uint64_t keys = 0;
    };
    // Reads entry index of the offset table, in room the count check proved; a valid offset lies
    // after the header and before objectsEnd, so at least the marker byte can be read.
    auto objectOffset = [&](uint64_t index, uint64_t& offset) {
        offset = readBigEndian(data + tableOffset + index * offsetSize, offsetSize);
        return offset >= kBinaryHeaderSize && offset < objectsEnd;
    };
    // The marker's low four bits are the count; 0xF means the count follows as an integer whose
    // own marker has high nibble 1 and low nibble n for 2^n bytes, so AF 11 01 2C gives a count of
    // 300.
    auto readContainer = [&](uint64_t offset, Container& out) {
        unsigned char marker = data[offset];
        uint64_t count = marker & 0x0F;
        uint64_t position = offset + 1;
        if (count == 0x0F) {
            if (position >= objectsEnd || (data[position] >> 4) != 0x1 || (data[position] & 0x0F) > 3) {
                return false;
            }
            unsigned width = 1u << (data[position] & 0x0F);
            if (objectsEnd - position - 1 < width) {
                return false;
            }
            count = readBigEndian(data + position + 1, width);
            position += 1 + width;
        }
        uint64_t refs = count;
        // A kind 0xD object holds a key reference and a value reference per entry, so its
        // references are twice its count; the overflow test comes first.
        if ((marker >> 4) == 0xD) {
            if (count > UINT64_MAX / 2) {
                return false;
            }
            refs = count * 2;
        }
        // All refs of refSize bytes must fit between position and objectsEnd; dividing avoids
        // overflow in the product.
        if (position > objectsEnd || refs > (objectsEnd - position) / refSize) {
            return false;
        }
        out.refs = position;
        out.count = refs;
        // keys equals the count for a dictionary, its first half of references, and 0 for the
        // other kinds: a dictionary of 3 entries has refs 6 and keys 3.
        out.keys = refs - count;
        return true;
    };
    // The size of a text object's characters, in bytes, from the count in
    // its marker or in the integer after it; false when they leave the objects.
    auto textBytes = [&](uint64_t offset, uint64_t& position, uint64_t& bytes) {
        // Same count encoding as readContainer; kind 0x6 takes two bytes per character, so marker
        // 0x63 gives 6 bytes.
        const unsigned char marker = data[offset];
        uint64_t count = marker & 0x0F;
        position = offset + 1;
        if (count == 0x0F) {
            if (position >= objectsEnd || (data[position] >> 4) != 0x1 || (data[position] & 0x0F) > 3) {
                return false;
            }
            const unsigned width = 1u << (data[position] & 0x0F);
            if (objectsEnd - position - 1 < width) {
                return false;
            }
            count = readBigEndian(data + position + 1, width);
            position += 1 + width;
        }
        const uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
        // Each test comes before the product it protects, so count * unit cannot wrap.
        if (count > UINT64_MAX / 2 || position > objectsEnd || count * unit > objectsEnd - position) {
            return false;
        }
        bytes = count * unit;
        return true;
    };
    // Whether a key holds a NUL character, on which the parser's reading of
    // dictionary keys stops the process (an assertion of its own).
    auto keyHoldsNul = [&](uint64_t index) {
        uint64_t offset = 0;
        uint64_t position = 0;
        uint64_t bytes = 0;
        // A bad offset reads as kind 0; a key that is not text of these two kinds passes here, and
        // enter checks its offset if the walk has not reached it yet.
        const unsigned kind = objectOffset(index, offset) ? data[offset] >> 4 : 0;
        if ((kind != 0x5 && kind != 0x6) || !textBytes(offset, position, bytes)) {
            return false;
        }
        // In two-byte text a NUL is a pair of zero bytes at a unit boundary, so a character such
        // as 00 41 does not count.
        for (uint64_t i = 0; i < bytes; i += kind == 0x6 ? 2 : 1) {
            if (data[position + i] == 0 && (kind == 0x5 || data[position + i + 1] == 0)) {
                return true;
            }
        }
        return false;
    };

    // Depth-first walk with the height (containers on the longest way down,
    // itself included) and expanded size of each finished object remembered,
    // so a shared object is examined once.
    constexpr int16_t kUnseen = -1;
    constexpr int16_t kOnPath = -2;
    // height uses two negative markers: kUnseen for objects not reached and kOnPath for containers
    // entered but not finished; a finished leaf has height 0 and a container one more than its
    // tallest child.
    std::vector<int16_t> height(objectCount, kUnseen);
    // expanded is an object's size with shared children counted at each reference: 1 for a leaf, 1
    // plus its children's sizes for a container.
    std::vector<uint64_t> expanded(objectCount, 0);
    // next is the next reference to visit; childHeight and childObjects gather the greatest height
    // and the summed sizes of the children finished so far.
    struct Frame {
        uint64_t index;
        Container container;
        uint64_t next;
        int16_t childHeight;
        uint64_t childObjects;
    };
    std::vector<Frame> path;
    // Reserved to the depth limit enter enforces before each push, so the path's storage never
    // moves during the walk.
    path.reserve(kMaxDepth);

    // Starts an object: a container goes on the path, anything else is a leaf.
    auto enter = [&](uint64_t index) {
        // A leaf is finished at once with height 0 and size 1; a container is pushed and marked on
        // the path; false comes back for a bad offset, references outside the objects, or a full
        // path.
        uint64_t offset = 0;
        if (!objectOffset(index, offset)) {
            return false;
        }
        if (!isContainerMarker(data[offset])) {
            height[index] = 0;
            expanded[index] = 1;
            return true;
        }
        Frame frame{index, {}, 0, 0, 0};
        if (!readContainer(offset, frame.container)) {
            return false;
        }
        if (path.size() >= static_cast<size_t>(kMaxDepth)) {
            return false;
        }
        height[index] = kOnPath;
        path.push_back(frame);
        return true;
    };

    // Why an object could not be entered: its offset or its references lie
    // outside the objects, or it lies too deep.
    const char* const kBadObject = "a binary object or its references lie outside the object area";
    const char* const kTooDeep = "nested deeper than the reader takes (512 levels)";
    const char* const kTooMany = "more objects than the reader takes (262144, shared ones counted each time)";
    // A full path tells a refusal for depth apart from one for a bad object; a top object that is
    // a leaf leaves the path empty and is accepted at once.
    if (!enter(topObject)) {
        return refuse(why, path.size() >= static_cast<size_t>(kMaxDepth) ? kTooDeep : kBadObject);
    }
    while (!path.empty()) {
        Frame& frame = path.back();
        // All references visited: the container is finished, and its height and size are recorded
        // and added to its parent's.
        if (frame.next == frame.container.count) {
            uint64_t index = frame.index;
            height[index] = static_cast<int16_t>(frame.childHeight + 1);
            expanded[index] = frame.childObjects + 1;
            if (expanded[index] > kMaxObjects) {
                return refuse(why, kTooMany);
            }
            path.pop_back();
            if (!path.empty()) {
                Frame& parent = path.back();
                parent.childHeight = std::max(parent.childHeight, height[index]);
                parent.childObjects += expanded[index];
            }
            continue;
        }
        // readContainer proved every reference of the container lies inside the objects.
        uint64_t child = readBigEndian(data + frame.container.refs + frame.next * refSize, refSize);
        const bool isKey = frame.next < frame.container.keys;
        // Advanced before enter, which may push a new frame on top of this one.
        ++frame.next;
        if (child >= objectCount) {
            return refuse(why, "a binary reference to an object the list does not have");
        }
        if (isKey && keyHoldsNul(child)) {
            return refuse(why, "a dictionary key with a NUL character");
        }
        // A child still on the path is an ancestor of this container, so the list would nest
        // without end.
        if (height[child] == kOnPath) {
            return refuse(why, "a binary container that holds itself");
        }
        if (height[child] == kUnseen) {
            if (!enter(child)) {
                return refuse(why, path.size() >= static_cast<size_t>(kMaxDepth) ? kTooDeep : kBadObject);
            }
            // A container just entered is visited on the next pass; a leaf is already finished and
            // falls through to be added like a shared object.
            if (height[child] == kOnPath) {
                continue;
            }
        }
        // A finished object: it must still fit below the current level.
        Frame& parent = path.back();
        // A finished object reached again is not walked again, but its height counts from here:
        // with n frames on the path and a child of height h the list nests n + h deep.
        if (path.size() + static_cast<size_t>(height[child]) > static_cast<size_t>(kMaxDepth)) {
            return refuse(why, kTooDeep);
        }
        parent.childHeight = std::max(parent.childHeight, height[child]);
        parent.childObjects += expanded[child];
        // A shared object adds its expanded size at each reference, so an array naming one
        // 1000-element array 300 times gathers 300 × 1001 children.
        if (parent.childObjects > kMaxObjects) {
            return refuse(why, kTooMany);
        }
    }
    return true;
}

} // namespace lark
