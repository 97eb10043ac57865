// The demo city against clients that try to stop it: slow heads, oversized
// heads and bodies, and crowds of live-stream viewers. Each test starts its
// own demo city and speaks raw HTTP to it over loopback.
#include "DemoCityProcess.h"

#include "support/HangLimit.h"
#include "support/TempFolder.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vallorin::test::DemoCityProcess;
using Clock = std::chrono::steady_clock;

// The hang limit in whole seconds, for socket timeouts.
int hangSeconds() {
    return static_cast<int>(lark::test::hangLimit().count());
}

// A connected socket whose reads give up after `seconds` (at first: only a hang); -1 when
// it cannot connect.
int connectTo(int port, int seconds = hangSeconds()) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// What the server sends until the head's blank line, or until it closes.
std::string readHead(int fd) {
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1) {
        head += byte;
    }
    return head;
}

// The status of the reply's first line ("HTTP/1.1 404 ..." gives 404); 0 for none.
int statusOf(const std::string& head) {
    return head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
}

// Sends the request (as far as the server takes it) and returns the reply's status.
int statusFor(int port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return 0;
    }
    sendAll(fd, request); // the server may refuse before it has taken it all
    const int status = statusOf(readHead(fd));
    close(fd);
    return status;
}

// The status of an ordinary request (the advertising links); 0 when no reply came.
// The caller keeps its other clients connected meanwhile: a server they starved would
// not answer until the hang limit.
int ordinaryRequest(int port) {
    const int fd = connectTo(port);
    int status = 0;
    if (fd >= 0 &&
        sendAll(fd, "GET /Index/Link.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        status = statusOf(readHead(fd));
    }
    if (fd >= 0) {
        close(fd);
    }
    return status;
}

// The statuses of the replies sent on the connection until the server closed
// it, each reply's body passed over by its length.
std::vector<int> statusesUntilClosed(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    std::vector<int> statuses;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t headEnd = bytes.find("\r\n\r\n", at);
        const std::string head = bytes.substr(at, headEnd == std::string::npos ? headEnd : headEnd + 4 - at);
        statuses.push_back(statusOf(head));
        const size_t length = head.find("\r\nContent-Length: ");
        if (headEnd == std::string::npos || length == std::string::npos) {
            break;
        }
        at = headEnd + 4 + std::strtoul(head.c_str() + length + 18, nullptr, 10);
    }
    return statuses;
}

size_t linesStartingWith(const DemoCityProcess& city, const std::string& start) {
    const std::vector<std::string> lines = city.logLines();
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// The ffmpeg processes whose parent is `parent`, found through /proc.
size_t ffmpegChildren(pid_t parent) {
    size_t count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return 0;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold spaces, the last ')' ends it.
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            line.substr(open + 1, close - open - 1) == "ffmpeg") {
            ++count;
        }
    }
    closedir(proc);
    return count;
}

