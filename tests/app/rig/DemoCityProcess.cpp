/*
 * Runs the demo city server as a child process for tests and talks to it through its log and
 * through raw loopback connections. The constructor forks and execs the server with its standard
 * output sent to a log file in the object's temporary folder. It then polls that file until the
 * server prints the port it bound. logLines, requestsFor and waitForRequests each reread that
 * file, so they see whatever the server has written so far. stop, also run by the destructor, ends
 * the child and clears _pid, and sharedDemoCity keeps one instance for the whole program.
 */
#include "DemoCityProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace vallorin::test {

DemoCityProcess::DemoCityProcess(std::vector<std::string> options, long fileSizeLimit) {
    const std::string logPath = this->logPath();
    // Port 0 lets the server pick a free port, which is learned only from its log line below.
    std::vector<std::string> args = {VALLORIN_DEMO_CITY, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Forked rather than spawned: the server is told to end when the test
    // program dies, even when it crashes.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot start the demo city " << VALLORIN_DEMO_CITY;
        return;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl ran, the death signal can never come, so the child ends
        // at once.
        if (getppid() != parent) {
            _exit(127);
        }
        // O_CLOEXEC closes the original descriptor at exec, while its dup2 copy on standard output
        // stays open, so the server's prints land in the log.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0 || dup2(log, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        if (fileSizeLimit >= 0) {
            // A blocked mask and ignored signals survive fork and exec, so both are reset here;
            // otherwise writing past the limit would fail with an error instead of ending the
            // server by SIGXFSZ.
            signal(SIGXFSZ, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            // Status 126 sets a failed limit apart from 127, which marks a failed log or exec.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    _pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& line : logLines()) {
            const size_t at = line.find("listening on http://127.0.0.1:");
            if (at != std::string::npos) {
                _port = std::atoi(line.c_str() + at + std::string("listening on http://127.0.0.1:").size());
                return;
            }
        }
        int status = 0;
        // A child that already exited is reaped here and _pid cleared, so stop later returns -1.
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            ADD_FAILURE() << "the demo city ended before it listened";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout _pid stays set and _port stays 0: running() is false, yet the destructor still
    // stops the process.
    ADD_FAILURE() << "the demo city did not say which port it listens on";
}

DemoCityProcess::~DemoCityProcess() {
    stop();
}

int DemoCityProcess::stop() {
    if (_pid <= 0) {
        return -1;
    }
    // SIGTERM is polled every 10 ms for 300 rounds, about three seconds, before SIGKILL and a
    // blocking wait.
    kill(_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, &status, 0);
    _pid = -1;
    return status;
}

std::string DemoCityProcess::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> DemoCityProcess::logLines() const {
    std::istringstream in(lark::test::readFile(_folder / "demo-city.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> DemoCityProcess::requestsFor(const std::string& path) const {
    std::vector<std::string> found;
    for (const std::string& line : logLines()) {
        // rfind from position 0 is a prefix test; the space after the path keeps /a from matching
        // a request for /ab.
        if (line.rfind("request GET " + path + " ", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

bool DemoCityProcess::waitForRequests(const std::string& path, size_t count,
                                      std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (requestsFor(path).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string DemoCityProcess::exchange(const std::string& request) const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "";
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receive timeout is the hang limit in whole seconds, so a server that never closes ends
    // the loop with the bytes read so far.
    timeval timeout{static_cast<time_t>(lark::test::hangLimit().count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string reply;
    // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE here; a failed connect or
    // a short send leaves the reply empty.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

int DemoCityProcess::closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, read back by getsockname; closing leaves nothing
    // listening there, and a failed bind gives 0.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

DemoCityProcess& sharedDemoCity() {
    // Function-local statics are built once, on first call, so the lambda sets both variables only
    // once, after city has started and learned its port.
    static DemoCityProcess city;
    static const bool pointed = [] {
        setenv("VALLORIN_CAMERA_SERVER", city.url().c_str(), 1);
        setenv("VALLORIN_WEATHER_SERVER", city.url().c_str(), 1);
        return true;
    }();
    (void)pointed;
    return city;
}

} // namespace vallorin::test
