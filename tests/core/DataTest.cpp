/*
 * Tests lark::Data, a sized byte buffer: copy duplicates bytes into a buffer of its own, fastSet
 * adopts a malloc'd buffer, and the copy and move operations either duplicate bytes or hand the
 * buffer over. mallocBytes builds buffers for fastSet to adopt, and contents reads a Data back as
 * a string for comparison.
 */
#include "core/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

using lark::Data;

unsigned char* mallocBytes(const char* text) {
    size_t n = strlen(text);
    // malloc rather than new, because Data takes these buffers over and frees them; only strlen
    // bytes are copied, so there is no terminating zero.
    auto* bytes = static_cast<unsigned char*>(malloc(n));
    memcpy(bytes, text, n);
    return bytes;
}

std::string contents(const Data& d) {
    return std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<size_t>(d.getSize()));
}

TEST(Data, CopyDuplicatesAndRefusesEmptySizes) {
    const unsigned char bytes[] = {1, 2, 3};
    Data d;
    d.copy(bytes, 3);
    ASSERT_NE(d.getBytes(), bytes);
    EXPECT_EQ(d.getSize(), 3);
    EXPECT_EQ(memcmp(d.getBytes(), bytes, 3), 0);

    // Zero and negative sizes both leave the object empty with no buffer.
    for (int64_t size : {int64_t{0}, int64_t{-5}}) {
        Data e;
        e.copy(bytes, size);
        EXPECT_TRUE(e.isEmpty());
        EXPECT_EQ(e.getBytes(), nullptr);
    }
    Data fromNull;
    fromNull.copy(nullptr, 10);
    EXPECT_TRUE(fromNull.isEmpty());

    // Copying a part of the object's own bytes.
    Data self;
    self.fastSet(mallocBytes("abcdef"), 6);
    // The source lies inside the buffer being replaced, yet the result is the three bytes from
    // offset 2.
    self.copy(self.getBytes() + 2, 3);
    EXPECT_EQ(contents(self), "cde");
}

TEST(Data, CopiesAreDeepAndMovesHandTheBufferOver) {
    Data original;
    original.fastSet(mallocBytes("hello"), 5);
    Data copy(original);
    EXPECT_NE(copy.getBytes(), original.getBytes());
    EXPECT_EQ(contents(copy), "hello");

    Data assigned;
    assigned = original;
    EXPECT_EQ(contents(assigned), "hello");

    unsigned char* buffer = original.getBytes();
    Data moved(std::move(original));
    // The move hands over the same pointer rather than copying the bytes.
    EXPECT_EQ(moved.getBytes(), buffer);
    EXPECT_TRUE(original.isEmpty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(original.getSize(), 0);

    // Move assignment frees the target's own buffer (the sanitizer sees a leak otherwise).
    Data target;
    target.fastSet(mallocBytes("old"), 3);
    target = std::move(moved);
    EXPECT_EQ(target.getBytes(), buffer);
    EXPECT_EQ(contents(target), "hello");
    EXPECT_TRUE(moved.isEmpty()); // NOLINT(bugprone-use-after-move)
}

TEST(Data, IsEmptyForSizeZeroOrNoBytes) {
    Data d;
    EXPECT_TRUE(d.isEmpty());
    d.fastSet(mallocBytes("x"), 0);
    // Size 0 counts as empty even though a buffer is present.
    EXPECT_NE(d.getBytes(), nullptr);
    EXPECT_TRUE(d.isEmpty());
    // Adopting a second buffer frees the first instead of losing it.
    d.fastSet(mallocBytes("yz"), 2);
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(contents(d), "yz");
    d.clear();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(Data::Null.isEmpty());
}

} // namespace
