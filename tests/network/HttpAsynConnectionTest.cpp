/*
 * Drives HttpAsynConnection against a local HttpTestServer that plays scripted responses, and
 * checks what the connection reports once startRequest returns. startRequest runs the whole
 * transfer before returning, so each test reads the code, status text, header fields, body and
 * error text straight afterwards. Statuses outside the two hundreds keep their code and header
 * fields but drop the body. Redirects are followed to the final response. Transport failures,
 * bodies over HttpConnection::kMaxBodySize and untrusted certificates each leave an error text and
 * no data.
 */
#include "platform/HttpAsynConnection.h"
#include "core/HttpConnection.h"
#include "support/HttpTestServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using lark::test::refusedUrl;

using lark::network::HttpAsynConnection;
using lark::network::HttpConnection;
using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;

// Copies the received bytes into a string, so EXPECT_EQ can compare them with a literal and print
// them readably on failure.
std::string text(const std::vector<char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The default timeout of 30 seconds is only shortened by the idle case, which passes 1.
HttpConnection::Request get(const std::string& url, int timeoutSeconds = 30) {
    HttpConnection::Request request;
    request.method = "GET";
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

// Each test gets its own server, started in SetUp. If it fails to start, the ASSERT ends the test
// before any request is made.
class HttpAsynConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }
    HttpTestServer server;
};

