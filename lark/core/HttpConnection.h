#pragma once

#include "core/HttpCancellation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lark::network {

/// One HTTP transfer performed by the platform, on the thread that calls startRequest.
/// The client describes the request; the connection reports the status, the header
/// fields, the body or the failure. The platform layer provides the implementation
/// (create()), so the engine core never sees the transport library.
class HttpConnection {
public:
    using HeaderField = std::pair<std::string, std::string>;

    struct Request {
        std::string method;               ///< "GET", "POST", "PUT", "DELETE"; empty: the default (GET)
        std::string url;                  ///< UTF-8
        int timeoutSeconds = 30;          ///< the longest the transfer may stay idle
        std::vector<HeaderField> headers; ///< sent in this order, values exactly as given
        bool hasBody = false;
        std::vector<char> body;
        bool followRedirects = true; ///< false: a redirect is the final response
        /// When set, cancelling it ends the transfer at once; it then fails.
        std::shared_ptr<HttpCancellation> cancellation;
    };

    /// The largest body a response may have; a longer one fails the request.
    static constexpr size_t kMaxBodySize = 64u * 1024u * 1024u;

    /// A new platform connection; `srcURL` is the URL text its log lines name.
    static std::unique_ptr<HttpConnection> create(const std::string& srcURL);

    virtual ~HttpConnection() = default;

    /// Performs the request and returns when the connection has finished.
    virtual void startRequest(const Request& request) = 0;

    virtual bool isFinish() const = 0;
    virtual const std::string& getSrcURL() const = 0;
    /// The status of the final response (after redirects).
    virtual int64_t getResponseCode() const = 0;
    /// The text for the status: "OK" for 200.
    virtual const std::string& getStatusString() const = 0;
    /// The final response's header fields in arrival order.
    virtual const std::vector<HeaderField>& getResponseHeader() const = 0;
    /// The body; empty for a status outside 200-299, whose transfer stops at the head.
    virtual const std::vector<char>& getResponseData() const = 0;
    /// How many pieces of body data arrived.
    virtual int64_t getDataTime() const = 0;
    /// True when the transfer failed; getResponseError() then holds a non-empty text.
    virtual bool hasResponseError() const = 0;
    virtual const std::string& getResponseError() const = 0;
};

} // namespace lark::network
