#pragma once

// Property lists written byte by byte, binary and text, for the tests and
// the bench of the property-list reader: the objects, the offset table and
// trailer of a binary list, and lists large enough to show how reading
// grows.

#include <cstdint>
#include <string>
#include <vector>

namespace lark::test {

inline void putBigEndian(std::string& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A binary list object: an array of the given object references (4 bytes each).
inline std::string arrayObject(const std::vector<uint32_t>& refs) {
    std::string object;
    if (refs.size() < 15) {
        object += static_cast<char>(0xA0 | refs.size());
    } else {
        object += static_cast<char>(0xAF);
        object += static_cast<char>(0x12);
        putBigEndian(object, refs.size(), 4);
    }
    for (uint32_t ref : refs) {
        putBigEndian(object, ref, 4);
    }
    return object;
}

// A binary list string object (ASCII).
inline std::string stringObject(const std::string& text) {
    std::string object;
    if (text.size() < 15) {
        object += static_cast<char>(0x50 | text.size());
    } else {
        object += static_cast<char>(0x5F);
        object += static_cast<char>(0x12);
        putBigEndian(object, text.size(), 4);
    }
    return object + text;
}

// A binary list dictionary object: key references, then value references (4 bytes each).
inline std::string dictObject(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& values) {
    std::string object;
    object += static_cast<char>(0xDF);
    object += static_cast<char>(0x12);
    putBigEndian(object, keys.size(), 4);
    for (uint32_t ref : keys) {
        putBigEndian(object, ref, 4);
    }
    for (uint32_t ref : values) {
        putBigEndian(object, ref, 4);
    }
    return object;
}

struct Trailer {
    int offsetSize = 4;
    int refSize = 4;
    int64_t objectCount = -1; // -1: the real count
    uint64_t top = 0;
    int64_t tableOffset = -1; // -1: the real offset
};

// Header, objects, offset table and trailer of a binary list.
inline std::string binaryList(const std::vector<std::string>& objects, Trailer trailer = {}) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const uint64_t table = out.size();
    for (uint64_t offset : offsets) {
        putBigEndian(out, offset, trailer.offsetSize);
    }
    out += std::string(6, '\0');
    out += static_cast<char>(trailer.offsetSize);
    out += static_cast<char>(trailer.refSize);
    putBigEndian(out, trailer.objectCount < 0 ? objects.size() : static_cast<uint64_t>(trailer.objectCount),
                 8);
    putBigEndian(out, trailer.top, 8);
    putBigEndian(out, trailer.tableOffset < 0 ? table : static_cast<uint64_t>(trailer.tableOffset), 8);
    return out;
}

// An array of `items` references to one string.
inline std::string binaryArray(uint32_t items) {
    return binaryList({arrayObject(std::vector<uint32_t>(items, 1)), stringObject("s")});
}

// A dictionary of `items` keys, each with the same string value.
inline std::string binaryDict(uint32_t items) {
    std::vector<std::string> objects{"", stringObject("v")};
    std::vector<uint32_t> keys, values;
    for (uint32_t i = 0; i < items; ++i) {
        objects.push_back(stringObject("k" + std::to_string(i)));
        keys.push_back(i + 2);
        values.push_back(1);
    }
    objects[0] = dictObject(keys, values);
    return binaryList(objects);
}

// A text list whose top dictionary holds `keys` keys, each with a true value. The keys are
// 20 letters, ten "a" and ten "b" in a different order each: they share one hash in
// libplist's parser, the slowest dictionary for it.
inline std::string xmlDict(uint64_t keys) {
    std::string text = "<plist><dict>";
    uint64_t made = 0;
    for (uint32_t bits = 0; made < keys && bits < (1u << 20); ++bits) {
        if (__builtin_popcount(bits) != 10) {
            continue;
        }
        std::string key;
        for (int i = 0; i < 20; ++i) {
            key += (bits >> i) & 1 ? 'a' : 'b';
        }
        text += "<key>" + key + "</key><true/>";
        ++made;
    }
    return text + "</dict></plist>";
}

} // namespace lark::test