TEST_F(HttpAsynConnectionTest, StatusOutsideTwoHundredsEndsAtTheHeadWithoutError) {
    struct Case {
        int status;
        std::string statusText;
        std::string expectedBody;
    };
    // 299 is still inside the two hundreds, so its body is kept. 304 and every code from 404 up
    // lose theirs.
    const Case cases[] = {
        {200, "OK", "the body"},   {201, "created", "the body"},
        {404, "not found", ""},    {500, "internal server error", ""},
        {304, "not modified", ""}, {299, "success", "the body"},
        {599, "server error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // One path per status, so the scripted responses do not replace one another on the server.
        std::string path = "/status" + std::to_string(c.status);
        server.respond(path, {c.status, "", {{"X-Answer", "42"}}, "the body"});
        HttpAsynConnection connection(server.url(path));
        connection.startRequest(get(server.url(path)));
        // The connection is finished the moment startRequest returns. Nothing has to be polled.
        EXPECT_TRUE(connection.isFinish());
        EXPECT_FALSE(connection.hasResponseError()) << connection.getResponseError();
        EXPECT_EQ(connection.getResponseCode(), c.status);
        EXPECT_EQ(connection.getStatusString(), c.statusText);
        EXPECT_EQ(text(connection.getResponseData()), c.expectedBody);
        ASSERT_FALSE(connection.getResponseHeader().empty());
        // The scripted field comes first in the header list, ahead of any field the server adds
        // itself.
        EXPECT_EQ(connection.getResponseHeader()[0], (HttpConnection::HeaderField{"X-Answer", "42"}));
    }
}

TEST_F(HttpAsynConnectionTest, FollowsRedirectsAndReportsTheFinalResponse) {
    // The chain uses a relative Location first and then an absolute URL, so both forms are
    // followed.
    server.respond("/old", {302, "", {{"Location", "/middle"}}, "moved"});
    server.respond("/middle", {301, "", {{"Location", server.url("/new")}}, ""});
    server.respond("/new", {200, "", {{"X-Final", "yes"}}, "arrived"});
    HttpAsynConnection connection(server.url("/old"));
    connection.startRequest(get(server.url("/old")));
    EXPECT_FALSE(connection.hasResponseError()) << connection.getResponseError();
    EXPECT_EQ(connection.getResponseCode(), 200);
    EXPECT_EQ(text(connection.getResponseData()), "arrived");
    // The header fields are those of the final response, not of either redirect.
    EXPECT_EQ(connection.getResponseHeader()[0], (HttpConnection::HeaderField{"X-Final", "yes"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/old");
    EXPECT_EQ(requests[1].target, "/middle");
    EXPECT_EQ(requests[2].target, "/new");
}

// A redirect whose Location is empty or blank leads nowhere: the transfer
// does not follow it, and it is the reply as any status outside the two
// hundreds is: its code and header fields, no body.
TEST_F(HttpAsynConnectionTest, ARedirectThatLeadsNowhereIsTheReply) {
    for (const std::string& location : {std::string(), std::string(" ")}) {
        SCOPED_TRACE("Location \"" + location + "\"");
        // The suffix is the Location's length, so the empty and blank cases use /nowhere0 and
        // /nowhere1.
        const std::string path = "/nowhere" + std::to_string(location.size());
        server.respond(path, {302, "", {{"X-Answer", "42"}, {"Location", location}}, "redirect body"});
        HttpAsynConnection connection(server.url(path));
        connection.startRequest(get(server.url(path)));
        EXPECT_FALSE(connection.hasResponseError()) << connection.getResponseError();
        EXPECT_EQ(connection.getResponseCode(), 302);
        // The scripted "redirect body" is dropped, as for any status outside the two hundreds.
        EXPECT_EQ(text(connection.getResponseData()), "");
        ASSERT_FALSE(connection.getResponseHeader().empty());
        EXPECT_EQ(connection.getResponseHeader()[0], (HttpConnection::HeaderField{"X-Answer", "42"}));
    }
}

TEST_F(HttpAsynConnectionTest, TransportFailuresGiveAnErrorText) {
    ScriptedResponse drop;
    drop.dropConnection = true;
    server.respond("/drop", drop);
    ScriptedResponse slow;
    slow.body = "late";
    // The server waits as long as the hang limit before answering, so the transfer's 1-second idle
    // limit ends it first.
    slow.delay = lark::test::hangLimit(); // never, for the transfer: only its idle limit ends it
    server.respond("/slow", slow);
    // /loop redirects to itself, so the transfer can only end at the redirect limit.
    server.respond("/loop", {302, "", {{"Location", "/loop"}}, ""});
    struct Case {
        const char* name;
        std::string url;
        int timeoutSeconds;
    };
    // The cases cover a refused connection, a connection cut during the reply, an idle timeout,
    // endless redirects, a URL that does not parse, and a scheme other than HTTP.
    const Case cases[] = {
        {"refused connection", refusedUrl(), 30},
        {"dropped connection", server.url("/drop"), 30},
        {"idle past the timeout", server.url("/slow"), 1},
        {"endless redirects", server.url("/loop"), 30},
        {"malformed URL", "http://[::1", 30},
        {"not an HTTP URL", "file:///etc/passwd", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAsynConnection connection(c.url);
        connection.startRequest(get(c.url, c.timeoutSeconds));
        EXPECT_TRUE(connection.isFinish());
        EXPECT_TRUE(connection.hasResponseError());
        EXPECT_FALSE(connection.getResponseError().empty());
        // A failed transfer keeps no partial body.
        EXPECT_TRUE(connection.getResponseData().empty());
    }
}

TEST_F(HttpAsynConnectionTest, BodyLargerThanTheLimitFails) {
    // The first body is exactly the limit. The second is one byte over it. The third is also one
    // byte over but sends no Content-Length, so the limit must be enforced while the body is read.
    ScriptedResponse atLimit{200, "", {}, std::string(HttpConnection::kMaxBodySize, 'x')};
    ScriptedResponse overLimit = atLimit;
    overLimit.body += 'y';
    ScriptedResponse overLimitUnsized = overLimit;
    overLimitUnsized.omitContentLength = true;
    server.respond("/at-limit", std::move(atLimit));
    server.respond("/over-limit", std::move(overLimit));
    server.respond("/over-limit-unsized", std::move(overLimitUnsized));

    HttpAsynConnection fits(server.url("/at-limit"));
    fits.startRequest(get(server.url("/at-limit")));
    EXPECT_FALSE(fits.hasResponseError()) << fits.getResponseError();
    EXPECT_EQ(fits.getResponseData().size(), HttpConnection::kMaxBodySize);

    for (const char* path : {"/over-limit", "/over-limit-unsized"}) {
        SCOPED_TRACE(path);
        HttpAsynConnection connection(server.url(path));
        connection.startRequest(get(server.url(path)));
        EXPECT_TRUE(connection.hasResponseError());
        EXPECT_EQ(connection.getResponseError(), "response body larger than 64 MiB");
        // Some bytes may already have arrived before the failure, but never more than the limit.
        EXPECT_LE(connection.getResponseData().size(), HttpConnection::kMaxBodySize);
    }
}

TEST_F(HttpAsynConnectionTest, DeclaredLengthOverTheLimitFailsBeforeTheBodyIsRead) {
    // The server declares 200 MB and sends 4 MiB before closing: none of it is kept.
    ScriptedResponse huge{200, "", {{"Content-Length", "200000000"}}, std::string(4u << 20, 'x')};
    // The server's own Content-Length is left out, so the scripted declaration of 200000000 bytes
    // is the one the client sees.
    huge.omitContentLength = true;
    server.respond("/huge", std::move(huge));

    HttpAsynConnection connection(server.url("/huge"));
    connection.startRequest(get(server.url("/huge")));
    EXPECT_TRUE(connection.hasResponseError());
    EXPECT_EQ(connection.getResponseError(), "response body larger than 64 MiB");
    // The data time stays 0 and the data stays empty: the declared length alone ended the
    // transfer.
    EXPECT_EQ(connection.getDataTime(), 0);
    EXPECT_TRUE(connection.getResponseData().empty());
}

TEST_F(HttpAsynConnectionTest, LogsTheStartAndTheResponse) {
    server.respond("/logged", {404, "", {}, ""});
    std::string url = server.url("/logged");
    HttpAsynConnection connection(url);
    ::testing::internal::CaptureStdout();
    connection.startRequest(get(url));
    std::string output = ::testing::internal::GetCapturedStdout();
    // Exactly two lines go to stdout, the start and then the response, even for a 404.
    EXPECT_EQ(output, "Starting to load " + url + "\nReceived response from request to url " + url + "\n");
}

TEST(HttpAsynConnectionTls, CertificateThatDoesNotVerifyFails) {
    HttpTestServer server(HttpTestServer::Tls::SelfSigned);
    ASSERT_TRUE(server.start()) << server.error();
    server.respond("/secret", {200, "", {}, "should not arrive"});

    // The endpoint itself works: a client that trusts its certificate gets the answer.
    std::string certificateFile = ::testing::TempDir() + "http-test-server.pem";
    // The server's certificate is written to a file so that curl can be told to trust it.
    std::ofstream(certificateFile) << server.certificatePem();
    CURL* trusting = curl_easy_init();
    curl_easy_setopt(trusting, CURLOPT_URL, server.url("/secret").c_str());
    curl_easy_setopt(trusting, CURLOPT_CAINFO, certificateFile.c_str());
    // The unary plus turns the captureless lambda into a plain function pointer, which the
    // variadic curl_easy_setopt needs. Returning size * count tells curl that every byte was
    // taken.
    curl_easy_setopt(
        trusting, CURLOPT_WRITEFUNCTION,
        +[](char*, size_t size, size_t count, void*) { return size * count; });
    EXPECT_EQ(curl_easy_perform(trusting), CURLE_OK);
    curl_easy_cleanup(trusting);
    std::remove(certificateFile.c_str());
    // One request reached the server, which shows the endpoint answers a client that trusts it.
    ASSERT_EQ(server.requests().size(), 1u);

    HttpAsynConnection connection(server.url("/secret"));
    connection.startRequest(get(server.url("/secret")));
    EXPECT_TRUE(connection.hasResponseError());
    EXPECT_NE(connection.getResponseError().find("certificate"), std::string::npos)
        << connection.getResponseError();
    EXPECT_TRUE(connection.getResponseData().empty());
    // The count stays at 1: the connection stopped during the handshake, before it sent its
    // request.
    EXPECT_EQ(server.requests().size(), 1u) << "no request may pass an untrusted handshake";
    // A second connection did reach the server, so the error comes from the certificate, not from
    // connecting.
    EXPECT_EQ(server.connectionCount(), 2u);
}

} // namespace
