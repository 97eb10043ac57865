#pragma once

#include <string>
#include <vector>

namespace lark::network {
class HttpResponse;
} // namespace lark::network

/// Mixed into a screen that wants replies from XHttp: a one-shot listener per
/// request URL hands the reply body (empty when the request failed) and the
/// request's tag to onHttpMsg, on the main thread.
class XHttpMsgDelegate {
public:
    XHttpMsgDelegate() = default;
    /// Removes the listeners still waiting and destroys the engine's HTTP client.
    virtual ~XHttpMsgDelegate();
    XHttpMsgDelegate(const XHttpMsgDelegate&) = delete;
    XHttpMsgDelegate& operator=(const XHttpMsgDelegate&) = delete;

    virtual void onHttpMsg(const std::string& text, const std::string& tag) = 0;
    /// A request that failed, or that the server answered with a status
    /// outside 200-299: `why` in the words of the layer that failed (the HTTP
    /// client's reason, "the server answered with status 500"). By default
    /// onHttpMsg with an empty text.
    virtual void onHttpFailure(const std::string& why, const std::string& tag);

    /// Listens once for the reply event named by the URL. With clearFirst, the
    /// listeners of every URL listened for so far are removed first.
    void addMsgCallBackListener(const std::string& url, bool clearFirst);
    void removeMsgCallBackListener(const std::string& url);
    /// onHttpMsg with the body and tag of a response, or onHttpFailure with
    /// why and the tag when it failed. Null is ignored.
    void dispatchHttpMsg(lark::network::HttpResponse* response);

    const std::vector<std::string>& getListenedUrls() const { return _listened; }

private:
    void removeAllListeners();

    std::vector<std::string> _listened;
};