template <typename Condition> bool waitFor(Condition condition, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A hundred clients each send a header line every second and never end
// their heads. They hold no worker: ordinary requests are answered while
// every one of them is still held, and each slow client is cut (408) once
// its head is 10 s late, not before, however many lines it sends. A client
// that sent an empty line alone asked nothing: at the deadline its connection
// just ends, without a reply or a log line.
TEST(DemoCityLimits, SlowHeadsAreCutAtTheDeadlineWhileOthersAreAnswered) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    const int idle = connectTo(city.port());
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(sendAll(idle, "\r\n"));
    constexpr int kSlowClients = 100;
    std::vector<int> slow;
    const auto opened = Clock::now();
    for (int i = 0; i < kSlowClients; ++i) {
        const int fd = connectTo(city.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, "GET /Index/Link.html HTTP/1.1\r\n"));
        slow.push_back(fd);
    }

    std::vector<int> cutAfterMs(slow.size(), -1);
    std::vector<std::string> replies(slow.size());
    std::vector<int> ordinary;
    size_t answeredWhileAllHeld = 0;
    int line = 0;
    // Only a server that never cuts them keeps this going to the hang limit.
    while (Clock::now() - opened < lark::test::hangLimit() &&
           std::count(cutAfterMs.begin(), cutAfterMs.end(), -1) > 0) {
        for (size_t i = 0; i < slow.size(); ++i) {
            if (cutAfterMs[i] >= 0) {
                continue;
            }
            pollfd entry{slow[i], POLLIN, 0};
            if (poll(&entry, 1, 0) == 1) {
                // The server spoke: its refusal, then the end of the connection.
                char buffer[512];
                ssize_t n;
                while ((n = recv(slow[i], buffer, sizeof(buffer), 0)) > 0) {
                    replies[i].append(buffer, static_cast<size_t>(n));
                }
                cutAfterMs[i] = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count());
                continue;
            }
            sendAll(slow[i], "X-Slow-" + std::to_string(line) + ": still coming\r\n");
        }
        ++line;
        const bool allHeld = std::count(cutAfterMs.begin(), cutAfterMs.end(), -1) == kSlowClients;
        ordinary.push_back(ordinaryRequest(city.port()));
        // Answered before the server spoke to any slow client (none has been cut yet).
        bool noneCut = allHeld;
        for (size_t i = 0; noneCut && i < slow.size(); ++i) {
            pollfd entry{slow[i], POLLIN, 0};
            noneCut = poll(&entry, 1, 0) == 0;
        }
        answeredWhileAllHeld += noneCut && ordinary.back() == 200;
        // Until the server speaks to a slow client still held, or its next line is due.
        std::vector<pollfd> held;
        for (size_t i = 0; i < slow.size(); ++i) {
            if (cutAfterMs[i] < 0) {
                held.push_back({slow[i], POLLIN, 0});
            }
        }
        poll(held.data(), held.size(), 1000);
    }
    for (int fd : slow) {
        close(fd);
    }

    for (size_t i = 0; i < ordinary.size(); ++i) {
        SCOPED_TRACE("ordinary request " + std::to_string(i));
        EXPECT_EQ(ordinary[i], 200);
    }
    EXPECT_GE(answeredWhileAllHeld, 1u) << "the slow clients held the server until they were cut";
    for (size_t i = 0; i < slow.size(); ++i) {
        SCOPED_TRACE("slow client " + std::to_string(i));
        // However late: a later cut only means a slower machine; one that never came is a fault.
        ASSERT_NE(cutAfterMs[i], -1) << "never cut";
        EXPECT_GE(cutAfterMs[i], 9000) << "cut before its deadline";
        EXPECT_EQ(statusOf(replies[i]), 408) << replies[i];
    }
    EXPECT_EQ(linesStartingWith(city, "refused 408 GET /Index/Link.html: "), slow.size());
    char byte;
    EXPECT_EQ(recv(idle, &byte, 1, 0), 0) << "the idle client is sent nothing before its connection ends";
    close(idle);
    EXPECT_EQ(linesStartingWith(city, "refused 408 "), slow.size());
}

// Heads beyond the caps are refused without being read whole, and no log
// line grows with what a client sends; a long field is cut with a marker.
TEST(DemoCityLimits, OversizedHeadsAreRefusedAndLogLinesStayBounded) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    std::string manyLines = "GET /many HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 100000; ++i) {
        manyLines += "X-Line-" + std::to_string(i) + ": v\r\n";
    }
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"a hundred thousand header lines", manyLines + "\r\n", 431},
        {"a header line of 8 MB", "GET /long HTTP/1.1\r\nX-Long: " + std::string(8 << 20, 'a') + "\r\n\r\n",
         431},
        {"a request line of 1 MB", "GET /" + std::string(1 << 20, 'b') + " HTTP/1.1\r\n\r\n", 414},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusFor(city.port(), c.request), c.status);
    }
    EXPECT_EQ(linesStartingWith(city, "refused 431 GET /many: "), 1u);
    EXPECT_EQ(linesStartingWith(city, "refused 431 GET /long: "), 1u);
    EXPECT_EQ(linesStartingWith(city, "refused 414 GET /bbbbbbbb"), 1u);

    // Within the caps but long: answered, and its log line cut.
    const std::string longValue(5000, 'c');
    EXPECT_EQ(statusFor(city.port(), "GET /Index/Link.html?" + std::string(3000, 'q') +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + longValue +
                                         "\r\nConnection: close\r\n\r\n"),
              200);
    const std::vector<std::string> requests = city.requestsFor("/Index/Link.html");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("[X-Long: ccc"), std::string::npos) << requests[0].substr(0, 200);
    EXPECT_NE(requests[0].find("...[+"), std::string::npos) << "a cut field is marked";
    EXPECT_NE(requests[0].find("[Host: 127.0.0.1]"), std::string::npos) << "short fields stay whole";
    for (const std::string& line : city.logLines()) {
        EXPECT_LE(line.size(), 4096u) << line.substr(0, 120);
    }
}

