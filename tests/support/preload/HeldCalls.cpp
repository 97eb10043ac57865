// A library that test programs preload into a child process (LD_PRELOAD) to hold calls
// that the HTTP client's threads make into the system, without root and without a clock:
//
//  getaddrinfo  A lookup of the host named by LARK_HELD_HOST waits until the test lets it
//               go (lark_held_release_lookups) and then finds 127.0.0.1; one the test never
//               lets go never returns. Other names are looked up as ever.
//  SSL_connect  Once armed (lark_held_tls_arm), the first call waits inside the TLS library's
//               entry until the process is leaving, then goes on into the real function
//               while the exit carries on: whatever the exit tears down, the thread finds it
//               torn down.
//
// The test side reaches these through tests/support/HeldCalls.h.
#include "support/HangLimit.h"

#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int lookupsWaiting = 0;
    bool lookupsReleased = false;
    bool tlsArmed = false;
    bool tlsHeld = false;
    bool tlsReleased = false;
    bool tlsReturned = false;
};

// Never destroyed: held threads use it until the process is gone.
Held& held() {
    static Held* instance = new Held();
    return *instance;
}

// The next definition of a function after this library's, or the one of the library that
// has it (a library opened later, outside the global scope).
void* nextDefinition(const char* name, const char* library) {
    if (void* next = dlsym(RTLD_NEXT, name)) {
        return next;
    }
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    return handle ? dlsym(handle, name) : nullptr;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
using SslConnect = int (*)(void*);

// Run by the exit, registered when the hold was armed: after everything registered later
// (the TLS library's own cleanup among them, where it has one). Lets the held thread go on
// into the TLS library and waits until it came back out.
void releaseHeldTls() {
    Held& h = held();
    std::unique_lock<std::mutex> lock(h.mutex);
    h.tlsReleased = true;
    h.changed.notify_all();
    if (h.tlsHeld) {
        // Ends a wait that would never end, at the suite's one limit; a thread that crashes
        // ends the process first.
        h.changed.wait_for(lock, lark::test::hangLimit(), [&] { return h.tlsReturned; });
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                       const addrinfo* hints, addrinfo** result) {
    static const auto real = reinterpret_cast<GetAddrInfo>(nextDefinition("getaddrinfo", "libc.so.6"));
    const char* heldHost = std::getenv("LARK_HELD_HOST");
    if (!node || !heldHost || strcasecmp(node, heldHost) != 0) {
        return real(node, service, hints, result);
    }
    Held& h = held();
    {
        std::unique_lock<std::mutex> lock(h.mutex);
        ++h.lookupsWaiting;
        h.changed.notify_all();
        h.changed.wait(lock, [&] { return h.lookupsReleased; });
        --h.lookupsWaiting;
        h.changed.notify_all();
    }
    addrinfo numeric{};
    if (hints) {
        numeric = *hints;
    }
    numeric.ai_flags |= AI_NUMERICHOST;
    numeric.ai_family = AF_INET;
    return real("127.0.0.1", service, &numeric, result);
}

__attribute__((visibility("default"))) int SSL_connect(void* ssl) {
    static const auto real = reinterpret_cast<SslConnect>(nextDefinition("SSL_connect", "libssl.so.3"));
    Held& h = held();
    std::unique_lock<std::mutex> lock(h.mutex);
    if (!h.tlsArmed || h.tlsHeld) {
        lock.unlock();
        return real(ssl);
    }
    h.tlsHeld = true;
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return h.tlsReleased; });
    lock.unlock();
    const int answer = real(ssl);
    lock.lock();
    h.tlsReturned = true;
    h.changed.notify_all();
    return answer;
}

__attribute__((visibility("default"))) int lark_held_lookups_waiting() {
    Held& h = held();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lookupsWaiting;
}

__attribute__((visibility("default"))) void lark_held_release_lookups() {
    Held& h = held();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.lookupsReleased = true;
    h.changed.notify_all();
}

__attribute__((visibility("default"))) void lark_held_tls_arm() {
    Held& h = held();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.tlsArmed) {
        h.tlsArmed = true;
        std::atexit(releaseHeldTls);
    }
}

// Waits until `count` lookups are held (what 0) or the TLS call is held (what 1); false
// when `seconds` ran out first.
__attribute__((visibility("default"))) bool lark_held_wait(int what, int count, int seconds) {
    Held& h = held();
    std::unique_lock<std::mutex> lock(h.mutex);
    return h.changed.wait_for(lock, std::chrono::seconds(seconds),
                              [&] { return what == 0 ? h.lookupsWaiting >= count : h.tlsHeld; });
}
}
