// What a request puts on the wire and what its response holds, performed on the test's
// own thread.
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using lark::network::HttpClient;
using lark::network::HttpRequest;
using lark::network::HttpResponse;
using lark::test::HttpTestServer;
using lark::test::RecordedRequest;
using lark::test::ScriptedResponse;
using Type = HttpRequest::Type;

// Copies the pointed-to bytes into a string so that header and body buffers can be compared as
// text. The pointer must not be null.
std::string text(const std::vector<char>* bytes) {
    return std::string(bytes->begin(), bytes->end());
}

// Owns a request and its response for one synchronous perform.
struct Exchange {
    explicit Exchange(const std::string& url, Type type = Type::Get) : request(new HttpRequest()) {
        request->setUrl(url);
        request->setRequestType(type);
    }
    // The response is built from the request in perform, so it is released first and the request
    // after it.
    ~Exchange() {
        lark::safeRelease(response);
        lark::safeRelease(request);
    }
    // Runs the request on the calling thread. It returns only after performRequest has filled the
    // response and, on failure, errorBuffer.
    HttpResponse* perform() {
        response = new HttpResponse(request);
        HttpClient::performRequest(response, errorBuffer, 30);
        return response;
    }
    HttpRequest* request;
    HttpResponse* response = nullptr;
    // The buffer is zero-filled so that it reads as an empty C string when performRequest writes
    // nothing into it. The failure test compares this text with the response's own error text.
    char errorBuffer[HttpClient::kErrorBufferSize] = {0};
};

class HttpClientWireTest : public ::testing::Test {
protected:
    // If the server cannot start, the test stops here and shows the server's own error text.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

    // Expects exactly one recorded request. When none was recorded it returns an empty
    // RecordedRequest, so the later checks fail instead of reading past the end.
    RecordedRequest only() {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    HttpTestServer server;
};

// The server keeps every request across loop passes, so each case counts the requests before it
// runs and checks the newest one. Type::Unset still goes out as GET.
TEST_F(HttpClientWireTest, MethodTexts) {
    const std::pair<Type, std::string> cases[] = {
        {Type::Get, "GET"},       {Type::Post, "POST"}, {Type::Put, "PUT"},
        {Type::Delete, "DELETE"}, {Type::Unset, "GET"},
    };
    for (const auto& [type, method] : cases) {
        SCOPED_TRACE(method);
        size_t before = server.requests().size();
        Exchange exchange(server.url("/cameras?city=vallorin"), type);
        EXPECT_TRUE(exchange.perform()->isSucceed()) << exchange.response->getErrorBuffer();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().requestLine, method + " /cameras?city=vallorin HTTP/1.1");
    }
}

