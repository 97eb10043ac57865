// The demo city's log: what its lines show of a request, and the log on a
// file under a file-size limit, as scripts/run.sh keeps it.
#include "DemoCityProcess.h"

#include "support/TempFolder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vallorin::test::DemoCityProcess;

// Sends the request and reads the reply until the city closes; its status,
// or 0 when no reply came.
int replyStatus(const DemoCityProcess& city, const std::string& request) {
    const std::string reply = city.exchange(request);
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string get(const std::string& path, const std::string& headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
}

// A request's headers are shown by their name and value: well-formed UTF-8
// as it is; every other byte as \xNN, controls (C0, DEL and C1) and bytes
// that are not UTF-8 (a stray continuation, a cut sequence, an overlong
// form, a surrogate, a code point past U+10FFFF, 0xFF); a field over 256
// bytes cut between characters. Headers that carry credentials are shown
// by their length only, whatever the case of their names, and their values
// are nowhere in the log.
TEST(DemoCityLog, HeadersShowUtf8AsItIsEveryOtherByteEscapedAndCredentialsByLength) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string value;
        std::string shown;
    };
    const std::string a255(255, 'a');
    const Case cases[] = {
        {"X-Chinese", "\xe6\xb8\x85\xe6\xb2\xb3 \xe8\xb7\xaf\xe5\x8f\xa3", "清河 路口"},
        {"X-Four-Bytes", "light \xf0\x9f\x9a\xa6", "light 🚦"},
        {"X-Accents", "caf\xc3\xa9 \xc2\xa0", "café \xc2\xa0"},
        {"X-Tab", "a\tb", "a\\x09b"},
        {"X-C1", "a\xc2\x85z\xc2\x9b", "a\\xc2\\x85z\\xc2\\x9b"},
        {"X-Latin1", "caf\xe9", "caf\\xe9"},
        {"X-Continuation", "\x80x", "\\x80x"},
        {"X-Cut-Sequence", "\xe8\xb7z", "\\xe8\\xb7z"},
        {"X-Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"X-Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"X-Past-Unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"X-FF", "\xff\xfe", "\\xff\\xfe"},
        // 259 bytes: the character that would pass the 256th byte is left out whole.
        {"X-Cut", a255 + "\xe8\xb7\xaf" + "x", a255 + "...[+4 bytes]"},
        // 256 bytes: shown whole.
        {"X-Fits", a255.substr(2) + "\xe8\xb7\xaf", a255.substr(2) + "路"},
        {"apikey", "c20d8f1e4b97a36e05d2f8c14e9b7a30", "(32 bytes, not shown)"},
        {"authorization", "Bearer a-secret-token", "(21 bytes, not shown)"},
        {"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0", "(22 bytes, not shown)"},
        {"COOKIE", "session=a-secret-session", "(24 bytes, not shown)"},
    };
    std::string headers;
    for (const Case& c : cases) {
        headers += std::string(c.name) + ": " + c.value + "\r\n";
    }
    ASSERT_EQ(replyStatus(city, get("/Index/Link.html", headers)), 200);
    const std::vector<std::string> logged = city.requestsFor("/Index/Link.html");
    ASSERT_EQ(logged.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = "[" + std::string(c.name) + ": " + c.shown + "]";
        EXPECT_NE(logged.front().find(shown), std::string::npos) << shown << "\nin\n" << logged.front();
    }
    const std::string log = lark::test::readFile(city.logPath());
    for (const char* secret :
         {"c20d8f1e4b97a36e05d2f8c14e9b7a30", "a-secret-token", "cHJveHk6c2VjcmV0", "a-secret-session"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// Whether every character of the text is whole: each lead byte is followed
// by the continuation bytes it announces, and no continuation byte stands
// alone.
bool charactersWhole(const std::string& text) {
    size_t following = 0;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if ((c & 0xC0) == 0x80) {
            if (following == 0) {
                return false;
            }
            --following;
            continue;
        }
        if (following != 0) {
            return false;
        }
        following = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    }
    return following == 0;
}

// A line over 4096 bytes is cut to them between characters, with its marker,
// wherever the cut falls in a character (the padding moves it byte by byte).
TEST(DemoCityLog, ALongLineIsCutBetweenCharacters) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    std::string road;
    for (int i = 0; i < 80; ++i) {
        road += "\xe8\xb7\xaf"; // 路, 240 bytes in all
    }
    for (int padding = 0; padding < 3; ++padding) {
        SCOPED_TRACE(padding);
        std::string headers = "X-Padding: " + std::string(size_t(padding) + 1, 'p') + "\r\n";
        for (int i = 0; i < 20; ++i) {
            headers += "X-Road-" + std::to_string(i) + ": " + road + "\r\n";
        }
        const std::string path = "/Index/Link.html?padding=" + std::to_string(padding);
        ASSERT_EQ(replyStatus(city, get(path, headers)), 200);
        std::string line;
        for (const std::string& logged : city.logLines()) {
            if (logged.find("query=padding=" + std::to_string(padding) + " ") != std::string::npos) {
                line = logged;
            }
        }
        EXPECT_LE(line.size(), 4096u);
        EXPECT_NE(line.find("...[+"), std::string::npos) << "cut with its marker";
        EXPECT_TRUE(charactersWhole(line)) << line;
    }
}

// The refusal lines show the method (cut at 16 bytes) and the path the same
// way: a cut never splits a character, and bytes that are not UTF-8 are
// escaped.
TEST(DemoCityLog, RefusalLinesCutBetweenCharactersAndEscapeWhatIsNotUtf8) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string requestLine;
        std::string logged;
    };
    const Case cases[] = {
        {"a method cut before its 16th byte's character", "GETGETGETGETGET\xc3\xa9 /x HTTP/1.1",
         "refused 400 GETGETGETGETGET...[+2 bytes] /x: a method that is not a token"},
        {"a method whose character ends at its 16th byte", "GETGETGETGETGE\xc3\xa9 /x HTTP/1.1",
         "refused 400 GETGETGETGETGE\xc3\xa9 /x: a method that is not a token"},
        {"a path with UTF-8 and a stray byte", "GET /\xe8\xb7\xaf\xff HTTP/1.1",
         "refused 400 GET /路\\xff: a byte over 0x7F in the request target"},
        {"a path with a C1 control",
         "GET /a\xc2\x9b"
         "1m HTTP/1.1",
         "refused 400 GET /a\\xc2\\x9b1m: a byte over 0x7F in the request target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyStatus(city, c.requestLine + "\r\nHost: 127.0.0.1\r\n\r\n"), 400);
        const std::vector<std::string> lines = city.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.logged);
    }
}

