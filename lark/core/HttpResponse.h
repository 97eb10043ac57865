#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lark::network {

class HttpRequest;

/// The answer to one request: success flag, status code, header text, body bytes and the
/// failure text. It keeps its request alive.
class HttpResponse : public Ref {
public:
    /// Retains the request when there is one.
    explicit HttpResponse(HttpRequest* request = nullptr);
    /// Releases the request.
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }

    /// True when the request was performed and an answer came back (any status).
    bool isSucceed() const { return _succeeded; }
    void setSucceed(bool succeeded) { _succeeded = succeeded; }

    std::vector<char>* getResponseData() { return &_responseData; }
    void setResponseData(const std::vector<char>& data) { _responseData = data; }

    /// "HTTP/1.1 <code> <status text>" and one "Name: value" line per header field,
    /// separated by line feeds, with no line feed at the end.
    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    void setResponseHeader(const std::vector<char>& header) { _responseHeader = header; }

    /// The HTTP status, or -1 when the request failed.
    int64_t getResponseCode() const { return _responseCode; }
    void setResponseCode(int64_t code) { _responseCode = code; }

    const std::string& getErrorBuffer() const { return _errorBuffer; }
    void setErrorBuffer(const std::string& text) { _errorBuffer = text; }

    /// Always empty: the body is in getResponseData().
    const std::string& getResponseDataString() const { return _responseDataString; }

private:
    HttpRequest* _request;
    bool _succeeded = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode = 0;
    std::string _errorBuffer;
    std::string _responseDataString;
};

} // namespace lark::network
