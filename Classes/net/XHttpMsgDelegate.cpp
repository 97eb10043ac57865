/*
 * Turns XHttp's reply events into onHttpMsg or onHttpFailure calls for the screen that mixes this
 * in. addMsgCallBackListener registers a custom-event listener under the URL and records the URL
 * and its listener at the same index of _listened and _listeners. The first response-kind event
 * heard removes every entry of this delegate for that URL and hands the response to
 * dispatchHttpMsg, which sorts it into a body or a failure. The two lists must stay in step: each
 * removal erases one index from both.
 */
#include "net/XHttpMsgDelegate.h"

#include "net/XHttp.h"
#include "net/XHttpReplyEvent.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Log.h"

#include <cstddef>

XHttpMsgDelegate::XHttpMsgDelegate() = default;

XHttpMsgDelegate::~XHttpMsgDelegate() {
    // The listeners capture this, so they go before the object does and no later reply reaches a
    // destroyed delegate.
    removeAllListeners();
    XHttp::getInstance()->destroyClient();
}

void XHttpMsgDelegate::removeAllListeners() {
    lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    for (lark::EventListenerCustom* listener : _listeners) {
        dispatcher->removeEventListener(listener);
    }
    _listeners.clear();
    _listened.clear();
}

void XHttpMsgDelegate::addMsgCallBackListener(const std::string& url, bool clearFirst) {
    if (clearFirst) {
        removeAllListeners();
    }
    auto* listener = lark::EventListenerCustom::create(url, [this, url](lark::EventCustom* event) {
        // A picture downloaded from the same address is not this request's
        // reply: the listener goes on waiting for its own.
        lark::network::HttpResponse* response = XHttpReplyEvent::responseOf(event);
        if (!response) {
            return;
        }
        // Removed before dispatching, so a handler that listens again for the same URL keeps its
        // new listener.
        removeMsgCallBackListener(url);
        dispatchHttpMsg(response);
    });
    if (!listener) {
        lark::log("XHttpMsgDelegate: no listener could be made for a reply");
        return;
    }
    // Both lists grow together, keeping the index of a URL the index of its listener.
    _listened.push_back(url);
    _listeners.pushBack(listener);
    lark::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
}

void XHttpMsgDelegate::removeMsgCallBackListener(const std::string& url) {
    lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    // Walks back from the end so that erasing index i leaves the indices still to visit unchanged:
    // with {a, b, a} and url a it erases 2, then 0, leaving {b}.
    for (size_t i = _listened.size(); i-- > 0;) {
        if (_listened[i] == url) {
            dispatcher->removeEventListener(_listeners.at(i));
            _listeners.erase(i);
            _listened.erase(_listened.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

// The reason is dropped; the screen sees only an empty text with the tag.
void XHttpMsgDelegate::onHttpFailure(const std::string&, const std::string& tag) {
    onHttpMsg(std::string(), tag);
}

void XHttpMsgDelegate::dispatchHttpMsg(lark::network::HttpResponse* response) {
    if (!response || !response->getHttpRequest()) {
        return;
    }
    const std::string& tag = response->getHttpRequest()->getTag();
    if (!response->isSucceed()) {
        const std::string why = response->getErrorBuffer();
        onHttpFailure(why.empty() ? "the request failed" : why, tag);
        return;
    }
    // An error status comes with an empty body (the client's rule): a failure.
    const int64_t status = response->getResponseCode();
    // A 404 reaches onHttpFailure as "the server answered with status 404"; a 204 passes with an
    // empty body.
    if (status < 200 || status > 299) {
        onHttpFailure("the server answered with status " + std::to_string(status), tag);
        return;
    }
    const std::vector<char>& body = *response->getResponseData();
    // The body is copied whole, NUL bytes included.
    onHttpMsg(std::string(body.begin(), body.end()), tag);
}
