// Leaving the process while requests are in flight, and destroying the client while they
// are: neither waits on the network (a body that never ends, a handshake or a name lookup
// never answered), and no HTTP thread still under way races the exit, not even one inside
// the TLS library as the process leaves. The children preload the held calls
// (support/HeldCalls.h) for the lookups that never answer and the thread held in TLS.
#include "core/Director.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Scheduler.h"
#include "support/HangLimit.h"
#include "support/HeldCalls.h"
#include "support/HttpTestServer.h"
#include "support/TrickleServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace held = lark::test::held;
using lark::network::HttpClient;
using lark::network::HttpRequest;
using lark::network::HttpResponse;
using lark::test::HttpTestServer;
using lark::test::refusedUrl;
using namespace std::chrono_literals;

constexpr const char* kChildVariable = "LARK_HTTP_EXIT_CHILD";

HttpRequest* getRequest(const std::string& url, const HttpRequest::Callback& callback = nullptr) {
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::Get);
    request->setUrl(url);
    request->setResponseCallback(callback);
    return request;
}

// One request on the worker and one on its own thread.
void sendTwo(const std::string& url) {
    HttpRequest* queued = getRequest(url);
    HttpRequest* alone = getRequest(url);
    HttpClient::getInstance()->send(queued);
    HttpClient::getInstance()->sendOnOwnThread(alone);
    queued->release();
    alone->release();
}

// Runs the scheduler until `done` holds; false at the hang limit.
bool updateUntil(const std::function<bool()>& done) {
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The child process: one request on the worker and one on its own thread are under way,
// and never end by themselves, when the process leaves. A process whose exit waited for
// them would never end.
//  http:   the server's body never ends;
//  https:  the server never answers the handshake;
//  lookup: the name lookup never answers;
//  tls:    as https, and one of the threads is held inside the TLS library until the
//          process leaves, and then goes on in it while the exit carries on.
[[noreturn]] void leaveWithRequestsInFlight(const std::string& scenario) {
    // Serves until the process is gone.
    static auto* server = new lark::test::TrickleServer(scenario != "http");
    if (!server->start()) {
        std::exit(3);
    }
    std::string url = server->url(scenario == "http" ? "http" : "https");
    if (scenario == "lookup") {
        url = "http://" + std::string(held::kHost) + ":" + std::to_string(server->port()) + "/";
    }
    if (scenario == "tls") {
        held::armTls();
    }
    sendTwo(url);
    const bool underWay = scenario == "lookup"
                              ? held::waitForLookups(2)
                              : server->waitForConnections(2) && (scenario != "tls" || held::waitForTls());
    std::exit(underWay ? 0 : 4);
}

// The child process as a program that uses the client and returns from main: the client is
// destroyed (as the application's reply receivers do), the scheduler runs once and the
// process leaves. Whatever the client started must not race the exit.
//  refused: one request to a port that refuses it, answered before the client goes;
//  stalled: one request on the worker and one on its own thread, both connected to a
//           server whose answer never ends;
//  lookup:  the same, both in a name lookup that never answers.
[[noreturn]] void destroyTheClientAndLeave(const std::string& scenario) {
    lark::test::TrickleServer server;
    if (scenario == "refused") {
        bool answered = false;
        HttpRequest* request = getRequest(refusedUrl(), [&](HttpClient*, HttpResponse*) { answered = true; });
        HttpClient::getInstance()->send(request);
        request->release();
        if (!updateUntil([&] { return answered; })) {
            std::exit(4);
        }
    } else if (scenario == "stalled") {
        if (!server.start()) {
            std::exit(3);
        }
        sendTwo(server.url());
        if (!server.waitForConnections(2)) {
            std::exit(4);
        }
    } else {
        sendTwo("http://" + std::string(held::kHost) + "/");
        if (!held::waitForLookups(2)) {
            std::exit(4);
        }
    }
    HttpClient::destroyInstance();
    lark::Director::getInstance()->getScheduler()->update(1.0f / 60);
    server.stop();
    std::exit(0);
}

// The child process: the client is destroyed while its request waits for a name lookup
// that never answers, and the next request goes to a new worker, which answers it while
// the lookup still waits.
[[noreturn]] void destroyDuringALookupAndSendAgain() {
    HttpTestServer server;
    if (!server.start()) {
        std::exit(3);
    }
    server.respond("/next", {200, "", {}, "next"});
    HttpRequest* first = getRequest("http://" + std::string(held::kHost) + "/");
    HttpClient::getInstance()->send(first);
    first->release();
    if (!held::waitForLookups(1)) {
        std::exit(4);
    }
    HttpClient::destroyInstance();
    std::printf("destroyed while %d lookup waits\n", held::lookupsWaiting());

    std::string body;
    HttpRequest* next = getRequest(server.url("/next"), [&](HttpClient*, HttpResponse* response) {
        body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
    });
    HttpClient::getInstance()->send(next);
    next->release();
    if (!updateUntil([&] { return !body.empty(); })) {
        std::exit(5);
    }
    std::printf("answered \"%s\" while %d lookup waits\n", body.c_str(), held::lookupsWaiting());
    std::fflush(stdout);
    HttpClient::destroyInstance();
    lark::Director::getInstance()->getScheduler()->update(1.0f / 60);
    server.stop();
    std::exit(0);
}

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildResult {
    bool finished = false;
    int status = -1;
    std::string output;
};

// Starts this test program again as a child that runs only `test`, with kChildVariable
// set to `scenario`, the extra environment, and its output in a file. The child's process
// id, or -1.
pid_t startChild(const std::string& test, const std::string& scenario, std::string& outputPath,
                 const Environment& extra = {}) {
    char pathTemplate[] = "/tmp/lark-http-exit-XXXXXX";
    int outputFd = mkstemp(pathTemplate);
    if (outputFd < 0) {
        return -1;
    }
    outputPath = pathTemplate;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kChildVariable) + "=" + scenario);
    for (const auto& [name, value] : extra) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    return pid;
}

