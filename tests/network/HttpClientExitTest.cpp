// Leaving the process while requests are in flight: the exit cleanup tears the TLS
// library down, and no HTTP thread may be inside it or touch anything after it. And
// leaving after the client was destroyed: no HTTP thread is left to race the exit.
#include "core/Director.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/Scheduler.h"
#include "support/HangLimit.h"
#include "support/TrickleServer.h"

#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using lark::test::refusedUrl;

using lark::network::HttpClient;
using lark::network::HttpRequest;
using namespace std::chrono_literals;

constexpr const char* kChildVariable = "LARK_HTTP_EXIT_CHILD";

// A port on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
uint16_t silentPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd, 16);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

HttpRequest* getRequest(const std::string& url) {
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::Get);
    request->setUrl(url);
    return request;
}

// The child process: one request on the worker and one on its own thread wait for an
// answer that never comes when the process leaves. Over http the server sends a body that
// never ends, so that the transfers never end by themselves: a process whose
// exit waited for them would never end. Over https the handshake is never answered.
[[noreturn]] void leaveWithRequestsInFlight(const std::string& scheme) {
    std::string url;
    if (scheme == "http") {
        // Serves until the process is gone.
        static auto* server = new lark::test::TrickleServer();
        if (!server->start()) {
            std::exit(3);
        }
        url = server->url();
    } else {
        url = "https://127.0.0.1:" + std::to_string(silentPort()) + "/";
    }
    HttpRequest* queued = getRequest(url);
    HttpRequest* alone = getRequest(url);
    HttpClient::getInstance()->send(queued);
    HttpClient::getInstance()->sendOnOwnThread(alone);
    queued->release();
    alone->release();
    std::this_thread::sleep_for(300ms);
    std::exit(0);
}

// The child process as a program that uses the client and returns from main: the client is
// destroyed (as the application's reply receivers do), the scheduler runs once and the
// process leaves. Whatever the client started must be gone by then.
//  refused: one request to a port that refuses it, which has failed half a second later;
//  stalled: one request on the worker and one on its own thread, both connected to a
//           server whose answer never ends.
[[noreturn]] void destroyTheClientAndLeave(const std::string& scenario) {
    if (scenario == "refused") {
        HttpRequest* request = getRequest(refusedUrl());
        HttpClient::getInstance()->send(request);
        request->release();
        std::this_thread::sleep_for(500ms);
    } else {
        lark::test::TrickleServer server;
        if (!server.start()) {
            std::exit(3);
        }
        HttpRequest* queued = getRequest(server.url());
        HttpRequest* alone = getRequest(server.url());
        HttpClient::getInstance()->send(queued);
        HttpClient::getInstance()->sendOnOwnThread(alone);
        queued->release();
        alone->release();
        // Both transfers are under way once both connections are taken; they never end.
        if (!server.waitForConnections(2)) {
            std::exit(4);
        }
        HttpClient::destroyInstance();
        lark::Director::getInstance()->getScheduler()->update(1.0f / 60);
        server.stop();
        std::exit(0);
    }
    HttpClient::destroyInstance();
    lark::Director::getInstance()->getScheduler()->update(1.0f / 60);
    std::exit(0);
}

struct ChildResult {
    bool finished = false;
    int status = -1;
    std::string output;
};

// Starts this test program again as a child that runs only `test`, with kChildVariable
// set to `scenario` and its output in a file. The child's process id, or -1.
pid_t startChild(const std::string& test, const std::string& scenario, std::string& outputPath) {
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

ChildResult runChild(const std::string& test, const std::string& scenario) {
    std::string outputPath;
    pid_t pid = startChild(test, scenario, outputPath);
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

TEST(HttpClientExit, LeavingWithRequestsInFlightIsClean) {
    if (const char* scheme = std::getenv(kChildVariable)) {
        leaveWithRequestsInFlight(scheme);
    }
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        expectCleanExit(runChild(currentTest(), scheme));
    }
}

// A program that destroys the client and returns from main leaves no HTTP thread to race
// the process's exit: run many times over, every run ends cleanly (the leak check and the
// thread checker report at exit what a thread left running still holds or touches).
TEST(HttpClientExit, DestroyingTheClientBeforeLeavingIsCleanEveryTime) {
    if (const char* scenario = std::getenv(kChildVariable)) {
        destroyTheClientAndLeave(scenario);
    }
    constexpr int kRuns = 12;
    constexpr int kAtOnce = 4;
    for (const char* scenario : {"refused", "stalled"}) {
        SCOPED_TRACE(scenario);
        for (int first = 0; first < kRuns; first += kAtOnce) {
            std::vector<std::pair<pid_t, std::string>> children;
            for (int i = first; i < first + kAtOnce && i < kRuns; ++i) {
                std::string outputPath;
                pid_t pid = startChild(currentTest(), scenario, outputPath);
                children.emplace_back(pid, outputPath);
            }
            for (auto& [pid, outputPath] : children) {
                expectCleanExit(finishChild(pid, outputPath));
            }
        }
    }
}

} // namespace
