#include "net/Iconv.h"

#include <gtest/gtest.h>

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

    const std::string base = "http://example.com/" + std::string(300, 'p');
    const std::string longPng = base + "/picture.png?size=large";
    const std::string name = iconv->toCacheFileName(longPng);
    EXPECT_LE(name.size(), Iconv::kMaxCacheNameLength);
    EXPECT_EQ(name.size(), 16u + 4u);
    EXPECT_EQ(name.substr(16), ".png");
    EXPECT_EQ(name.find_first_of(":/\\_%"), std::string::npos);
    EXPECT_EQ(iconv->toCacheFileName(longPng), name) << "the same address always names the same file";
    EXPECT_NE(iconv->toCacheFileName(base + "/other.png"), name);

    // No usable extension: the hash alone.
    EXPECT_EQ(iconv->toCacheFileName(base + "/noextension").size(), 16u);
    EXPECT_EQ(iconv->toCacheFileName(base + "/odd.p/g").size(), 16u);

    // Exactly at the limit the plain rule still holds.
    const std::string atLimit = "http://h/" + std::string(Iconv::kMaxCacheNameLength - 11, 'x');
    EXPECT_EQ(iconv->toCacheFileName(atLimit),
              "http%3A__h_" + std::string(Iconv::kMaxCacheNameLength - 11, 'x'));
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
