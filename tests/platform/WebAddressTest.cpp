/*
 * Table-driven checks of WebAddress. One test covers resolving a reference against the address of
 * the page it appears on. The other covers splitting out the scheme and deciding whether an
 * address may be loaded. Each case is traced with SCOPED_TRACE, so a failure names its inputs.
 */
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lark::WebAddress;

// An empty expected string means the resolve is refused. That happens for an opaque base such as
// about:blank, an empty base or reference, or a reference holding a control byte.
TEST(WebAddressTest, ReferencesResolveAgainstThePageTheyAreOn) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    // Rules shown by the cases: "../" past the root stops at the root. A query-only reference
    // replaces the query, and a fragment keeps it. A scheme-relative reference takes the base's
    // scheme. An absolute reference is returned as written, even with an uppercase scheme. Outer
    // spaces are trimmed and inner ones become %20.
    const Case cases[] = {
        {"http://city.test/ad/1.html", "/ad/1/more.html", "http://city.test/ad/1/more.html"},
        {"http://city.test/ad/1.html", "more.html", "http://city.test/ad/more.html"},
        {"http://city.test/ad/x/y.html", "../z.html", "http://city.test/ad/z.html"},
        {"http://city.test/a.html", "../../../z.html", "http://city.test/z.html"},
        {"http://city.test/ad/1.html", "./", "http://city.test/ad/"},
        {"http://city.test", "page.html", "http://city.test/page.html"},
        {"https://city.test/a/b.html?x=1", "?y=2", "https://city.test/a/b.html?y=2"},
        {"https://city.test/a/b.html?x=1", "#top", "https://city.test/a/b.html?x=1#top"},
        {"https://city.test/a/b.html", "//cdn.test/c.html", "https://cdn.test/c.html"},
        {"http://city.test/a.html", "HTTPS://other.test/b", "HTTPS://other.test/b"},
        {"http://city.test/a.html", "javascript:go()", "javascript:go()"},
        {"http://city.test/a.html", "  my page.html ", "http://city.test/my%20page.html"},
        {"file:///res/", "next.html", "file:///res/next.html"},
        // Nothing to resolve against, or nothing to resolve.
        {"about:blank", "next.html", ""},
        {"", "next.html", ""},
        {"http://city.test/a.html", "", ""},
        {"http://city.test/a.html", "a\x01.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(WebAddress::resolve(c.base, c.reference), c.expected);
    }
}

// scheme() is returned lowercased ("HTTPS" gives "https") and empty when there is none. isLoadable
// needs http or https, a non-empty host after "//", and no raw space.
TEST(WebAddressTest, OnlyHttpAndHttpsWithAHostAreLoadable) {
    struct Case {
        const char* url;
        const char* scheme;
        bool loadable;
    };
    const Case cases[] = {
        {"http://city.test/ad/1.html", "http", true},
        {"HTTPS://city.test/", "https", true},
        {"http://127.0.0.1:8080", "http", true},
        {"file:///etc/passwd", "file", false},
        {"javascript:alert(1)", "javascript", false},
        {"ftp://city.test/x", "ftp", false},
        {"data:text/html,<p>x</p>", "data", false},
        {"rtsp://city.test/cam", "rtsp", false},
        {"http:/no-host", "http", false},
        {"http://", "http", false},
        {"http://city.test/a b", "http", false},
        {"/ad/1.html", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebAddress::scheme(c.url), c.scheme);
        EXPECT_EQ(WebAddress::isLoadable(c.url), c.loadable);
    }
}

} // namespace
