/*
 * Checks lark::Sha256::hexDigest against known SHA-256 digests through both its string form and
 * its pointer-and-length form, which must give the same lowercase hex text.
 */
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The digests of FIPS 180-2's examples and of bytes a text would end at.
TEST(Sha256, KnownDigests) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"nothing", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"a NUL inside", std::string("a\0b", 3),
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure reported below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lark::Sha256::hexDigest(c.bytes), c.digest);
        // The length comes from size(), so the NUL in "a\0b" is hashed as a byte and not taken as
        // an end.
        EXPECT_EQ(lark::Sha256::hexDigest(c.bytes.data(), c.bytes.size()), c.digest);
    }
}

} // namespace