// POST always sends Content-Length, even "Content-Length: 0". PUT sends it only for a non-empty
// body but always adds the form Content-Type. A body whose first byte is zero counts as no body:
// the 4-byte "\0a=1" goes out as an empty POST. GET and DELETE drop their data.
TEST_F(HttpClientWireTest, BodyIsSentForPostAndPutUnlessItStartsWithAZeroByte) {
    const std::string form = "application/x-www-form-urlencoded";
    struct Case {
        const char* name;
        Type type;
        std::string data;
        std::string expectedBody;
        bool expectContentLength;
        std::string expectedContentType; // empty: no Content-Type line
    };
    const Case cases[] = {
        {"POST with a body", Type::Post, "a=1&b=2", "a=1&b=2", true, ""},
        {"POST whose body starts with 0", Type::Post, std::string("\0a=1", 4), "", true, ""},
        {"POST without a body", Type::Post, "", "", true, ""},
        {"PUT with a body", Type::Put, "x=9", "x=9", true, form},
        {"PUT without a body", Type::Put, "", "", false, form},
        {"PUT whose body starts with 0", Type::Put, std::string("\0x", 2), "", false, form},
        {"GET with data", Type::Get, "ignored", "", false, ""},
        {"DELETE with data", Type::Delete, "ignored", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = server.requests().size();
        Exchange exchange(server.url("/body"), c.type);
        exchange.request->setRequestData(c.data.data(), c.data.size());
        EXPECT_TRUE(exchange.perform()->isSucceed()) << exchange.response->getErrorBuffer();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& wire = requests.back();
        EXPECT_EQ(wire.body, c.expectedBody);
        // Checks that nothing follows the body. For "a=1&b=2" the raw size must be the offset of
        // the blank line, plus 4 for CRLF CRLF, plus 7.
        EXPECT_EQ(wire.raw.size(), wire.raw.find("\r\n\r\n") + 4 + c.expectedBody.size());
        if (c.expectContentLength) {
            // The header value keeps the blank after the colon, hence the leading space.
            EXPECT_EQ(wire.header("Content-Length"), " " + std::to_string(c.expectedBody.size()));
        } else {
            EXPECT_FALSE(wire.hasHeader("Content-Length"));
        }
        if (c.expectedContentType.empty()) {
            EXPECT_FALSE(wire.hasHeader("Content-Type")) << wire.header("Content-Type");
        } else {
            EXPECT_EQ(wire.header("Content-Type"), " " + c.expectedContentType);
        }
        EXPECT_FALSE(wire.hasHeader("Expect"));
    }
}

// Each line is split at its first colon only, so the URL keeps its later colons. One space is put
// after the colon and blanks already there are kept: "X-Leading: one blank" becomes "X-Leading:
// one blank". A line with no colon repeats its text as the value, and "X-Empty:" goes out
// unchanged.
TEST_F(HttpClientWireTest, HeaderLinesAreSplitAtTheFirstColonAndSentInOrder) {
    Exchange exchange(server.url("/weather"));
    exchange.request->setHeaders({
        "apikey:0123abcd",
        "X-Leading: one blank",
        "X-Leading-Three:   three blanks",
        "X-Url:http://a.example/b:c",
        "Lonely",
        "X-Empty:",
    });
    EXPECT_TRUE(exchange.perform()->isSucceed()) << exchange.response->getErrorBuffer();
    RecordedRequest wire = only();
    const std::vector<std::string> expected = {
        "apikey: 0123abcd",
        "X-Leading:  one blank",
        "X-Leading-Three:    three blanks",
        "X-Url: http://a.example/b:c",
        "Lonely: Lonely",
        "X-Empty:",
    };
    // Keeps only the caller's lines, in wire order, so headers the client adds itself do not
    // disturb the comparison while the order is still checked.
    std::vector<std::string> ours;
    for (const std::string& line : wire.headerLines) {
        for (const std::string& want : expected) {
            if (line == want) {
                ours.push_back(line);
            }
        }
    }
    EXPECT_EQ(ours, expected) << wire.raw;
}

// When the caller supplies its own content-type in lowercase, the default form Content-Type of a
// PUT is not added as well. Both spellings are counted, and exactly one line must match.
TEST_F(HttpClientWireTest, PutContentTypeGivesWayToTheCallersOwn) {
    Exchange exchange(server.url("/put"), Type::Put);
    exchange.request->setRequestData("{}", 2);
    exchange.request->setHeaders({"content-type:application/json"});
    EXPECT_TRUE(exchange.perform()->isSucceed());
    RecordedRequest wire = only();
    int contentTypes = 0;
    for (const std::string& line : wire.headerLines) {
        contentTypes += line.rfind("Content-Type:", 0) == 0 || line.rfind("content-type:", 0) == 0;
    }
    EXPECT_EQ(contentTypes, 1) << wire.raw;
    EXPECT_EQ(wire.header("Content-Type"), " application/json");
    EXPECT_EQ(wire.body, "{}");
}

// The header text holds the status line and each header line joined by "\n", with no trailing
// newline or blank line. The 10 in Content-Length is the length of {"rel":[]}. The body arrives
// only through getResponseData, and the data string stays empty.
TEST_F(HttpClientWireTest, SuccessCarriesTheHeaderTextAndTheBody) {
    server.respond("/list",
                   {200, "Fine", {{"Content-Type", "application/json"}, {"X-Camera", "7"}}, "{\"rel\":[]}"});
    Exchange exchange(server.url("/list"));
    HttpResponse* response = exchange.perform();
    EXPECT_TRUE(response->isSucceed());
    EXPECT_EQ(response->getResponseCode(), 200);
    EXPECT_EQ(text(response->getResponseHeader()), "HTTP/1.1 200 OK\n"
                                                   "Content-Type: application/json\n"
                                                   "X-Camera: 7\n"
                                                   "Content-Length: 10\n"
                                                   "Connection: close");
    EXPECT_EQ(text(response->getResponseData()), "{\"rel\":[]}");
    EXPECT_TRUE(response->getErrorBuffer().empty());
    EXPECT_TRUE(response->getResponseDataString().empty());
}

// A 404 or 500 still counts as success and carries its code. The 13-byte "an error page" body is
// dropped, but its Content-Length line remains in the header text. Because the scripted reason is
// empty, the expected status line uses the standard reason phrase.
TEST_F(HttpClientWireTest, StatusOutsideTwoHundredsSucceedsWithCodeAndEmptyBody) {
    const std::pair<int, std::string> cases[] = {{404, "not found"}, {500, "internal server error"}};
    for (const auto& [status, statusText] : cases) {
        SCOPED_TRACE(status);
        server.respond("/missing", {status, "", {{"X-Why", "because"}}, "an error page"});
        Exchange exchange(server.url("/missing"));
        HttpResponse* response = exchange.perform();
        EXPECT_TRUE(response->isSucceed());
        EXPECT_EQ(response->getResponseCode(), status);
        EXPECT_TRUE(response->getResponseData()->empty());
        EXPECT_EQ(text(response->getResponseHeader()),
                  "HTTP/1.1 " + std::to_string(status) + " " + statusText +
                      "\nX-Why: because\nContent-Length: 13\nConnection: close");
        EXPECT_TRUE(response->getErrorBuffer().empty());
    }
}

// Both routes are scripted once and reused by both passes. Following the redirect records two
// requests, for /old and then /new, and yields the body of /new. Not following it leaves code 302,
// an empty body and the Location line in the header text.
TEST_F(HttpClientWireTest, RedirectsAreFollowedUnlessTheRequestAsksNotTo) {
    server.respond("/old", {302, "", {{"Location", "/new"}}, ""});
    server.respond("/new", {200, "", {}, "moved here"});
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "followed" : "not followed");
        const size_t before = server.requests().size();
        Exchange exchange(server.url("/old"));
        EXPECT_TRUE(exchange.request->isFollowRedirects());
        exchange.request->setFollowRedirects(follow);
        HttpResponse* response = exchange.perform();
        ASSERT_TRUE(response->isSucceed()) << response->getErrorBuffer();
        const std::string header = text(response->getResponseHeader());
        if (follow) {
            EXPECT_EQ(response->getResponseCode(), 200);
            EXPECT_EQ(text(response->getResponseData()), "moved here");
            EXPECT_EQ(server.requests().size(), before + 2);
        } else {
            EXPECT_EQ(response->getResponseCode(), 302);
            EXPECT_TRUE(response->getResponseData()->empty());
            // The newline on each side makes sure Location is a whole line in the middle of the
            // header text.
            EXPECT_NE(header.find("\nLocation: /new\n"), std::string::npos) << header;
            EXPECT_EQ(server.requests().size(), before + 1);
        }
    }
}

