#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace demo {

/// One request handed to cpp-httplib: the request's bytes, already read in
/// whole by the front, and the client's socket for the reply. Each write
/// waits at most `writeTimeoutMs` for the client to take bytes, and nothing
/// is written after `replyDeadline`.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string request, int writeTimeoutMs,
                     std::chrono::steady_clock::time_point replyDeadline);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return _fd; }

private:
    bool waitWritable() const;

    int _fd;
    std::string _request;
    size_t _read = 0;
    int _writeTimeoutMs;
    std::chrono::steady_clock::time_point _replyDeadline;
};

} // namespace demo
