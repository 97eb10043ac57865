#include "net/Iconv.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(Iconv, ConvertHandsBackTheSameBytes) {
    Iconv* iconv = Iconv::getInstance();
    EXPECT_EQ(iconv, Iconv::getInstance());
    EXPECT_EQ(iconv->convert("请选择清晰度"), "请选择清晰度");
    EXPECT_EQ(iconv->convert("播放中......"), "播放中......");
    EXPECT_EQ(iconv->convert(""), "");
    EXPECT_EQ(iconv->convert(nullptr), "");
}

TEST(Iconv, CacheNamesTurnSlashesIntoUnderscoresAndEscapeTheRest) {
    struct Case {
        const char* name;
        std::string url;
        std::string cacheName;
    };
    const Case cases[] = {
        {"no separators", "picture.png", "picture.png"},
        {"scheme, host and path", "http://example.com/a.png", "http%3A__example.com_a.png"},
        {"port and query", "http://127.0.0.1:8787/pictures/ad1.png?v=2",
         "http%3A__127.0.0.1%3A8787_pictures_ad1.png?v=2"},
        {"an underscore of its own", "http://h/ads/2024_01.png", "http%3A__h_ads_2024%5F01.png"},
        {"backslashes and a percent", "a\\b%20c.png", "a%5Cb%2520c.png"},
        {"Chinese path", "http://h/图片/广告.png", "http%3A__h_图片_广告.png"},
        {"dots inside a name are kept", "http://h/../x.png", "http%3A__h_.._x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Iconv::getInstance()->toCacheFileName(c.url), c.cacheName);
    }
}

// Every address of up to four characters made of the characters the names
// replace or escape, and of those the escapes are written with: no two share
// a name.
TEST(Iconv, NoTwoAddressesShareACacheName) {
    const std::string alphabet = "/_:\\%5FA3C2a";
    std::map<std::string, std::string> addressOf;
    std::vector<std::string> level = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const std::string& stem : level) {
            for (const char c : alphabet) {
                next.push_back(stem + c);
            }
        }
        for (const std::string& url : next) {
            const std::string name = Iconv::getInstance()->toCacheFileName(url);
            const auto [at, added] = addressOf.emplace(name, url);
            ASSERT_TRUE(added) << "\"" << url << "\" and \"" << at->second << "\" share \"" << name << "\"";
        }
        level = std::move(next);
    }
}

TEST(Iconv, UnsafeOrOverlongNamesAreRefusedOrHashed) {
    Iconv* iconv = Iconv::getInstance();
    for (const std::string& refused :
         {std::string(), std::string("."), std::string(".."), std::string("a\0b", 3)}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(iconv->toCacheFileName(refused), "");
    }

    // A name too long is the address's SHA-256 digest and its extension.
    const std::string base = "http://example.com/" + std::string(300, 'p');
    const std::string longPng = base + "/picture.png?size=large";
    const std::string name = iconv->toCacheFileName(longPng);
    EXPECT_EQ(name, "f4b9d7b8abdef2e515a22e9a5d00fe44d39b9c5e0b15fba34ac0add90af73b13.png");
    EXPECT_LE(name.size(), Iconv::kMaxCacheNameLength);
    EXPECT_EQ(iconv->toCacheFileName(longPng), name) << "the same address always names the same file";
    EXPECT_NE(iconv->toCacheFileName(base + "/other.png"), name);

    // No usable extension: the digest alone.
    EXPECT_EQ(iconv->toCacheFileName(base + "/noextension").size(), 64u);
    EXPECT_EQ(iconv->toCacheFileName(base + "/odd.p/g").size(), 64u);
    EXPECT_EQ(iconv->toCacheFileName(base + "/long.abcdefgh").substr(64), ".abcdefgh");
    EXPECT_EQ(iconv->toCacheFileName(base + "/long.abcdefghi").size(), 64u);

    // Exactly at the limit the plain rule still holds.
    const std::string atLimit = "http://h/" + std::string(Iconv::kMaxCacheNameLength - 11, 'x');
    EXPECT_EQ(iconv->toCacheFileName(atLimit),
              "http%3A__h_" + std::string(Iconv::kMaxCacheNameLength - 11, 'x'));
}

// Two plain addresses of 296 bytes, made to share the 64-bit hash that once
// named long addresses' files (XXH64, seed 0: they differ in two words of
// eight bytes, the second cancelling the first's change to the hash's state),
// and so, then, one file: each picture was shown for the other.
TEST(Iconv, LongAddressesMadeToShareAFastHashHaveNamesOfTheirOwn) {
    const std::string first =
        "http://ads.demo.example/pictures/"
        "xRp35JuZin7nN2x88Me8MVcQvyZCnu5KckE7RWX09SdKIzIH9KFJwHpR3eihwdRymju33"
        "fR1VTBtg8YfItM2Y1KQ3QXpTCM3M4XF7CwSlW9rUYuqf6j2VRIMvv2eVC8xuT1rll7v74KPS36WXdMJSildBbfmBbKVSzc4K7nG2"
        "X"
        "lIQfsEg4bYckZDm5OL4oxNLxFlvSRlD3Tk6cMd4NZ5XPw7IaJCm4dXrG9KoOVSFD0CFCFxdusY7PWFNt60n7NEEKf.png";
    const std::string second =
        "http://ads.demo.example/pictures/"
        "xRp35JuZin7nN2x88Me8MVcQvyZCnu5KckE7RWX09SdKIzIH9KFJwHpR3eihwdRymju33"
        "fR1VTBtg8YfItM2Y1KQ3QXpTCMYdT5dlOUSlW9rUYuqf6j2VRIMvv2eVC8ZbgEtmBcv74KPS36WXdMJSildBbfmBbKVSzc4K7nG2"
        "X"
        "lIQfsEg4bYckZDm5OL4oxNLxFlvSRlD3Tk6cMd4NZ5XPw7IaJCm4dXrG9KoOVSFD0CFCFxdusY7PWFNt60n7NEEKf.png";
    ASSERT_EQ(first.size(), 296u);
    ASSERT_EQ(second.size(), 296u);
    ASSERT_NE(first, second);
    ASSERT_EQ(XXH64(first.data(), first.size(), 0), XXH64(second.data(), second.size(), 0))
        << "the pair no longer shows what it was made for";
    Iconv* iconv = Iconv::getInstance();
    EXPECT_NE(iconv->toCacheFileName(first), iconv->toCacheFileName(second));
    EXPECT_EQ(iconv->toCacheFileName(first),
              "e5eb35cc76ca836c3482a0932bf3980f0f77e3a0ad8374746f32a643eaeaddbb.png");
    EXPECT_EQ(iconv->toCacheFileName(second),
              "2133dbdb20b9052f49fb001688fba897f29665f1d6fc4999de4d9b4d13cd78ef.png");
}

TEST(Iconv, ReplaceAllSearchesAgainFromTheStart) {
    struct Case {
        std::string pattern;
        std::string text;
        std::string result;
    };
    const Case cases[] = {
        {":", "a:b::c", "a_b__c"},
        {"//", "http://h//x", "http:_h_x"},
        {"aa", "aaaa", "__"},
        // "_a" comes back after each replacement: "a_a" -> "a_" -> ...
        {"_a", "_a_a", "__"},
        {"x", "", ""},
        {"", "text", "text"},
        {"missing", "text", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " in " + c.text);
        EXPECT_EQ(Iconv::getInstance()->replaceAll(c.pattern, c.text), c.result);
    }
}

} // namespace