// Every failure gives code -1, non-empty error text, the same text in the caller's buffer, and
// empty header and data.
TEST_F(HttpClientWireTest, FailuresGiveMinusOneAndAMessage) {
    const std::string refused = lark::test::refusedUrl();

    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> headers;
        std::string expectedError; // empty: any non-empty text
    };
    const Case cases[] = {
        {"refused connection", refused, {}, ""},
        {"header line with CR LF",
         server.url("/"),
         {"X-Ok: 1", "X-Bad: a\r\nX-Injected: b"},
         "header line contains CR or LF"},
        {"header line with LF", server.url("/"), {"X-Bad: a\nb"}, "header line contains CR or LF"},
        {"header name with CR", server.url("/"), {"X-Bad\r: a"}, "header line contains CR or LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange exchange(c.url, Type::Post);
        exchange.request->setRequestData("a=1", 3);
        exchange.request->setHeaders(c.headers);
        HttpResponse* response = exchange.perform();
        EXPECT_FALSE(response->isSucceed());
        EXPECT_EQ(response->getResponseCode(), -1);
        EXPECT_FALSE(response->getErrorBuffer().empty());
        if (!c.expectedError.empty()) {
            EXPECT_EQ(response->getErrorBuffer(), c.expectedError);
        }
        EXPECT_EQ(std::string(exchange.errorBuffer), response->getErrorBuffer());
        EXPECT_TRUE(response->getResponseHeader()->empty());
        EXPECT_TRUE(response->getResponseData()->empty());
    }
    // The refused case goes to a different address, and the header cases are rejected before
    // connecting, so the test server never accepts a connection.
    EXPECT_EQ(server.connectionCount(), 0u) << "a refused header line must put nothing on the wire";
}

} // namespace
