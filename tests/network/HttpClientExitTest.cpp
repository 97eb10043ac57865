// Leaving the process while requests are in flight: the exit cleanup tears the TLS
// library down, and no HTTP thread may be inside it or touch anything after it.
#include "core/HttpClient.h"
#include "core/HttpRequest.h"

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
// answer that never comes when the process leaves.
[[noreturn]] void leaveWithRequestsInFlight(const std::string& scheme) {
    const std::string url = scheme + "://127.0.0.1:" + std::to_string(silentPort()) + "/";
    HttpRequest* queued = getRequest(url);
    HttpRequest* alone = getRequest(url);
    HttpClient::getInstance()->send(queued);
    HttpClient::getInstance()->sendOnOwnThread(alone);
    queued->release();
    alone->release();
    std::this_thread::sleep_for(300ms);
    std::exit(0);
}

struct ChildResult {
    bool finished = false;
    int status = -1;
    std::string output;
};

ChildResult runChild(const std::string& scheme, std::chrono::seconds limit) {
    ChildResult result;
    char outputPath[] = "/tmp/lark-http-exit-XXXXXX";
    int outputFd = mkstemp(outputPath);
    if (outputFd < 0) {
        return result;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kChildVariable) + "=" + scheme);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=HttpClientExit.LeavingWithRequestsInFlightIsClean";
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    if (spawned == 0) {
        const auto end = std::chrono::steady_clock::now() + limit;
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
    unlink(outputPath);
    return result;
}

TEST(HttpClientExit, LeavingWithRequestsInFlightIsClean) {
    if (const char* scheme = std::getenv(kChildVariable)) {
        leaveWithRequestsInFlight(scheme);
    }
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        const auto start = std::chrono::steady_clock::now();
        ChildResult child = runChild(scheme, 20s);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(child.finished) << "the process did not end:\n" << child.output;
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
        EXPECT_EQ(child.output.find("Sanitizer"), std::string::npos) << child.output;
        // The requests wait for 30 seconds; leaving does not wait for them.
        EXPECT_LT(took, 10s);
    }
}

} // namespace