// Under a file-size limit (`ulimit -f`) with its log on a file, as run.sh
// keeps it, the city serves every request when the log reaches the limit,
// which used to end it (SIGXFSZ: with 2 KiB, 14 of 40 requests answered).
// The lines past the limit are lost whole: the log holds whole lines up to
// the limit. It then ends as asked, with status 0.
TEST(DemoCityLog, UnderAFileSizeLimitTheCityServesOnAndLosesTheLinesPastIt) {
    constexpr long kLimit = 2048;
    constexpr int kRequests = 40;
    DemoCityProcess city({}, kLimit);
    ASSERT_TRUE(city.running());
    int answered = 0;
    for (int i = 0; i < kRequests; ++i) {
        answered += replyStatus(city, get("/Index/Link.html?n=" + std::to_string(i))) == 200;
    }
    EXPECT_EQ(answered, kRequests);

    const std::string log = lark::test::readFile(city.logPath());
    EXPECT_LE(log.size(), size_t(kLimit));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "the last line is whole";
    const std::vector<std::string> requests = city.requestsFor("/Index/Link.html");
    // The limit was reached: some lines were kept, the later ones lost.
    EXPECT_GT(requests.size(), 5u);
    EXPECT_LT(requests.size(), size_t(kRequests));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].rfind("request GET /Index/Link.html query=n=" + std::to_string(i) + " ", 0), 0u)
            << requests[i];
        EXPECT_EQ(requests[i].back(), ']') << requests[i];
    }

    const int status = city.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? std::string("killed by ") + strsignal(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)));
}

} // namespace
