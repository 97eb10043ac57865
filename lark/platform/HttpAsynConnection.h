#pragma once

#include "core/HttpConnection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lark::network {

/// The platform's HTTP connection over libcurl: one easy handle per request, made, used
/// and cleaned up on the thread that performs it. Redirects are followed; certificates
/// and host names are verified. A final status outside 200-299 ends the transfer at the
/// response head without an error. Cancelling a transfer never waits on the network, not
/// even on a name lookup. Transfers may still be under way when the process leaves: the
/// TLS library is never cleaned up at exit, and a thread coming out of libcurl after the
/// exit began stops there, touching nothing more.
class HttpAsynConnection : public HttpConnection {
public:
    explicit HttpAsynConnection(const std::string& srcURL);

    void startRequest(const Request& request) override;

    bool isFinish() const override { return _finish; }
    const std::string& getSrcURL() const override { return _srcURL; }
    int64_t getResponseCode() const override { return _responseCode; }
    const std::string& getStatusString() const override { return _statusString; }
    const std::vector<HeaderField>& getResponseHeader() const override { return _responseHeader; }
    const std::vector<char>& getResponseData() const override { return _responseData; }
    int64_t getDataTime() const override { return _getDataTime; }
    bool hasResponseError() const override { return _hasError; }
    const std::string& getResponseError() const override { return _responseError; }

    /// The final response's head arrived. Returns false when the transfer must stop here
    /// (a status outside 200-299).
    bool didReceiveResponse(int64_t statusCode, const std::vector<HeaderField>& headerFields);
    /// A piece of the body arrived. Returns false when the body grew past the limit.
    bool didReceiveData(const char* data, size_t size);
    void didFailWithError(const std::string& text);
    void connectionDidFinishLoading();

    /// The text for a status code; "OK" for 200.
    static std::string statusText(int64_t statusCode);

private:
    std::string _srcURL;
    bool _finish = false;
    bool _cancelled = false;
    bool _hasError = false;
    std::vector<HeaderField> _responseHeader;
    std::vector<char> _responseData;
    int64_t _getDataTime = 0;
    int64_t _responseCode = 0;
    std::string _statusString;
    std::string _responseError;
};

} // namespace lark::network
