#include "CityServer.h"

namespace demo {

CityServer::CityServer() {
    // cpp-httplib takes a server without a listening socket for one that is
    // stopping, and ends streamed replies at once. The listening socket is
    // the front's, so this one only marks the server as running.
    svr_sock_ = 0;
}

CityServer::~CityServer() {
    // The socket marked above is not the server's to close.
    svr_sock_ = INVALID_SOCKET;
}

bool CityServer::answer(httplib::Stream& stream, bool& connectionClosed) {
    return process_request(stream, false, connectionClosed, nullptr);
}

void CityServer::endReplies() {
    svr_sock_ = INVALID_SOCKET;
}

} // namespace demo