// A body beyond the cap is refused from its declared length, before any of
// it is read; one of unknown length is refused too; a small one is taken.
TEST(DemoCityLimits, BodiesDeclaredTooLargeAreRefusedUnread) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"4 GiB declared, a few bytes sent",
         "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4294967296\r\n\r\n" +
             std::string(1000, 'x'),
         413},
        {"a length beyond any number",
         "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
        {"chunked", "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",
         411},
        {"a small body",
         "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
         404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The declared body never comes whole: a server that waited for it would answer
        // only when the head's deadline cut the connection (408), not with the refusal.
        EXPECT_EQ(statusFor(city.port(), c.request), c.status);
    }
    EXPECT_EQ(linesStartingWith(city, "refused 413 POST /upload: "), 1u);
}

// Heads that HTTP/1.1 forbids are refused with 400 and one log line, before
// a body is waited for: lengths that disagree (a first one of 0 included),
// white space or another byte that is not a name's before a colon, a field
// folded onto a continuation line, a line without a name and colon, a NUL
// byte or a CR that does not end its line, lines ending in LF alone among
// lines ending in CRLF. Each would let two readers of the head see different
// fields. A length repeated with the same value stands.
TEST(DemoCityLimits, HeadsThatHttpForbidsAreRefused) {
    using namespace std::string_literals;
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* logged;
    };
    const auto post = [](const std::string& head) {
        return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "Connection: close\r\n\r\nhello";
    };
    const Case cases[] = {
        {"a length of 0, then another", post("Content-Length: 0\r\nContent-Length: 5\r\n"), 400,
         "malformed Content-Length"},
        {"two lengths", post("Content-Length: 5\r\nContent-Length: 3\r\n"), 400, "malformed Content-Length"},
        {"a space before the colon", post("Transfer-Encoding : chunked\r\n"), 400,
         "white space before a header's colon"},
        {"a tab before the colon", post("Content-Length\t: 5\r\n"), 400,
         "white space before a header's colon"},
        {"a folded line", post("X-Note: one\r\n  two\r\nContent-Length: 5\r\n"), 400,
         "obsolete line folding"},
        {"a line without a colon", post("Content-Length 5\r\n"), 400, "malformed header line"},
        {"an empty name", post(": 5\r\n"), 400, "malformed header line"},
        {"a NUL in a name", post("Content-Length\0X: 50\r\n"s), 400, "a NUL byte in the head"},
        {"a NUL in a value", post("X-Note: one\0two\r\nContent-Length: 5\r\n"s), 400,
         "a NUL byte in the head"},
        {"a bare CR in a value", post("X-Note: one\rContent-Length: 50\r\n"), 400, "a CR that ends no line"},
        {"a bare CR in the request line",
         "POST /upload HTTP/1.1\rX\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 400,
         "a CR that ends no line"},
        {"a vertical tab before the colon", post("Content-Length\v: 50\r\n"), 400,
         "a header name that is not a token"},
        {"a form feed before the colon", post("Content-Length\f: 50\r\n"), 400,
         "a header name that is not a token"},
        {"a space inside a name", post("Content Length: 50\r\n"), 400, "a header name that is not a token"},
        {"another control byte in a value", post("X-Note: one\x01two\r\n"), 400,
         "a control byte in a header value"},
        {"a line ending in LF alone", post("X-Note: one\nContent-Length: 5\r\n"), 400,
         "lines ending in LF alone and in CRLF in one head"},
        {"the same length twice", post("Content-Length: 5\r\ncontent-length: 5\r\n"), 404, nullptr},
        {"a value with a tab and bytes beyond ASCII",
         post("X-Note: one\ttwo \xc3\xa9\r\nContent-Length: 5\r\n"), 404, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = std::string("refused 400 POST /upload: ") + (c.logged ? c.logged : "");
        const size_t refusedBefore = linesStartingWith(city, "refused ");
        const size_t loggedBefore = linesStartingWith(city, line);
        EXPECT_EQ(statusFor(city.port(), c.request), c.status);
        EXPECT_EQ(linesStartingWith(city, "refused "), refusedBefore + (c.logged ? 1 : 0)) << "one log line";
        if (c.logged) {
            EXPECT_EQ(linesStartingWith(city, line), loggedBefore + 1);
        }
    }
}

