/*
 * Tests PropertyList's readers on hand-built inputs. binaryChain and xmlChain build arrays nested
 * to a chosen depth in the binary and XML forms, using the support helpers binaryList and
 * arrayObject, and nesting measures the depth of a read Value by following first elements. The
 * tests read lists up to PropertyListGuard::kMaxDepth, read large lists whole, and run malformed
 * and hostile inputs through both readMap and readVector. For each refusal they check for exactly
 * one stdout line with a fixed prefix, an empty stderr, and output containers emptied of their
 * earlier contents.
 */
#include "platform/PropertyList.h"
#include "platform/PropertyListGuard.h"
#include "support/PropertyListBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lark::test;
using lark::PropertyList;
using lark::PropertyListGuard;
using lark::Value;
using lark::ValueMap;
using lark::ValueVector;

constexpr int kLimit = PropertyListGuard::kMaxDepth;

// Arrays nested `depth` deep, the innermost empty.
std::string binaryChain(int depth) {
    std::vector<std::string> objects;
    // Object i holds a reference to object i + 1, and the last object is an empty array, so depth
    // 3 gives three chained arrays. A depth below 1 still yields one empty array.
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
    // Opens every array and then closes them all, so xmlChain(2) puts
    // <array><array></array></array> inside <plist>.
    for (int i = 0; i < arrays; ++i) {
        text += "<array>";
    }
    for (int i = 0; i < arrays; ++i) {
        text += "</array>";
    }
    return text + "</plist>\n";
}

// Counts vector levels down the first elements, stopping at an empty vector or a non-vector; [[]]
// gives 2.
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
    // In the shared-object case, object 0 references object 1 twice; it must read at depth 2, so a
    // repeated reference is not mistaken for a cycle.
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

// Large lists are read whole: an array of 200,000 references to one string,
// a binary dictionary of 100,000 keys, and the largest text dictionary the
// cap allows whose keys all share one hash in libplist's parser. How the
// reading time grows with the list is measured in bench/PropertyListBench.
TEST(PropertyList, LargeListsAreReadWhole) {
    constexpr uint32_t kItems = 200000;
    const std::string array = lark::test::binaryArray(kItems);
    const std::string dict = lark::test::binaryDict(kItems / 2);
    // N entries use 2N objects, so (kMaxTextObjects - 3) / 2 keeps 2N + 3 within the cap.
    const std::string text = lark::test::xmlDict((PropertyListGuard::kMaxTextObjects - 3) / 2);

    ValueVector vector;
    ASSERT_TRUE(PropertyList::readVector(array.data(), array.size(), vector));
    ASSERT_EQ(vector.size(), kItems);
    EXPECT_EQ(vector.front().toString(), "s");
    EXPECT_EQ(vector.back().toString(), "s");
    ValueMap map;
    ASSERT_TRUE(PropertyList::readMap(dict.data(), dict.size(), map));
    EXPECT_EQ(map.size(), kItems / 2);
    // With kItems / 2 = 100000 keys the last index is 99999, so this checks that the final key is
    // present.
    EXPECT_EQ(map["k99999"].toString(), "v");
    // The map is cleared so that the next size check counts only the text dictionary's entries.
    map.clear();
    ASSERT_TRUE(PropertyList::readMap(text.data(), text.size(), map));
    EXPECT_EQ(map.size(), (PropertyListGuard::kMaxTextObjects - 3) / 2);
}

TEST(PropertyList, RefusesMalformedAndHostileLists) {
    std::string truncatedBinary = binaryList({arrayObject({1, 2}), "\x51s", "\x09"});
    // Dropping the last 5 bytes leaves a binary list whose end is missing.
    truncatedBinary.resize(truncatedBinary.size() - 5);
    std::vector<std::string> blowUp;
    // Each of the 60 arrays references the next one twice, so 61 objects would expand into 2^60
    // leaves; the reader must refuse rather than expand them.
    for (uint32_t i = 0; i < 60; ++i) {
        blowUp.push_back(arrayObject({i + 1, i + 1}));
    }
    blowUp.push_back(arrayObject({}));
    std::string hugeCount = "\xAF\x13";
    // Appends an 8-byte big-endian count of UINT64_MAX / 2, far beyond the bytes that actually
    // follow.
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
        {"text cut before its closing tags", "<plist><dict><key>a</key><true/></dict>\n"},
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
        {"binary key with a NUL",
         binaryList({dictObject({1}, {2}), stringObject(std::string("a\0b", 3)), "\x09"})},
        {"text with more objects than allowed", xmlDict(PropertyListGuard::kMaxTextObjects / 2)},
        {"binary with more objects than allowed",
         binaryList({arrayObject(std::vector<uint32_t>(PropertyListGuard::kMaxObjects, 1)), "\x09"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with stale contents, so the test can see that a refusal empties them.
        ValueVector vector{Value(1)};
        ValueMap map{{"stale", Value(1)}};
        // Each refusal says why in one line of its own.
        for (const bool asMap : {false, true}) {
            // The refusal message must go to stdout, and nothing may go to stderr.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            if (asMap) {
                EXPECT_FALSE(PropertyList::readMap(c.bytes.data(), c.bytes.size(), map, "the list"));
            } else {
                EXPECT_FALSE(PropertyList::readVector(c.bytes.data(), c.bytes.size(), vector, "the list"));
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            const std::string logged = testing::internal::GetCapturedStdout();
            // rfind at position 0 is a prefix check, and the name "the list" passed to the reader
            // must appear in that prefix.
            EXPECT_EQ(logged.rfind("PropertyList: the list is not read: ", 0), 0u) << logged;
            // Exactly one newline means the refusal is a single line.
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        }
        EXPECT_TRUE(vector.empty());
        EXPECT_TRUE(map.empty());
    }
}

} // namespace
