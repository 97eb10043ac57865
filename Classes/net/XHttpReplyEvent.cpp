/*
 * Builds the event XHttp posts for each reply and reads it back: each constructor stores its
 * pointer as user data and fixes the kind, and the two accessors return that pointer only for an
 * XHttpReplyEvent of the matching kind.
 */
#include "net/XHttpReplyEvent.h"

XHttpReplyEvent::XHttpReplyEvent(const std::string& url, lark::network::HttpResponse* response)
    : lark::EventCustom(url), _kind(Kind::Response) {
    setUserData(response);
}

XHttpReplyEvent::XHttpReplyEvent(const std::string& url, std::string* body)
    : lark::EventCustom(url), _kind(Kind::Picture) {
    setUserData(body);
}

XHttpReplyEvent::~XHttpReplyEvent() = default;

lark::network::HttpResponse* XHttpReplyEvent::responseOf(lark::EventCustom* event) {
    // A plain EventCustom posted under the same name fails the cast and reads as null.
    const auto* reply = dynamic_cast<const XHttpReplyEvent*>(event);
    if (!reply || reply->_kind != Kind::Response) {
        return nullptr;
    }
    return static_cast<lark::network::HttpResponse*>(reply->getUserData());
}

const std::string* XHttpReplyEvent::pictureOf(lark::EventCustom* event) {
    const auto* reply = dynamic_cast<const XHttpReplyEvent*>(event);
    if (!reply || reply->_kind != Kind::Picture) {
        return nullptr;
    }
    return static_cast<const std::string*>(reply->getUserData());
}
