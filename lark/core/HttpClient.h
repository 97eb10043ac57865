#pragma once

#include "core/CookieJar.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lark {
class MainThreadQueue;
}

namespace lark::network {

class HttpCancellation;
class HttpRequest;
class HttpResponse;

/// Performs HTTP requests away from the main thread and hands each response to the
/// request's callback on the main thread, through the scheduler's queue of functions
/// from other threads (so in the scheduler's next update, never during send).
///
/// `send` queues a request on the client's worker thread, which performs its requests one
/// after another in the order they were sent; `sendOnOwnThread` performs one request on a
/// thread of its own, beside the queue. Destroying the client cancels its transfers under
/// way (the worker's and those on their own threads), drops the requests still queued and
/// returns at once, never waiting on the network: the threads end on their own, soon
/// after, using only what they share with the deliveries, never the client. They are
/// detached, so nobody waits for them, not even the process's exit. A response to a
/// request sent through a client that has been destroyed is never delivered: its callback
/// is not called and the request is released on the main thread. A request sent after
/// that goes to a new client and a new worker.
///
/// Each delivery carries its own response. A callback that throws lets the exception go on
/// to whoever runs the scheduler's update; its response and request are released all the
/// same, and the deliveries due after it come, each with its own response, in the next
/// update.
class HttpClient {
public:
    /// The size of the buffer that receives a failure text; longer texts are cut.
    static constexpr size_t kErrorBufferSize = 256;

    static HttpClient* getInstance();
    static void destroyInstance();
    /// How many threads of clients, destroyed ones included, are running: a thread counts
    /// until it has handed back all it held to the main thread (whose next scheduler update
    /// takes it) or, without a main thread, let go of it.
    static size_t runningThreads() { return s_runningThreads.load(); }

    /// Queues the request on the worker thread (started by the first request). The
    /// request is retained until its response has been delivered. Null does nothing.
    void send(HttpRequest* request);
    /// Performs the request on a thread of its own. Null does nothing.
    void sendOnOwnThread(HttpRequest* request);

    /// Seconds a request may stay idle before it fails: 30.
    int getTimeoutForConnect() const { return _connectTimeout; }
    /// 60; nothing reads it.
    int getTimeoutForRead() const { return _readTimeout; }

    /// Performs the response's request on the calling thread and fills the response:
    /// on success the status code, the header text and (for 200-299) the body; on failure
    /// succeeded false, code -1 and the failure text, also copied into errorBuffer
    /// (kErrorBufferSize bytes). Cancelling `cancellation` (from another thread) ends the
    /// transfer at once; the request then fails.
    static void performRequest(HttpResponse* response, char* errorBuffer, int timeoutSeconds,
                               const std::shared_ptr<HttpCancellation>& cancellation = nullptr);

protected:
    HttpClient();
    virtual ~HttpClient();

private:
    struct Owner;
    struct Worker;
    /// A request performed on a thread of its own, until the thread has ended.
    struct OwnThread {
        std::shared_ptr<HttpCancellation> cancellation;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    bool startWorkerIfNeeded();
    static void workerLoop(std::shared_ptr<Worker> worker);
    static void networkThreadAlone(HttpRequest* request, int timeoutSeconds,
                                   std::shared_ptr<MainThreadQueue> mainThread, std::shared_ptr<Owner> owner,
                                   std::shared_ptr<HttpCancellation> cancellation,
                                   std::shared_ptr<std::atomic<bool>> finished);
    /// Forgets the own-thread requests whose threads have ended.
    void forgetFinishedOwnThreads();
    /// Calls the response's request back, unless the client it was sent through is gone.
    /// Whoever calls it lets go of the response and the request afterwards, whether the
    /// callback returns or throws.
    static void deliverResponse(HttpResponse* response, const Owner& owner);
    void deliverFailure(HttpRequest* request, const std::string& text);

    static std::atomic<HttpClient*> s_instance;
    static std::atomic<size_t> s_runningThreads;

    int _connectTimeout = 30;
    int _readTimeout = 60;
    std::shared_ptr<Owner> _owner;
    std::shared_ptr<Worker> _worker;
    std::vector<OwnThread> _ownThreads;
    CookieJar _cookieJar;
};

} // namespace lark::network
