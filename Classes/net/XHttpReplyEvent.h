#pragma once

#include "core/EventCustom.h"

#include <string>

namespace lark::network {
class HttpResponse;
} // namespace lark::network

/// The event that carries one reply of XHttp: named by the request's URL, as
/// its listeners find it, and telling which kind of request it answers. Both
/// kinds may be asked of one address (an advertising picture whose address is
/// the weather service's), so every listener of replies takes its own kind
/// through responseOf or pictureOf and passes over the rest.
class XHttpReplyEvent : public lark::EventCustom {
public:
    enum class Kind {
        /// A camera-server or weather request: the user data is the engine's
        /// HttpResponse.
        Response,
        /// A picture download: the user data is the body as a std::string.
        Picture,
    };

    XHttpReplyEvent(const std::string& url, lark::network::HttpResponse* response);
    XHttpReplyEvent(const std::string& url, std::string* body);
    ~XHttpReplyEvent() override;

    Kind getKind() const { return _kind; }

    /// The response a camera-server or weather reply carries; null for any
    /// other event, a picture's among them.
    static lark::network::HttpResponse* responseOf(lark::EventCustom* event);
    /// The body a picture reply carries, valid during the dispatch; null for
    /// any other event.
    static const std::string* pictureOf(lark::EventCustom* event);

private:
    Kind _kind;
};
