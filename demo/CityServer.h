#pragma once

#include <httplib.h>

namespace demo {

/// cpp-httplib's router and reply writer, fed one request at a time by the
/// front (RequestFront), which owns the sockets and reads the requests.
class CityServer : public httplib::Server {
public:
    CityServer();
    ~CityServer() override;

    /// Answers the one request `stream` holds. False when the connection
    /// cannot go on; `connectionClosed` is set when the request asked to end it.
    bool answer(httplib::Stream& stream, bool& connectionClosed);
    /// Makes the replies being streamed end (the server stops).
    void endReplies();
};

} // namespace demo
