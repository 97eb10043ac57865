#include "platform/HttpAsynConnection.h"

#include "core/Log.h"
#include "platform/libraries/CryptoLibrary.h"
#include "platform/libraries/CurlLibrary.h"

#include <curl/curl.h>
#include <strings.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace lark::network {

namespace {

std::once_flag g_curlInitialised;
bool g_curlReady = false;

// Set when the process begins to leave. Nothing that libcurl uses is torn down at exit (see
// initialiseCurl), so a transfer may still run while the process leaves; but a thread that
// would come back out of libcurl into the program, whose objects are being destroyed, stops
// at the edge instead.
std::atomic<bool> g_leaving{false};

// A thread that would come out of libcurl, or go into it, after the process began to leave
// waits here for the end instead.
[[noreturn]] void parkUntilExit() {
    for (;;) {
        pause();
    }
}

// Run by the exit: waits for nothing, since a transfer may hang on a name lookup or a
// silent server for as long as it likes.
void noteLeaving() {
    g_leaving.store(true);
}

void initialiseCurl() {
    if (!CurlLibrary::shared().open() || !CryptoLibrary::shared().open()) {
        return; // every request fails with the library's failure, logged once as it was opened
    }
    // The TLS library would otherwise register its own cleanup with the exit, when libcurl
    // first initialises it, and free its locks and tables there while an HTTP thread may
    // still be inside a handshake. Initialised first without it, it stays whole until the
    // process is gone, and no thread has to be waited for at exit. libcurl's own
    // initialisation below then finds it initialised.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
        lark::log("HttpClient: the TLS library could not be initialised");
        return;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        lark::log("HttpClient: libcurl could not be initialised");
        return;
    }
    atexit(noteLeaving);
    g_curlReady = true;
}

void enterTransfer() {
    if (g_leaving.load()) {
        parkUntilExit();
    }
}

void leaveTransfer() {
    if (g_leaving.load()) {
        parkUntilExit();
    }
}

// Ends the transfer from inside libcurl (CURLE_ABORTED_BY_CALLBACK) once it was cancelled.
int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const HttpCancellation*>(userData)->isCancelled() ? 1 : 0;
}

// Performs the transfer until it ends, it is cancelled or the process leaves; the
// transfer's result. Nothing here waits on the network once the transfer was cancelled:
// the wait below is woken, and a name lookup still running is left to end on its own
// (CURLOPT_QUICK_EXIT).
CURLcode performTransfer(CURL* curl, HttpCancellation* cancellation) {
    CURLM* multi = curl_multi_init();
    if (!multi) {
        return CURLE_OUT_OF_MEMORY;
    }
    if (cancellation) {
        // A cancel from now on wakes the wait below; one that came before is seen at once.
        cancellation->setWake([multi] { curl_multi_wakeup(multi); });
    }
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
    } else {
        int running = 1;
        while (true) {
            if (g_leaving.load() || (cancellation && cancellation->isCancelled())) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                        result = message->data.result;
                    }
                }
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        curl_multi_remove_handle(multi, curl);
    }
    if (cancellation) {
        cancellation->setWake({});
    }
    curl_multi_cleanup(multi);
    return result;
}

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool hasField(const std::vector<HttpConnection::HeaderField>& fields, const char* name) {
    for (const auto& field : fields) {
        if (sameName(field.first, name)) {
            return true;
        }
    }
    return false;
}

// Follows the response heads as curl reads them. Interim heads (1xx) and redirects that
// curl follows are skipped; the final head goes to the connection.
struct HeadReader {
    HttpAsynConnection* connection = nullptr;
    int64_t code = 0;
    bool hasLocation = false;
    bool followsRedirects = true;
    bool sawFinalHead = false;
    std::vector<HttpConnection::HeaderField> fields;
};

size_t onHeaderLine(char* buffer, size_t size, size_t count, void* userData) {
    auto* reader = static_cast<HeadReader*>(userData);
    size_t length = size * count;
    std::string line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.compare(0, 5, "HTTP/") == 0) {
        size_t space = line.find(' ');
        reader->code = space == std::string::npos ? 0 : std::strtoll(line.c_str() + space + 1, nullptr, 10);
        reader->hasLocation = false;
        reader->fields.clear();
        return length;
    }
    if (line.empty()) {
        bool interim = reader->code >= 100 && reader->code < 200;
        bool followed =
            reader->followsRedirects && reader->code >= 300 && reader->code < 400 && reader->hasLocation;
        if (interim || followed) {
            return length;
        }
        reader->sawFinalHead = true;
        return reader->connection->didReceiveResponse(reader->code, reader->fields) ? length : 0;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return length;
    }
    std::string name = line.substr(0, colon);
    size_t valueStart = line.find_first_not_of(" \t", colon + 1);
    std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
    // An empty or blank Location leads nowhere: the transfer does not follow
    // it, and the redirect is the reply.
    if (sameName(name, "Location") && !value.empty()) {
        reader->hasLocation = true;
    }
    reader->fields.emplace_back(std::move(name), std::move(value));
    return length;
}

