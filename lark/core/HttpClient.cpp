#include "core/HttpClient.h"

#include "core/Director.h"
#include "core/HttpCancellation.h"
#include "core/HttpConnection.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/Vector.h"

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace lark::network {

namespace {

std::shared_ptr<MainThreadQueue> mainThreadQueue() {
    return Director::getInstance()->getScheduler()->getMainThreadQueue();
}

// References handed to the main thread: they go where the function holding them is
// destroyed, on the main thread once it has run (or thrown), or wherever it is dropped
// unrun because the director ended. The response goes first.
struct HeldReferences {
    RefHold<HttpRequest> request;
    RefHold<HttpResponse> response;
};

void releaseOnMainThread(MainThreadQueue& mainThread, HttpRequest* request, HttpResponse* response) {
    mainThread.push([held = HeldReferences{RefHold<HttpRequest>::adopt(request),
                                           RefHold<HttpResponse>::adopt(response)}] {});
}

// Delivers a response on the main thread. The delivery carries its own response and
// request, one reference each (the response's own and the one taken by send), and lets go
// of both once the callback has returned or thrown; dropped undelivered, it lets go of them
// where it is dropped.
template <class OwnerPointer, class Deliver>
void postDelivery(MainThreadQueue& mainThread, HttpResponse* response, const OwnerPointer& owner,
                  Deliver deliver) {
    // Released with the function, which the queue destroys as the run ends, however it ends.
    mainThread.push([held = HeldReferences{RefHold<HttpRequest>::adopt(response->getHttpRequest()),
                                           RefHold<HttpResponse>::adopt(response)},
                     owner, deliver] {
        if (held.response) {
            deliver(held.response.get(), *owner);
        }
    });
}

// Copies a failure text into the fixed-size error buffer, cut on a character boundary.
void copyErrorText(char* errorBuffer, const std::string& text) {
    size_t length = std::min(text.size(), HttpClient::kErrorBufferSize - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(errorBuffer, text.data(), length);
    errorBuffer[length] = '\0';
}

void markFailed(HttpResponse* response, char* errorBuffer, const std::string& text) {
    copyErrorText(errorBuffer, text);
    response->setResponseCode(-1);
    response->setSucceed(false);
    response->setErrorBuffer(errorBuffer);
}

// Sets a header field the way a request's header dictionary does: a field with the same
// name (in any case) takes the new value in its place; a new name goes to the end.
void setHeaderField(std::vector<HttpConnection::HeaderField>& fields, const std::string& name,
                    const std::string& value) {
    for (auto& field : fields) {
        if (field.first.size() == name.size() &&
            strncasecmp(field.first.data(), name.data(), name.size()) == 0) {
            field.second = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

const char* methodText(HttpRequest::Type type) {
    switch (type) {
    case HttpRequest::Type::Get:
        return "GET";
    case HttpRequest::Type::Post:
        return "POST";
    case HttpRequest::Type::Put:
        return "PUT";
    case HttpRequest::Type::Delete:
        return "DELETE";
    default:
        return "";
    }
}

} // namespace

std::atomic<HttpClient*> HttpClient::s_instance{nullptr};
std::atomic<size_t> HttpClient::s_runningThreads{0};

/// The client a request was sent through, as its deliveries see it: null once that client
/// was destroyed, so that a response never reaches callbacks whose owner may be gone.
struct HttpClient::Owner {
    std::atomic<HttpClient*> client{nullptr};
};

/// The queue of one worker thread. The worker, the client that started it and the
/// function that lets go of what is left share it, so none outlives the queue it uses.
/// Each response goes to the main thread in a delivery of its own.
struct HttpClient::Worker {
    std::shared_ptr<Owner> owner;
    std::mutex requestQueueMutex;
    Vector<HttpRequest*> requestQueue;
    bool stopping = false; // the client is gone: the worker ends, performing nothing more
    // Cancelled with stopping: ends the transfer under way.
    std::shared_ptr<HttpCancellation> cancellation = std::make_shared<HttpCancellation>();
    std::condition_variable_any wakeCondition;
    std::shared_ptr<MainThreadQueue> mainThread;
    int connectTimeout = 30;
    char workerErrorBuffer[kErrorBufferSize] = {0};

    // Requests are left here only when the function that lets go of them on the main
    // thread was dropped with its scheduler (the director ended): their references go now.
    ~Worker() {
        while (!requestQueue.empty()) {
            HttpRequest* request = requestQueue.front();
            requestQueue.erase(0);
            request->release(); // the reference taken by send
        }
    }
};

HttpClient* HttpClient::getInstance() {
    HttpClient* client = s_instance.load();
    if (!client) {
        client = new (std::nothrow) HttpClient();
        s_instance.store(client);
    }
    return client;
}

void HttpClient::destroyInstance() {
    delete s_instance.load();
    s_instance.store(nullptr);
}

HttpClient::HttpClient() : _owner(std::make_shared<Owner>()) {
    _owner->client.store(this);
}

HttpClient::~HttpClient() {
    // Deliveries already queued for the main thread find no client and drop their responses.
    _owner->client.store(nullptr);
    // The threads end their transfers at once and then by themselves; nothing waits for
    // them. What they still hold goes to the main thread, as ever.
    if (_worker) {
        {
            std::lock_guard<std::mutex> lock(_worker->requestQueueMutex);
            _worker->stopping = true;
        }
        _worker->wakeCondition.notify_one();
        _worker->cancellation->cancel();
    }
    for (OwnThread& own : _ownThreads) {
        own.cancellation->cancel();
    }
    if (s_instance.load() == this) {
        s_instance.store(nullptr);
    }
    if (!_cookieJar.getCookieFileName().empty()) {
        _cookieJar.writeFile();
    }
}

void HttpClient::send(HttpRequest* request) {
    bool started = startWorkerIfNeeded();
    if (!request) {
        return;
    }
    request->retain();
    if (!started) {
        deliverFailure(request, "could not start the HTTP worker thread");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_worker->requestQueueMutex);
        _worker->requestQueue.pushBack(request);
    }
    _worker->wakeCondition.notify_one();
}

void HttpClient::sendOnOwnThread(HttpRequest* request) {
    if (!request) {
        return;
    }
    request->retain();
    forgetFinishedOwnThreads();
    OwnThread own;
    own.cancellation = std::make_shared<HttpCancellation>();
    own.finished = std::make_shared<std::atomic<bool>>(false);
    ++s_runningThreads;
    try {
        std::thread(networkThreadAlone, request, _connectTimeout, mainThreadQueue(), _owner, own.cancellation,
                    own.finished)
            .detach();
    } catch (const std::system_error&) {
        --s_runningThreads;
        deliverFailure(request, "could not start a thread for the HTTP request");
        return;
    }
    _ownThreads.push_back(std::move(own));
}

void HttpClient::forgetFinishedOwnThreads() {
    _ownThreads.erase(std::remove_if(_ownThreads.begin(), _ownThreads.end(),
                                     [](const OwnThread& own) { return own.finished->load(); }),
                      _ownThreads.end());
}

bool HttpClient::startWorkerIfNeeded() {
    if (_worker) {
        return true;
    }
    auto worker = std::make_shared<Worker>();
    worker->owner = _owner;
    worker->mainThread = mainThreadQueue();
    worker->connectTimeout = _connectTimeout;
    ++s_runningThreads;
    try {
        std::thread(workerLoop, worker).detach();
    } catch (const std::system_error&) {
        --s_runningThreads;
        lark::log("could not start the HTTP worker thread");
        return false;
    }
    _worker = std::move(worker);
    return true;
}

void HttpClient::workerLoop(std::shared_ptr<Worker> worker) {
    for (;;) {
        HttpRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(worker->requestQueueMutex);
            worker->wakeCondition.wait(lock,
                                       [&] { return worker->stopping || !worker->requestQueue.empty(); });
            if (worker->stopping) {
                break;
            }
            request = worker->requestQueue.front();
            // Releases the queue's reference; the one taken by send remains.
            worker->requestQueue.erase(0);
        }
        auto* response = new (std::nothrow) HttpResponse(request);
        if (!response) {
            releaseOnMainThread(*worker->mainThread, request, nullptr);
            continue;
        }
        performRequest(response, worker->workerErrorBuffer, worker->connectTimeout, worker->cancellation);
        // The delivery decides on the main thread whether the client still exists. Without a
        // main thread (the director ended) it is dropped here, and lets go of what it holds.
        postDelivery(*worker->mainThread, response, worker->owner, deliverResponse);
    }

    // Requests still queued get no response: they are let go of on the main thread.
    auto releaseWhatIsLeft = [worker] {
        std::lock_guard<std::mutex> lock(worker->requestQueueMutex);
        while (!worker->requestQueue.empty()) {
            HttpRequest* request = worker->requestQueue.front();
            worker->requestQueue.erase(0);
            request->release(); // the reference taken by send
        }
    };
    if (!worker->mainThread->push(releaseWhatIsLeft)) {
        releaseWhatIsLeft();
    }
    --s_runningThreads;
}

void HttpClient::networkThreadAlone(HttpRequest* request, int timeoutSeconds,
                                    std::shared_ptr<MainThreadQueue> mainThread, std::shared_ptr<Owner> owner,
                                    std::shared_ptr<HttpCancellation> cancellation,
                                    std::shared_ptr<std::atomic<bool>> finished) {
    auto* response = new (std::nothrow) HttpResponse(request);
    if (!response) {
        releaseOnMainThread(*mainThread, request, nullptr);
    } else {
        char errorBuffer[kErrorBufferSize] = {0};
        performRequest(response, errorBuffer, timeoutSeconds, cancellation);
        postDelivery(*mainThread, response, owner, deliverResponse);
    }
    // The client forgets this request when it next starts a thread.
    finished->store(true);
    --s_runningThreads;
}

void HttpClient::deliverResponse(HttpResponse* response, const Owner& owner) {
    HttpRequest* request = response->getHttpRequest();
    HttpClient* client = owner.client.load();
    if (!client) {
        // The client was destroyed, and with it, as a rule, whoever was to be called.
        return;
    }
    if (request->getCallback()) {
        // A copy: the callback may give the request another one while it runs.
        const HttpRequest::Callback callback = request->getCallback();
        callback(client, response);
    } else if (request->getTarget() && request->getSelector()) {
        // The target is held for the call: the callback may make the request let go of it.
        Ref* target = request->getTarget();
        const HttpRequest::Selector selector = request->getSelector();
        const RetainGuard held(target);
        (target->*selector)(client, response);
    }
}

void HttpClient::deliverFailure(HttpRequest* request, const std::string& text) {
    lark::log("%s", text.c_str());
    auto* response = new (std::nothrow) HttpResponse(request);
    if (!response) {
        request->release();
        return;
    }
    char errorBuffer[kErrorBufferSize] = {0};
    markFailed(response, errorBuffer, text);
    auto mainThread = mainThreadQueue();
    postDelivery(*mainThread, response, _owner, deliverResponse);
}

void HttpClient::performRequest(HttpResponse* response, char* errorBuffer, int timeoutSeconds,
                                const std::shared_ptr<HttpCancellation>& cancellation) {
    HttpRequest* request = response ? response->getHttpRequest() : nullptr;
    if (!request) {
        return;
    }
    HttpConnection::Request transfer;
    transfer.method = methodText(request->getRequestType());
    transfer.url = request->getUrl();
    transfer.timeoutSeconds = timeoutSeconds;
    transfer.followRedirects = request->isFollowRedirects();
    transfer.cancellation = cancellation;

    HttpRequest::Type type = request->getRequestType();
    if (type == HttpRequest::Type::Post || type == HttpRequest::Type::Put) {
        if (type == HttpRequest::Type::Put) {
            setHeaderField(transfer.headers, "Content-Type", "application/x-www-form-urlencoded");
        }
        // A body whose first byte is 0 is not sent.
        if (request->getRequestDataSize() > 0 && request->getRequestData()[0] != 0) {
            transfer.hasBody = true;
            transfer.body.assign(request->getRequestData(),
                                 request->getRequestData() + request->getRequestDataSize());
        }
    }
    for (const std::string& line : request->getHeaders()) {
        if (line.find_first_of("\r\n") != std::string::npos) {
            lark::log("HTTP request to %s refused: a header line contains CR or LF",
                      lark::shownInLog(transfer.url).c_str());
            markFailed(response, errorBuffer, "header line contains CR or LF");
            return;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            setHeaderField(transfer.headers, line, line);
        } else {
            setHeaderField(transfer.headers, line.substr(0, colon), line.substr(colon + 1));
        }
    }

    std::unique_ptr<HttpConnection> connection = HttpConnection::create(transfer.url);
    connection->startRequest(transfer);

    if (connection->hasResponseError()) {
        markFailed(response, errorBuffer, connection->getResponseError());
        return;
    }
    response->setResponseCode(connection->getResponseCode());
    std::string header = "HTTP/1.1 " + std::to_string(connection->getResponseCode()) + " " +
                         connection->getStatusString() + "\n";
    for (const auto& [name, value] : connection->getResponseHeader()) {
        header += name + ": " + value + "\n";
    }
    header.pop_back();
    response->getResponseHeader()->insert(response->getResponseHeader()->end(), header.begin(), header.end());
    const std::vector<char>& body = connection->getResponseData();
    response->getResponseData()->insert(response->getResponseData()->end(), body.begin(), body.end());
    response->setSucceed(true);
}

} // namespace lark::network
