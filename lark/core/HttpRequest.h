#pragma once

#include "core/Ref.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lark::network {

class HttpClient;
class HttpResponse;

/// One HTTP request for the client: method, URL, body, header lines, a tag handed back
/// with the response and the callback that receives it on the main thread.
class HttpRequest : public Ref {
public:
    enum class Type : int32_t { Get = 0, Post = 1, Put = 2, Delete = 3, Unset = 4 };

    /// Member callback of a target object, called with (client, response).
    using Selector = void (Ref::*)(HttpClient*, HttpResponse*);
    /// Function callback, called with (client, response); wins over target and selector.
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;
    /// Releases the target.
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    /// The body for POST and PUT, copied.
    void setRequestData(const char* buffer, size_t length);
    const char* getRequestData() const { return _requestData.data(); }
    size_t getRequestDataSize() const { return _requestData.size(); }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    /// The member callback: the target is retained until it is replaced or the request dies.
    void setResponseCallback(Ref* target, Selector selector);
    Ref* getTarget() const { return _target; }
    Selector getSelector() const { return _selector; }

    void setResponseCallback(const Callback& callback) { _callback = callback; }
    const Callback& getCallback() const { return _callback; }

    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    /// Header lines, each written "Name:value"; sent in this order.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    /// Whether redirects are followed by the transfer (the default); when not,
    /// a redirect is the response, with its status and its Location field.
    void setFollowRedirects(bool follow) { _followRedirects = follow; }
    bool isFollowRedirects() const { return _followRedirects; }

private:
    Type _requestType = Type::Unset;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr;
    Selector _selector = nullptr;
    Callback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    bool _followRedirects = true;
};

} // namespace lark::network
