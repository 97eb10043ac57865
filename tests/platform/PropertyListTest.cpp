#include "platform/PropertyList.h"
#include "platform/PropertyListGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::PropertyList;
using lark::PropertyListGuard;
using lark::Value;
using lark::ValueMap;
using lark::ValueVector;

constexpr int kLimit = PropertyListGuard::kMaxDepth;

void putBigEndian(std::string& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A binary list object: an array of the given object references (4 bytes each).
std::string arrayObject(const std::vector<uint32_t>& refs) {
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
std::string stringObject(const std::string& text) {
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
std::string dictObject(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& values) {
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
std::string binaryList(const std::vector<std::string>& objects, Trailer trailer = {}) {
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

// Arrays nested `depth` deep, the innermost empty.
std::string binaryChain(int depth) {
    std::vector<std::string> objects;
    for (int i = 0; i + 1 < depth; ++i) {
        objects.push_back(arrayObject({static_cast<uint32_t>(i + 1)}));
    }
    objects.push_back(arrayObject({}));
    return binaryList(objects);
}

// A list whose top element holds arrays nested `arrays` deep.
std::string xmlChain(int arrays) {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
    for (int i = 0; i < arrays; ++i) {
        text += "<array>";
    }
    for (int i = 0; i < arrays; ++i) {
        text += "</array>";
    }
    return text + "</plist>\n";
}

int nesting(const Value& value) {
    int depth = 0;
    const Value* current = &value;
    while (current->getType() == Value::Type::VECTOR) {
        ++depth;
        if (current->getVector().empty()) {
            break;
        }
        current = &current->getVector()[0];
    }
    return depth;
}

TEST(PropertyList, ReadsNestingUpToTheLimit) {
    struct Case {
        const char* name;
        std::string bytes;
        int depth;
    };
    const Case cases[] = {
        // The <plist> element counts as a level of text lists.
        {"text at the limit", xmlChain(kLimit - 1), kLimit - 1},
        {"binary at the limit", binaryChain(kLimit), kLimit},
        {"shared object", binaryList({arrayObject({1, 1}), arrayObject({2}), "\x51s"}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValueVector vector;
        ASSERT_TRUE(PropertyList::readVector(c.bytes.data(), c.bytes.size(), vector));
        EXPECT_EQ(nesting(Value(vector)), c.depth);
    }
}

// A text list whose top dictionary holds `keys` keys, each with a true value. The keys are
// 20 letters, ten "a" and ten "b" in a different order each: they share one hash in
// libplist's parser, the slowest dictionary for it.
std::string xmlDict(uint64_t keys) {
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

// Processor time of this thread: other work on a busy machine does not count.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// An array of `items` references to one string.
std::string binaryArray(uint32_t items) {
    return binaryList({arrayObject(std::vector<uint32_t>(items, 1)), stringObject("s")});
}

// A dictionary of `items` keys, each with the same string value.
std::string binaryDict(uint32_t items) {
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

// Processor time of this thread for reading `bytes` `times` times over, the least of three
// tries: other work on a busy machine hardly counts.
double readCost(const std::string& bytes, bool asVector, int times) {
    double least = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double start = cpuSeconds();
        for (int i = 0; i < times; ++i) {
            if (asVector) {
                ValueVector vector;
                PropertyList::readVector(bytes.data(), bytes.size(), vector);
            } else {
                ValueMap map;
                PropertyList::readMap(bytes.data(), bytes.size(), map);
            }
        }
        least = std::min(least, cpuSeconds() - start);
    }
    return least;
}

// Reading stays linear in the number of objects (an array read by index took a minute):
// one list of n objects costs about what eight lists of n/8 cost, read in the same run,
// where quadratic reading would cost eight times as much. A text dictionary whose keys all
// share one hash is slower per key in libplist's parser; the cap on text objects keeps the
// largest one allowed within a few times the cost of the binary dictionary of 100,000 keys.
TEST(PropertyList, LargeListsAreReadInLinearTime) {
    constexpr uint32_t kItems = 200000;
    const std::string array = binaryArray(kItems);
    const std::string dict = binaryDict(kItems / 2);
    const std::string text = xmlDict((PropertyListGuard::kMaxTextObjects - 3) / 2);

    ValueVector vector;
    ASSERT_TRUE(PropertyList::readVector(array.data(), array.size(), vector));
    ASSERT_EQ(vector.size(), kItems);
    EXPECT_EQ(vector.front().toString(), "s");
    EXPECT_EQ(vector.back().toString(), "s");
    ValueMap map;
    ASSERT_TRUE(PropertyList::readMap(dict.data(), dict.size(), map));
    EXPECT_EQ(map.size(), kItems / 2);
    map.clear();
    ASSERT_TRUE(PropertyList::readMap(text.data(), text.size(), map));
    EXPECT_EQ(map.size(), (PropertyListGuard::kMaxTextObjects - 3) / 2);

    struct Case {
        const char* name;
        const std::string& whole;
        std::string eighth;
        bool asVector;
    };
    const Case cases[] = {
        {"an array of 200,000 references to one string", array, binaryArray(kItems / 8), true},
        {"a dictionary of 100,000 keys", dict, binaryDict(kItems / 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double whole = readCost(c.whole, c.asVector, 1);
        const double eighths = readCost(c.eighth, c.asVector, 8);
        EXPECT_LT(whole, 3 * eighths)
            << whole << " s for the whole list, " << eighths << " s for eight eighths";
    }
    const double colliding = readCost(text, false, 1);
    const double binary = readCost(dict, false, 1);
    EXPECT_LT(colliding, 5 * binary) << colliding << " s for the text dictionary, " << binary
                                     << " s for the binary one";
}

TEST(PropertyList, RefusesMalformedAndHostileLists) {
    std::string truncatedBinary = binaryList({arrayObject({1, 2}), "\x51s", "\x09"});
    truncatedBinary.resize(truncatedBinary.size() - 5);
    std::vector<std::string> blowUp;
    for (uint32_t i = 0; i < 60; ++i) {
        blowUp.push_back(arrayObject({i + 1, i + 1}));
    }
    blowUp.push_back(arrayObject({}));
    std::string hugeCount = "\xAF\x13";
    putBigEndian(hugeCount, UINT64_MAX / 2, 8);

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "this is no property list"},
        {"text cut short", xmlChain(3).substr(0, 150)},
        {"text dict without keys", "<plist><dict><string>a</string></dict></plist>"},
        {"text unknown element", "<plist><bogus/></plist>"},
        {"text tags crossed", "<plist><array><dict></array></dict></plist>"},
        {"text close without open", "<plist></array></array><array></plist>"},
        {"text comment never closed", "<plist><!-- <array></array></plist>"},
        {"text one level too deep", xmlChain(kLimit)},
        {"text very deep", xmlChain(100000)},
        {"binary one level too deep", binaryChain(kLimit + 1)},
        {"binary very deep", binaryChain(100000)},
        {"binary self reference", binaryList({arrayObject({0})})},
        {"binary cycle", binaryList({arrayObject({1}), arrayObject({0})})},
        {"binary shared objects expand without end", binaryList(blowUp)},
        {"binary reference out of range", binaryList({arrayObject({5})})},
        {"binary count beyond the data", binaryList({hugeCount})},
        {"binary cut short", truncatedBinary},
        {"binary table beyond the end", binaryList({arrayObject({})}, {4, 4, -1, 0, 1000})},
        {"binary more objects than the table", binaryList({arrayObject({})}, {4, 4, 1000, 0, -1})},
        {"binary top object out of range", binaryList({arrayObject({})}, {4, 4, -1, 3, -1})},
        {"binary reference size zero", binaryList({arrayObject({})}, {4, 0, -1, 0, -1})},
        {"binary header only", "bplist00"},
        {"text with more objects than allowed", xmlDict(PropertyListGuard::kMaxTextObjects / 2)},
        {"binary with more objects than allowed",
         binaryList({arrayObject(std::vector<uint32_t>(PropertyListGuard::kMaxObjects, 1)), "\x09"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValueVector vector{Value(1)};
        ValueMap map{{"stale", Value(1)}};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PropertyList::readVector(c.bytes.data(), c.bytes.size(), vector));
        EXPECT_FALSE(PropertyList::readMap(c.bytes.data(), c.bytes.size(), map));
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(vector.empty());
        EXPECT_TRUE(map.empty());
    }
}

} // namespace