// Request lines and Host lines that HTTP/1.1 forbids are refused as the
// heads above are: 400, one log line with the method and path shown without
// their control bytes, and the connection closed, so that the request sent
// behind each is never answered. A byte beyond ASCII in the target is
// refused as a control byte is, and a method the server does not implement
// gets 501 the same way. HTTP/1.1 names its host exactly once (an empty name
// will do); HTTP/1.0 need not name it. Empty lines before a request line are
// let go as long as the head stays within its size; a head whose lines end in
// LF alone is refused as well.
TEST(DemoCityLimits, RequestLinesAndHostsThatHttpForbidsAreRefusedAndTheConnectionClosed) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string request;
        std::vector<int> statuses; ///< its reply's and then the request's behind it, if any
        const char* logged;
    };
    const std::string host = "Host: 127.0.0.1\r\n";
    const auto get = [](const std::string& requestLine, const std::string& head) {
        return requestLine + "\r\n" + head + "\r\n";
    };
    const std::string link = "GET /Index/Link.html HTTP/1.1";
    const Case cases[] = {
        {"no Host", get(link, ""), {400}, "refused 400 GET /Index/Link.html: no Host header"},
        {"two Hosts",
         get(link, host + "host: 127.0.0.1\r\n"),
         {400},
         "refused 400 GET /Index/Link.html: more than one Host header"},
        {"two Hosts in HTTP/1.0",
         get("GET /Index/Link.html HTTP/1.0", host + host),
         {400},
         "refused 400 GET /Index/Link.html: more than one Host header"},
        {"a method that is not a token",
         get("G@T /Index/Link.html HTTP/1.1", host),
         {400},
         "refused 400 G@T /Index/Link.html: a method that is not a token"},
        {"a control byte in the method",
         get("G\x01T /Index/Link.html HTTP/1.1", host),
         {400},
         "refused 400 G\\x01T /Index/Link.html: a method that is not a token"},
        {"a control byte in the target",
         get("GET /Index/Link\x01.html HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/Link\\x01.html: a control byte in the request target"},
        {"a tab in the target",
         get("GET /Index/\tLink.html HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/\\x09Link.html: a control byte in the request target"},
        {"DEL ending the target",
         get("GET /Index/Link.html\x7f HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/Link.html\\x7f: a control byte in the request target"},
        // A target is ASCII: UTF-8 goes percent-encoded, and raw it reads differently by reader.
        {"raw UTF-8 in the path",
         get("GET /Index/\xe4\xb8\xad.html HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/\xe4\xb8\xad.html: a byte over 0x7F in the request target"},
        {"raw UTF-8 in the query",
         get("GET /Index/Link.html?region=\xe4\xb8\xad HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/Link.html: a byte over 0x7F in the request target"},
        {"the bytes 0x80 and 0xFF ending the target",
         get("GET /Index/Link.html?q=\x80\xff HTTP/1.1", host),
         {400},
         "refused 400 GET /Index/Link.html: a byte over 0x7F in the request target"},
        {"percent-encoded UTF-8 in the query",
         get("GET /Index/Link.html?region=%E4%B8%AD HTTP/1.1", host),
         {200, 200},
         nullptr},
        // Methods are case-sensitive tokens; the server answers GET, HEAD, POST, PUT,
        // DELETE, OPTIONS and PATCH.
        {"a method in lower case",
         get("get /Index/Link.html HTTP/1.1", host),
         {501},
         "refused 501 get /Index/Link.html: a method that is not implemented"},
        {"a method no one implements",
         get("FOO /Index/Link.html HTTP/1.1", host),
         {501},
         "refused 501 FOO /Index/Link.html: a method that is not implemented"},
        {"TRACE",
         get("TRACE /Index/Link.html HTTP/1.1", host),
         {501},
         "refused 501 TRACE /Index/Link.html: a method that is not implemented"},
        {"CONNECT",
         get("CONNECT 127.0.0.1:80 HTTP/1.1", host),
         {501},
         "refused 501 CONNECT 127.0.0.1:80: a method that is not implemented"},
        {"PRI over HTTP/1.1",
         get("PRI * HTTP/1.1", host),
         {501},
         "refused 501 PRI *: a method that is not implemented"},
        {"HEAD", get("HEAD /Index/Link.html HTTP/1.1", host + "Connection: close\r\n"), {200}, nullptr},
        {"OPTIONS", get("OPTIONS * HTTP/1.1", host), {404, 200}, nullptr},
        {"a minor version of two digits",
         get("GET /Index/Link.html HTTP/1.10", host),
         {400},
         "refused 400 GET /Index/Link.html: malformed HTTP version"},
        {"a version in lower case",
         get("GET /Index/Link.html http/1.1", host),
         {400},
         "refused 400 GET /Index/Link.html: malformed HTTP version"},
        {"a version without its minor",
         get("GET /Index/Link.html HTTP/1", host),
         {400},
         "refused 400 GET /Index/Link.html: malformed HTTP version"},
        {"HTTP/2.0 over this framing",
         get("GET /Index/Link.html HTTP/2.0", host),
         {400},
         "refused 400 GET /Index/Link.html: HTTP/2.0 is not served"},
        {"an empty line, then a malformed request line",
         "\r\n" + get("G@T /Index/Link.html HTTP/1.1", host),
         {400},
         "refused 400 G@T /Index/Link.html: a method that is not a token"},
        {"empty lines beyond the head's size",
         std::string(40000, '\n') + get(link, host),
         {431},
         "refused 431  : head over 32768 bytes"},
        {"an empty Host", get(link, "Host:\r\n"), {200, 200}, nullptr},
        // HTTP/1.0 ends the connection after its reply.
        {"HTTP/1.0 without Host", get("GET /Index/Link.html HTTP/1.0", ""), {200}, nullptr},
        {"an empty line before the request line", "\r\n" + get(link, host), {200, 200}, nullptr},
        {"an LF alone before the request line", "\n" + get(link, host), {200, 200}, nullptr},
        // The server behind the front reads lines ending in CRLF only.
        {"lines ending in LF alone",
         link + "\n" + "Host: 127.0.0.1\n\n",
         {400},
         "refused 400 GET /Index/Link.html: lines ending in LF alone"},
        {"several empty lines before the request line", "\r\n\n\r\n" + get(link, host), {200, 200}, nullptr},
        {"an empty line after a body",
         "POST /upload HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello\r\n",
         {404, 200},
         nullptr},
    };
    const std::string behind = get(link, host + "Connection: close\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t refusedBefore = linesStartingWith(city, "refused ");
        const size_t loggedBefore = c.logged ? linesStartingWith(city, c.logged) : 0;
        const int fd = connectTo(city.port());
        ASSERT_GE(fd, 0);
        sendAll(fd, c.request + behind); // a refusal may come before it is all sent
        EXPECT_EQ(statusesUntilClosed(fd), c.statuses);
        close(fd);
        EXPECT_EQ(linesStartingWith(city, "refused "), refusedBefore + (c.logged ? 1 : 0)) << "one log line";
        if (c.logged) {
            EXPECT_EQ(linesStartingWith(city, c.logged), loggedBefore + 1);
        }
    }
}

// Requests sent one after another on one connection, the second before the
// first is answered, get their replies in order; the connection stays open.
TEST(DemoCityLimits, RequestsSentAheadOnOneConnectionAreAnsweredInOrder) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    const int fd = connectTo(city.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "POST /first HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc"
                            "GET /Index/Link.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(statusOf(readHead(fd)), 404);
    ASSERT_TRUE(city.waitForRequests("/Index/Link.html", 1));
    // The first reply's body comes before the second reply's head.
    std::string rest;
    char byte;
    while (rest.find("HTTP/1.1 200") == std::string::npos && recv(fd, &byte, 1, 0) == 1) {
        rest += byte;
    }
    EXPECT_NE(rest.find("HTTP/1.1 200"), std::string::npos) << rest;
    ASSERT_TRUE(sendAll(fd, "GET /ad/1.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    rest.clear();
    while (rest.find("HTTP/1.1 200") == std::string::npos && recv(fd, &byte, 1, 0) == 1) {
        rest += byte;
    }
    EXPECT_NE(rest.find("HTTP/1.1 200"), std::string::npos) << "a third request on the same connection";
    close(fd);
    EXPECT_EQ(city.logLines()[1].rfind("request POST /first ", 0), 0u) << city.logLines()[1];
}

// A viewer of a live stream: its connection, and the bytes it was sent.
struct Viewer {
    int fd = -1;
    int status = 0;
    std::string body; ///< chunked, as sent
};

// The stream's bytes from a chunked body (as far as whole chunks came).
std::string unchunked(const std::string& body) {
    std::string bytes;
    size_t at = 0;
    while (true) {
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos) {
            return bytes;
        }
        const size_t size = std::stoul(body.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0 || lineEnd + 2 + size > body.size()) {
            return bytes;
        }
        bytes.append(body, lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

Viewer watch(int port, const std::string& path) {
    Viewer viewer;
    viewer.fd = connectTo(port);
    if (viewer.fd >= 0 &&
        sendAll(viewer.fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        viewer.status = statusOf(readHead(viewer.fd));
    }
    return viewer;
}

// Reads what each viewer was sent so far, waiting at most a moment.
void readStreams(std::vector<Viewer>& viewers) {
    for (Viewer& viewer : viewers) {
        pollfd entry{viewer.fd, POLLIN, 0};
        char buffer[64 * 1024];
        while (poll(&entry, 1, 0) == 1) {
            const ssize_t n = recv(viewer.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            viewer.body.append(buffer, static_cast<size_t>(n));
        }
    }
}

// Twenty viewers of one camera share one encoder, which stops a few seconds
// after the last of them left; ordinary requests are answered meanwhile.
TEST(DemoCityLimits, ViewersOfOneStreamShareOneEncoder) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    std::vector<Viewer> viewers;
    const auto allWatch = [&] {
        readStreams(viewers);
        return std::all_of(viewers.begin(), viewers.end(),
                           [](const Viewer& v) { return unchunked(v.body).size() > 20 * 188; });
    };
    // Nineteen from the start, and one more once the stream flows.
    for (int i = 0; i < 20; ++i) {
        if (i == 19) {
            EXPECT_TRUE(waitFor(allWatch, lark::test::hangLimit()));
        }
        viewers.push_back(watch(city.port(), "/live/3.ts?camera=3&subtype=1"));
        ASSERT_EQ(viewers.back().status, 200) << "viewer " << i;
    }
    EXPECT_TRUE(waitFor(allWatch, lark::test::hangLimit())) << "every viewer is sent the stream";
    EXPECT_TRUE(waitFor([&] { return ffmpegChildren(city.pid()) >= 1; }, lark::test::hangLimit()));
    EXPECT_EQ(ffmpegChildren(city.pid()), 1u);
    EXPECT_EQ(linesStartingWith(city, "encoder started /live/3.ts "), 1u);
    // Each viewer, however late it joined, starts on a packet's sync byte.
    for (const Viewer& viewer : viewers) {
        const std::string stream = unchunked(viewer.body);
        size_t synced = 0;
        for (size_t at = 0; at < stream.size(); at += 188) {
            synced += stream[at] == 0x47;
        }
        EXPECT_EQ(synced, (stream.size() + 187) / 188);
    }
    EXPECT_EQ(ordinaryRequest(city.port()), 200) << "answered while the viewers are connected";

    for (Viewer& viewer : viewers) {
        close(viewer.fd);
    }
    EXPECT_TRUE(waitFor([&] { return linesStartingWith(city, "stream ended /live/3.ts") == viewers.size(); },
                        lark::test::hangLimit()));
    EXPECT_TRUE(waitFor([&] { return ffmpegChildren(city.pid()) == 0; }, lark::test::hangLimit()))
        << "the encoder stops after its last viewer left";
    EXPECT_EQ(linesStartingWith(city, "encoder stopped /live/3.ts "), 1u);
}

// An encoder whose output comes in pieces that split packets: a viewer who
// joins later still starts on a packet's sync byte, and reads whole packets.
TEST(DemoCityLimits, ALateViewerStartsOnAPacketBoundary) {
    lark::test::TempFolder folder;
    folder.write("encoder",
                 "#!/usr/bin/env python3\n"
                 "import sys, time\n"
                 "n = 0\n"
                 "while True:\n"
                 "    data = b''.join(bytes([0x47]) + bytes([(n + i) % 256]) * 187 for i in range(10))\n"
                 "    n += 10\n"
                 "    for at in range(0, len(data), 100):\n"
                 "        sys.stdout.buffer.write(data[at:at + 100])\n"
                 "        sys.stdout.buffer.flush()\n"
                 "        time.sleep(0.002)\n");
    ASSERT_EQ(chmod((folder / "encoder").c_str(), 0700), 0);
    setenv("DEMO_CITY_FFMPEG", (folder / "encoder").c_str(), 1);
    DemoCityProcess city;
    unsetenv("DEMO_CITY_FFMPEG");
    ASSERT_TRUE(city.running());

    std::vector<Viewer> viewers = {watch(city.port(), "/live/5.ts")};
    ASSERT_EQ(viewers[0].status, 200);
    ASSERT_TRUE(waitFor(
        [&] {
            readStreams(viewers);
            return unchunked(viewers[0].body).size() > 50 * 188;
        },
        lark::test::hangLimit()));
    viewers.push_back(watch(city.port(), "/live/5.ts"));
    ASSERT_EQ(viewers[1].status, 200);
    ASSERT_TRUE(waitFor(
        [&] {
            readStreams(viewers);
            return unchunked(viewers[1].body).size() > 50 * 188;
        },
        lark::test::hangLimit()));
    for (const Viewer& viewer : viewers) {
        const std::string stream = unchunked(viewer.body);
        EXPECT_EQ(stream.size() % 188, 0u);
        size_t synced = 0;
        for (size_t at = 0; at < stream.size(); at += 188) {
            synced += stream[at] == 0x47;
        }
        EXPECT_EQ(synced, (stream.size() + 187) / 188);
        close(viewer.fd);
    }
    EXPECT_NE(unchunked(viewers[1].body)[1], unchunked(viewers[0].body)[1]) << "the second joined later";
}

// Seventy viewers: one of each of the 24 streams first, then more of the
// streams being encoded. Encoders and viewers stay bounded, viewers beyond
// are refused at once (503), and an ordinary request is still answered.
TEST(DemoCityLimits, ACrowdOfViewersIsBoundedAndStarvesNoOtherRequest) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    std::vector<Viewer> viewers;
    for (int i = 0; i < 70; ++i) {
        const int camera = 1 + (i < 24 ? i % 12 : i % 8);
        const int subtype = i < 24 ? i / 12 : 0;
        viewers.push_back(
            watch(city.port(), "/live/" + std::to_string(camera) + ".ts?subtype=" + std::to_string(subtype)));
    }
    const size_t watching = static_cast<size_t>(
        std::count_if(viewers.begin(), viewers.end(), [](const Viewer& v) { return v.status == 200; }));
    const size_t refused = static_cast<size_t>(
        std::count_if(viewers.begin(), viewers.end(), [](const Viewer& v) { return v.status == 503; }));
    EXPECT_EQ(watching + refused, viewers.size());
    EXPECT_GE(watching, 24u);
    EXPECT_LE(watching, 32u);
    EXPECT_EQ(linesStartingWith(city, "encoder started "), 8u);
    // An encoder just started may not have become ffmpeg yet (between fork and exec it
    // still carries the server's name): wait for it, then no more than the eight.
    EXPECT_TRUE(waitFor([&] { return ffmpegChildren(city.pid()) >= 8; }, lark::test::hangLimit()));
    EXPECT_EQ(ffmpegChildren(city.pid()), 8u);
    EXPECT_EQ(linesStartingWith(city, "no encoder for "), 16u);
    EXPECT_GE(linesStartingWith(city, "refused 503 GET /live/"), 1u) << "viewers beyond the bound";
    EXPECT_EQ(ordinaryRequest(city.port()), 200) << "answered while the viewers are connected";
    for (Viewer& viewer : viewers) {
        close(viewer.fd);
    }
}

} // namespace