// Whether a Content-Length field declares more than `limit` bytes; a value too long to
// hold counts as more.
bool declaresMoreThan(const std::vector<HttpConnection::HeaderField>& fields, size_t limit) {
    for (const auto& field : fields) {
        if (!sameName(field.first, "Content-Length")) {
            continue;
        }
        uint64_t length = 0;
        for (char c : field.second) {
            if (c < '0' || c > '9') {
                break;
            }
            if (length > (UINT64_MAX - 9) / 10) {
                return true;
            }
            length = length * 10 + uint64_t(c - '0');
        }
        if (length > limit) {
            return true;
        }
    }
    return false;
}

size_t onBodyData(char* data, size_t size, size_t count, void* userData) {
    auto* connection = static_cast<HttpAsynConnection*>(userData);
    size_t length = size * count;
    return connection->didReceiveData(data, length) ? length : 0;
}

} // namespace

std::unique_ptr<HttpConnection> HttpConnection::create(const std::string& srcURL) {
    return std::make_unique<HttpAsynConnection>(srcURL);
}

HttpAsynConnection::HttpAsynConnection(const std::string& srcURL) : _srcURL(srcURL) {}

void HttpAsynConnection::startRequest(const Request& request) {
    std::call_once(g_curlInitialised, initialiseCurl);
    lark::log("Starting to load %s", lark::shownInLog(_srcURL).c_str());
    _finish = false;
    _cancelled = false;
    _hasError = false;
    _responseData.clear();
    _getDataTime = 0;
    _responseError.clear();
    if (!g_curlReady) {
        const std::string& curlFailure = CurlLibrary::shared().failure();
        didFailWithError(curlFailure.empty() ? CryptoLibrary::shared().failure() : curlFailure);
        return;
    }

    enterTransfer();
    CURL* curl = curl_easy_init();
    if (!curl) {
        didFailWithError("could not create a transfer");
        leaveTransfer();
        return;
    }
    char errorText[CURL_ERROR_SIZE] = {0};
    HeadReader reader;
    reader.connection = this;
    reader.followsRedirects = request.followRedirects;

    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : request.headers) {
        // curl drops a header written "Name:" and sends "Name;" as an empty one.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    if (!hasField(request.headers, "Expect")) {
        headerList = curl_slist_append(headerList, "Expect:");
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during a name lookup does not wait for libcurl's resolver thread,
    // which may hang on a silent name server for as long as the resolver's own timeout:
    // the thread is left to finish the lookup and clean up after itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The timeout is an idle limit: connecting, or receiving less than a byte a second.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    if (request.cancellation) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.cancellation.get());
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (!hasField(request.headers, "Content-Type")) {
            // A POST carries no content type unless the caller gives one.
            headerList = curl_slist_append(headerList, "Content-Type:");
        }
    } else if (!request.method.empty() && request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.hasBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    CURLcode result = performTransfer(curl, request.cancellation.get());
    if (result == CURLE_OK) {
        if (!reader.sawFinalHead) {
            long code = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
            _responseCode = code;
            _statusString = statusText(code);
        }
        connectionDidFinishLoading();
    } else if (request.cancellation && request.cancellation->isCancelled()) {
        didFailWithError("the request was cancelled");
    } else if (!_cancelled && !_hasError) {
        didFailWithError(errorText[0] ? errorText : curl_easy_strerror(result));
    }
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    leaveTransfer();
}

bool HttpAsynConnection::didReceiveResponse(int64_t statusCode,
                                            const std::vector<HeaderField>& headerFields) {
    lark::log("Received response from request to url %s", lark::shownInLog(_srcURL).c_str());
    _responseHeader = headerFields;
    _responseCode = statusCode;
    _statusString = statusText(statusCode);
    if (statusCode >= 200 && statusCode <= 299) {
        _responseData.clear();
        // Refused before any of the body is read.
        if (declaresMoreThan(headerFields, kMaxBodySize)) {
            didFailWithError("response body larger than 64 MiB");
            return false;
        }
        return true;
    }
    _cancelled = true;
    _finish = true;
    return false;
}

bool HttpAsynConnection::didReceiveData(const char* data, size_t size) {
    if (size > kMaxBodySize - _responseData.size()) {
        didFailWithError("response body larger than 64 MiB");
        return false;
    }
    _responseData.insert(_responseData.end(), data, data + size);
    ++_getDataTime;
    return true;
}

void HttpAsynConnection::didFailWithError(const std::string& text) {
    _hasError = true;
    _responseError = text.empty() ? "the request failed" : text;
    _finish = true;
}

void HttpAsynConnection::connectionDidFinishLoading() {
    _finish = true;
}

std::string HttpAsynConnection::statusText(int64_t statusCode) {
    if (statusCode == 200) {
        return "OK";
    }
    struct Entry {
        int64_t code;
        const char* text;
    };
    static const Entry table[] = {
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "use proxy"},
        {307, "temporarily redirected"},
        {308, "permanently redirected"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {429, "too many requests"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    for (const Entry& entry : table) {
        if (entry.code == statusCode) {
            return entry.text;
        }
    }
    // Codes without their own text are named by their class.
    if (statusCode >= 100 && statusCode < 200) {
        return "informational";
    }
    if (statusCode >= 200 && statusCode < 300) {
        return "success";
    }
    if (statusCode >= 300 && statusCode < 400) {
        return "redirected";
    }
    if (statusCode >= 400 && statusCode < 500) {
        return "client error";
    }
    return "server error";
}

} // namespace lark::network
