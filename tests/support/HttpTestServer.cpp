/*
 * A loopback HTTP or HTTPS server for tests that answers each connection with one scripted
 * response and records the request it received. start binds a port the kernel picks and runs an
 * accept thread, which starts one thread per connection; each of those reads a single request,
 * records it, waits the script's delay and answers with Connection: close. One mutex guards the
 * scripts, the recorded requests, the open sockets, the thread list and the stopping flag, and the
 * condition variable wakes request waiters and delayed answers.
 */
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

namespace lark::test {

// Binds a loopback port only to learn its number, then closes the socket, so nothing listens at
// the returned URL and a connection there is expected to be refused.
std::string refusedUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

namespace {

// A request head longer than this without its blank line ends the read as failed.
constexpr size_t kMaxHeadBytes = 64 * 1024;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Finds "Name:" at the start of a header line; returns the text after the colon.
bool headerValue(const std::string& line, const std::string& name, std::string* value) {
    size_t colon = line.find(':');
    // Everything before the first colon must equal the name ignoring case; the value keeps any
    // blanks after the colon.
    if (colon == std::string::npos || !equalsIgnoringCase(line.substr(0, colon), name)) {
        return false;
    }
    *value = line.substr(colon + 1);
    return true;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace

// The first matching header line wins; its value comes back untrimmed, and an absent header reads
// as empty.
std::string RecordedRequest::header(const std::string& name) const {
    std::string value;
    for (const std::string& line : headerLines) {
        if (headerValue(line, name, &value)) {
            return value;
        }
    }
    return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    std::string value;
    return std::any_of(headerLines.begin(), headerLines.end(),
                       [&](const std::string& line) { return headerValue(line, name, &value); });
}

/// A connected socket, plain or wrapped in TLS.
class HttpTestServer::Stream {
public:
    Stream(int fd, SSL* ssl) : _fd(fd), _ssl(ssl) {}
    ~Stream() {
        if (_ssl) {
            SSL_free(_ssl);
        }
    }

    // Bytes read (0 at the end of the stream or on an error).
    size_t read(char* buffer, size_t size) {
        if (_ssl) {
            int n = SSL_read(_ssl, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        ssize_t n = ::recv(_fd, buffer, size, 0);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    bool writeAll(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            // Writes go out in chunks of at most 1 MiB, since SSL_write takes an int, and the loop
            // resumes after a partial write; a failed or zero-byte write ends with false.
            size_t chunk = std::min<size_t>(data.size() - done, 1 << 20);
            if (_ssl) {
                int n = SSL_write(_ssl, data.data() + done, static_cast<int>(chunk));
                if (n <= 0) {
                    return false;
                }
                done += static_cast<size_t>(n);
            } else {
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
                ssize_t n = ::send(_fd, data.data() + done, chunk, MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                done += static_cast<size_t>(n);
            }
        }
        return true;
    }

private:
    int _fd;
    SSL* _ssl;
};

HttpTestServer::HttpTestServer(Tls tls) : _tls(tls) {}

HttpTestServer::~HttpTestServer() {
    stop();
    if (_sslContext) {
        SSL_CTX_free(static_cast<SSL_CTX*>(_sslContext));
    }
}

bool HttpTestServer::start() {
    // A client that goes away while the server writes must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // The certificate and TLS context are made before the socket, so a TLS failure leaves no
    // socket open.
    if (_tls == Tls::SelfSigned && !setUpTls()) {
        return false;
    }
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) {
        _error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listenFd, 64) != 0) {
        _error = std::string("bind/listen: ") + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof(address);
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // The wake pipe lets stop break the accept thread out of its poll, which has no timeout.
    if (::pipe2(_wakePipe, O_CLOEXEC) != 0) {
        _error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    _acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpTestServer::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A second stop returns at once, which lets the destructor call it after the test already
        // has.
        if (_stopping) {
            return;
        }
        _stopping = true;
        // Shutting down the open sockets wakes connection threads blocked reading or writing them,
        // so the joins below end.
        for (int fd : _openFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Wakes answers sleeping in sleepUnlessStopped so they see _stopping and skip their answer.
    _changed.notify_all();
    if (_wakePipe[1] >= 0) {
        char byte = 1;
        (void)!::write(_wakePipe[1], &byte, 1);
    }
    // The accept thread is joined first: it adds to _connectionThreads, and once it has ended the
    // list no longer changes while being joined.
    if (_acceptThread.joinable()) {
        _acceptThread.join();
    }
    // No new connection thread starts once the accept loop has ended.
    for (std::thread& thread : _connectionThreads) {
        thread.join();
    }
    _connectionThreads.clear();
    for (int* fd : {&_listenFd, &_wakePipe[0], &_wakePipe[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::string HttpTestServer::url(const std::string& path) const {
    return std::string(_tls == Tls::Off ? "http" : "https") + "://127.0.0.1:" + std::to_string(_port) + path;
}

void HttpTestServer::respond(const std::string& path, ScriptedResponse response) {
    std::lock_guard<std::mutex> lock(_mutex);
    // A later script for the same path replaces the earlier one; paths are matched without their
    // query.
    _scripts[path] = std::make_shared<const ScriptedResponse>(std::move(response));
}

void HttpTestServer::respondByDefault(ScriptedResponse response) {
    std::lock_guard<std::mutex> lock(_mutex);
    _defaultScript = std::make_shared<const ScriptedResponse>(std::move(response));
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

bool HttpTestServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _requests.size() >= count; });
}

size_t HttpTestServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _connections;
}

std::shared_ptr<const ScriptedResponse> HttpTestServer::scriptFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _scripts.find(path);
    // A path with no script of its own gets the default one; the shared pointer keeps the script
    // alive for a connection still answering even if respond replaces it.
    return found != _scripts.end() ? found->second : _defaultScript;
}

void HttpTestServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            // A signal interrupting poll is retried; any other poll error ends the loop.
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Any event on the wake pipe means stop has begun, and it is checked before accepting.
        if (fds[1].revents) {
            return;
        }
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        std::lock_guard<std::mutex> lock(_mutex);
        // Checked under the lock that stop also takes, so no connection thread is started after
        // stop has begun.
        if (_stopping) {
            ::close(fd);
            return;
        }
        ++_connections;
        _openFds.push_back(fd);
        // The socket is listed before its thread starts, so stop can shut it down; serve removes
        // and closes it when done.
        _connectionThreads.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpTestServer::serve(int fd) {
    SSL* ssl = nullptr;
    bool ready = true;
    if (_sslContext) {
        ssl = SSL_new(static_cast<SSL_CTX*>(_sslContext));
        SSL_set_fd(ssl, fd);
        // A failed TLS handshake skips reading and answering; the socket is still closed below.
        ready = SSL_accept(ssl) == 1;
    }
    {
        // The stream lives in its own scope so the SSL object is freed before the socket is
        // closed.
        Stream stream(fd, ssl);
        RecordedRequest request;
        if (ready && readRequest(stream, request)) {
            std::shared_ptr<const ScriptedResponse> response = scriptFor(request.path);
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // The request is recorded before the delay, so waitForRequests sees it while its
                // answer is still held back.
                _requests.push_back(request);
            }
            _changed.notify_all();
            // A stop during the delay, or a script that drops the connection, closes the socket
            // with no answer.
            if (sleepUnlessStopped(response->delay) && !response->dropConnection) {
                answer(stream, *response);
            }
        }
        if (ssl && ready) {
            SSL_shutdown(ssl);
        }
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _openFds.erase(std::remove(_openFds.begin(), _openFds.end(), fd), _openFds.end());
    }
    ::close(fd);
}

bool HttpTestServer::readRequest(Stream& stream, RecordedRequest& request) {
    std::string data;
    char buffer[16384];
    size_t headEnd;
    // Reads until the blank line that ends the head; the bytes after it may already hold part of
    // the body.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeadBytes) {
            return false;
        }
        size_t n = stream.read(buffer, sizeof(buffer));
        if (n == 0) {
            return false;
        }
        data.append(buffer, n);
    }
    std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    size_t start = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos) {
            end = head.size();
        }
        request.headerLines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    size_t space = request.requestLine.find(' ');
    // Example: "GET /a?b=1 HTTP/1.1" gives method GET, target /a?b=1 and path /a; a request line
    // without spaces gives the whole line as method and an empty target and path.
    request.method = request.requestLine.substr(0, space);
    if (space != std::string::npos) {
        size_t secondSpace = request.requestLine.find(' ', space + 1);
        request.target = request.requestLine.substr(space + 1, secondSpace - space - 1);
    }
    request.path = request.target.substr(0, request.target.find('?'));

    // A client that waits for permission before sending its body is given the interim 100 answer
    // here.
    if (trimmed(request.header("Expect")) == "100-continue") {
        stream.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
    }
    size_t contentLength = 0;
    std::string lengthText = trimmed(request.header("Content-Length"));
    if (!lengthText.empty()) {
        contentLength = std::stoull(lengthText);
    }
    size_t bodyStart = headEnd + 4;
    while (data.size() < bodyStart + contentLength) {
        // Reads no further than the body's last byte, so each read asks for at most what remains.
        size_t n = stream.read(buffer, std::min(sizeof(buffer), bodyStart + contentLength - data.size()));
        if (n == 0) {
            return false;
        }
        data.append(buffer, n);
    }
    request.body = data.substr(bodyStart, contentLength);
    request.raw = data.substr(0, bodyStart + contentLength);
    return true;
}

void HttpTestServer::answer(Stream& stream, const ScriptedResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       (response.reason.empty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Content-Length is the body's size unless the script leaves it out; either way Connection:
    // close marks the body's end as the socket's end.
    if (!response.omitContentLength) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (stream.writeAll(head)) {
        stream.writeAll(response.body);
    }
}

bool HttpTestServer::sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Waits up to delay but returns early once stop sets _stopping; a zero delay only reads the
    // flag.
    _changed.wait_for(lock, delay, [&] { return _stopping; });
    return !_stopping;
}

bool HttpTestServer::setUpTls() {
    // Without the exit's cleanup, as the HTTP client initialises it: the client's threads
    // may still be inside the TLS library when the test program leaves.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // An EC key on curve P-256; if it or the certificate could not be made, the certificate steps
    // are skipped.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour before now to a day after, so small clock differences do not make it
        // not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, so the certificate is self-issued and is signed with its own key
        // below.
        X509_set_issuer_name(certificate, name);
        // The address matches, so the only thing wrong with the certificate is who signed it.
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* altName =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        ok = altName && X509_add_ext(certificate, altName, -1) == 1;
        X509_EXTENSION_free(altName);
        ok = ok && X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    SSL_CTX* context = ok ? SSL_CTX_new(TLS_server_method()) : nullptr;
    ok = context && SSL_CTX_use_certificate(context, certificate) == 1 &&
         SSL_CTX_use_PrivateKey(context, key) == 1;
    if (ok) {
        BIO* pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, certificate);
        char* text = nullptr;
        long size = BIO_get_mem_data(pem, &text);
        // The PEM text is copied out of the memory BIO before the BIO is freed.
        _certificatePem.assign(text, static_cast<size_t>(size));
        BIO_free(pem);
        _sslContext = context;
    } else {
        _error = "could not make the self-signed certificate";
        SSL_CTX_free(context);
    }
    // The context holds its own references to the certificate and key, so these local ones are
    // released on success and failure alike.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

std::string HttpTestServer::reasonPhrase(int status) {
    static const std::map<int, std::string> phrases = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    auto found = phrases.find(status);
    // A status missing from the table reads as "Status": 418 gives the line "HTTP/1.1 418 Status".
    return found != phrases.end() ? found->second : "Status";
}

} // namespace lark::test
