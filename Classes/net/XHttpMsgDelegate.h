#pragma once

#include "core/Vector.h"

#include <string>
#include <vector>

namespace lark {
class EventListenerCustom;
} // namespace lark

namespace lark::network {
class HttpResponse;
} // namespace lark::network

/// Mixed into a screen that wants replies from XHttp: a one-shot listener per
/// request URL hands the reply body (empty when the request failed) and the
/// request's tag to onHttpMsg, on the main thread. It hears camera-server and
/// weather replies alone: a picture downloaded from the same address passes
/// it by. Several screens may wait for one address at once: each removes its
/// own listeners, never another's.
class XHttpMsgDelegate {
public:
    XHttpMsgDelegate();
    /// Removes its listeners still waiting and destroys the engine's HTTP client.
    virtual ~XHttpMsgDelegate();
    XHttpMsgDelegate(const XHttpMsgDelegate&) = delete;
    XHttpMsgDelegate& operator=(const XHttpMsgDelegate&) = delete;

    virtual void onHttpMsg(const std::string& text, const std::string& tag) = 0;
    /// A request that failed, or that the server answered with a status
    /// outside 200-299: `why` in the words of the layer that failed (the HTTP
    /// client's reason, "the server answered with status 500"). By default
    /// onHttpMsg with an empty text.
    virtual void onHttpFailure(const std::string& why, const std::string& tag);

    /// Listens once for the reply event named by the URL: the first reply of
    /// its kind heard removes this delegate's listeners of the URL. With
    /// clearFirst, its listeners of every URL listened for so far are removed
    /// first.
    void addMsgCallBackListener(const std::string& url, bool clearFirst);
    /// Removes this delegate's listeners of the URL.
    void removeMsgCallBackListener(const std::string& url);
    /// onHttpMsg with the body and tag of a response, or onHttpFailure with
    /// why and the tag when it failed. Null is ignored.
    void dispatchHttpMsg(lark::network::HttpResponse* response);

    const std::vector<std::string>& getListenedUrls() const { return _listened; }

private:
    void removeAllListeners();

    /// The URLs listened for, and the listener of each, in the same order
    /// (held: one the dispatcher has let go of is still named safely).
    std::vector<std::string> _listened;
    lark::Vector<lark::EventListenerCustom*> _listeners;
};