// Waits for the child; one that is still running after the hang limit is killed and
// reported as not finished.
ChildResult finishChild(pid_t pid, const std::string& outputPath) {
    ChildResult result;
    if (pid > 0) {
        const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        result.finished = status != -1;
        result.status = status;
    }
    std::ifstream in(outputPath);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(outputPath.c_str());
    return result;
}

ChildResult runChild(const std::string& test, const std::string& scenario, const Environment& extra = {}) {
    std::string outputPath;
    pid_t pid = startChild(test, scenario, outputPath, extra);
    return finishChild(pid, outputPath);
}

std::string currentTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

void expectCleanExit(const ChildResult& child) {
    ASSERT_TRUE(child.finished) << "the process did not end:\n" << child.output;
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
    EXPECT_EQ(child.output.find("Sanitizer"), std::string::npos) << child.output;
}

// Leaving never waits for the transfers, and nothing they use is torn down under them: with
// a thread held inside the TLS library across the exit too.
TEST(HttpClientExit, LeavingWithRequestsInFlightIsClean) {
    if (const char* scenario = std::getenv(kChildVariable)) {
        leaveWithRequestsInFlight(scenario);
    }
    for (const char* scenario : {"http", "https", "lookup", "tls"}) {
        SCOPED_TRACE(scenario);
        expectCleanExit(runChild(currentTest(), scenario, held::environment()));
    }
}

// A program that destroys the client and returns from main: destroying it waits for no
// transfer, and the threads still ending do not race the process's exit. Run many times
// over, every run ends cleanly (the leak check and the thread checker report at exit what a
// thread left running still holds or touches).
TEST(HttpClientExit, DestroyingTheClientBeforeLeavingIsCleanEveryTime) {
    if (const char* scenario = std::getenv(kChildVariable)) {
        destroyTheClientAndLeave(scenario);
    }
    constexpr int kRuns = 12;
    constexpr int kAtOnce = 4;
    for (const char* scenario : {"refused", "stalled", "lookup"}) {
        SCOPED_TRACE(scenario);
        for (int first = 0; first < kRuns; first += kAtOnce) {
            std::vector<std::pair<pid_t, std::string>> children;
            for (int i = first; i < first + kAtOnce && i < kRuns; ++i) {
                std::string outputPath;
                pid_t pid = startChild(currentTest(), scenario, outputPath, held::environment());
                children.emplace_back(pid, outputPath);
            }
            for (auto& [pid, outputPath] : children) {
                expectCleanExit(finishChild(pid, outputPath));
            }
        }
    }
}

TEST(HttpClientExit, DestroyingTheClientDuringANameLookupReturnsAndANewWorkerAnswers) {
    if (std::getenv(kChildVariable)) {
        destroyDuringALookupAndSendAgain();
    }
    const ChildResult child = runChild(currentTest(), "next", held::environment());
    expectCleanExit(child);
    EXPECT_NE(child.output.find("destroyed while 1 lookup waits"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("answered \"next\" while 1 lookup waits"), std::string::npos) << child.output;
}

} // namespace
