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

constexpr size_t kBinaryHeaderSize = 8;
constexpr size_t kBinaryTrailerSize = 32;

bool startsWith(const char* data, size_t size, size_t at, const char* prefix) {
    size_t length = strlen(prefix);
    return at <= size && size - at >= length && memcmp(data + at, prefix, length) == 0;
}

// The position of the first occurrence of `needle` at or after `from`, or size.
size_t findText(const char* data, size_t size, size_t from, const char* needle) {
    size_t length = strlen(needle);
    for (size_t i = from; i + length <= size; ++i) {
        if (memcmp(data + i, needle, length) == 0) {
            return i;
        }
    }
    return size;
}

bool isNameEnd(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A big-endian unsigned number of `width` bytes (1 to 8).
uint64_t readBigEndian(const unsigned char* bytes, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

bool isContainerMarker(unsigned char marker) {
    unsigned kind = marker >> 4;
    return kind == 0xA || kind == 0xC || kind == 0xD;
}

} // namespace

bool PropertyListGuard::accepts(const char* data, size_t size) {
    if (data == nullptr || size == 0 || size > UINT32_MAX) {
        return false;
    }
    if (!PlistLibrary::shared().open()) {
        return false;
    }
    if (plist_is_binary(data, static_cast<uint32_t>(size))) {
        return acceptsBinary(reinterpret_cast<const unsigned char*>(data), size);
    }
    return acceptsText(data, size);
}

bool PropertyListGuard::acceptsText(const char* data, size_t size) {
    std::vector<std::string> open;
    uint64_t elements = 0;
    size_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        if (startsWith(data, size, i, "<!--")) {
            size_t end = findText(data, size, i + 4, "-->");
            if (end == size) {
                return false;
            }
            i = end + 3;
        } else if (startsWith(data, size, i, "<![CDATA[")) {
            size_t end = findText(data, size, i + 9, "]]>");
            if (end == size) {
                return false;
            }
            i = end + 3;
        } else if (startsWith(data, size, i, "<?")) {
            size_t end = findText(data, size, i + 2, "?>");
            if (end == size) {
                return false;
            }
            i = end + 2;
        } else if (startsWith(data, size, i, "<!")) {
            // A declaration, possibly with an internal subset in brackets.
            int brackets = 0;
            size_t j = i + 2;
            while (j < size && !(data[j] == '>' && brackets == 0)) {
                brackets += data[j] == '[' ? 1 : data[j] == ']' ? -1 : 0;
                ++j;
            }
            if (j == size) {
                return false;
            }
            i = j + 1;
        } else if (startsWith(data, size, i, "</")) {
            size_t nameStart = i + 2;
            size_t j = nameStart;
            while (j < size && !isNameEnd(data[j])) {
                ++j;
            }
            std::string name(data + nameStart, j - nameStart);
            while (j < size && data[j] != '>') {
                ++j;
            }
            if (j == size || open.empty() || open.back() != name) {
                return false;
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
            char quote = 0;
            while (j < size && (quote != 0 || data[j] != '>')) {
                if (quote != 0) {
                    quote = data[j] == quote ? 0 : quote;
                } else if (data[j] == '"' || data[j] == '\'') {
                    quote = data[j];
                }
                ++j;
            }
            if (j == size || name.empty() || ++elements > kMaxTextObjects) {
                return false;
            }
            if (data[j - 1] != '/') {
                open.push_back(name);
                if (open.size() > static_cast<size_t>(kMaxDepth)) {
                    return false;
                }
            }
            i = j + 1;
        }
    }
    return true;
}

bool PropertyListGuard::acceptsBinary(const unsigned char* data, size_t size) {
    if (size < kBinaryHeaderSize + kBinaryTrailerSize) {
        return false;
    }
    const unsigned char* trailer = data + size - kBinaryTrailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const uint64_t objectsEnd = size - kBinaryTrailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) {
        return false;
    }
    if (tableOffset < kBinaryHeaderSize || tableOffset > objectsEnd) {
        return false;
    }
    if (objectCount == 0 || objectCount > (objectsEnd - tableOffset) / offsetSize ||
        topObject >= objectCount) {
        return false;
    }

    // Where the references of a container start and how many it holds;
    // false when its header or references leave the object area.
    struct Container {
        uint64_t refs = 0;
        uint64_t count = 0;
    };
    auto objectOffset = [&](uint64_t index, uint64_t& offset) {
        offset = readBigEndian(data + tableOffset + index * offsetSize, offsetSize);
        return offset >= kBinaryHeaderSize && offset < objectsEnd;
    };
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
        if ((marker >> 4) == 0xD) {
            if (count > UINT64_MAX / 2) {
                return false;
            }
            refs = count * 2;
        }
        if (position > objectsEnd || refs > (objectsEnd - position) / refSize) {
            return false;
        }
        out.refs = position;
        out.count = refs;
        return true;
    };

    // Depth-first walk with the height (containers on the longest way down,
    // itself included) and expanded size of each finished object remembered,
    // so a shared object is examined once.
    constexpr int16_t kUnseen = -1;
    constexpr int16_t kOnPath = -2;
    std::vector<int16_t> height(objectCount, kUnseen);
    std::vector<uint64_t> expanded(objectCount, 0);
    struct Frame {
        uint64_t index;
        Container container;
        uint64_t next;
        int16_t childHeight;
        uint64_t childObjects;
    };
    std::vector<Frame> path;
    path.reserve(kMaxDepth);

    // Starts an object: a container goes on the path, anything else is a leaf.
    auto enter = [&](uint64_t index) {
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

    if (!enter(topObject)) {
        return false;
    }
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.container.count) {
            uint64_t index = frame.index;
            height[index] = static_cast<int16_t>(frame.childHeight + 1);
            expanded[index] = frame.childObjects + 1;
            if (expanded[index] > kMaxObjects) {
                return false;
            }
            path.pop_back();
            if (!path.empty()) {
                Frame& parent = path.back();
                parent.childHeight = std::max(parent.childHeight, height[index]);
                parent.childObjects += expanded[index];
            }
            continue;
        }
        uint64_t child = readBigEndian(data + frame.container.refs + frame.next * refSize, refSize);
        ++frame.next;
        if (child >= objectCount || height[child] == kOnPath) {
            return false;
        }
        if (height[child] == kUnseen) {
            if (!enter(child)) {
                return false;
            }
            if (height[child] == kOnPath) {
                continue;
            }
        }
        // A finished object: it must still fit below the current level.
        Frame& parent = path.back();
        if (path.size() + static_cast<size_t>(height[child]) > static_cast<size_t>(kMaxDepth)) {
            return false;
        }
        parent.childHeight = std::max(parent.childHeight, height[child]);
        parent.childObjects += expanded[child];
        if (parent.childObjects > kMaxObjects) {
            return false;
        }
    }
    return true;
}

} // namespace lark
