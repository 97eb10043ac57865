#include "net/Iconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Iconv, ConvertHandsBackTheSameBytes) {
    Iconv* iconv = Iconv::getInstance();
    EXPECT_EQ(iconv, Iconv::getInstance());
    EXPECT_EQ(iconv->convert("请选择清晰度"), "请选择清晰度");
    EXPECT_EQ(iconv->convert("播放中......"), "播放中......");
    EXPECT_EQ(iconv->convert(""), "");
    EXPECT_EQ(iconv->convert(nullptr), "");
}

TEST(Iconv, CacheNamesReplaceSeparatorsByteForByte) {
    struct Case {
        const char* name;
        std::string url;
        std::string cacheName;
    };
    const Case cases[] = {
        {"no separators", "picture.png", "picture.png"},
        {"scheme, host and path", "http://example.com/a.png", "http___example.com_a.png"},
        {"port and query", "http://127.0.0.1:8787/pictures/ad1.png?v=2",
         "http___127.0.0.1_8787_pictures_ad1.png?v=2"},
        {"backslashes", "a\\b\\c.png", "a_b_c.png"},
        {"Chinese path", "http://h/图片/广告.png", "http___h_图片_广告.png"},
        {"dots inside a name are kept", "http://h/../x.png", "http___h_.._x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Iconv::getInstance()->toCacheFileName(c.url);
        EXPECT_EQ(name, c.cacheName);
        EXPECT_EQ(name.size(), c.url.size());
    }
    // Addresses differing only in those three characters share a file.
    EXPECT_EQ(Iconv::getInstance()->toCacheFileName("http://h/a"),
              Iconv::getInstance()->toCacheFileName("http:\\\\h:a"));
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
    EXPECT_EQ(name.find_first_of(":/\\"), std::string::npos);
    EXPECT_EQ(iconv->toCacheFileName(longPng), name) << "the same address always names the same file";
    EXPECT_NE(iconv->toCacheFileName(base + "/other.png"), name);

    // No usable extension: the hash alone.
    EXPECT_EQ(iconv->toCacheFileName(base + "/noextension").size(), 16u);
    EXPECT_EQ(iconv->toCacheFileName(base + "/odd.p/g").size(), 16u);

    // Exactly at the limit the plain rule still holds.
    const std::string atLimit = "http://h/" + std::string(Iconv::kMaxCacheNameLength - 9, 'x');
    EXPECT_EQ(iconv->toCacheFileName(atLimit),
              "http___h_" + std::string(Iconv::kMaxCacheNameLength - 9, 'x'));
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
