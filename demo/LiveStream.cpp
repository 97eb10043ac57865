/*
 * Runs ffmpeg as a child process that paints a captioned test pattern and writes it as an MPEG
 * transport stream into a pipe that this object reads. open closes any earlier stream before it
 * starts a new one. read waits on the pipe for a bounded time, and close (also called from the
 * destructor) closes the pipe and reaps the child.
 */
#include "LiveStream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace demo {

namespace {

// A caption safe inside a quoted filter argument with text expansion off.
std::string filterText(const std::string& text) {
    // Offending characters are dropped, not escaped: "A:B" becomes "AB".
    std::string out;
    for (char c : text) {
        if (c != '\'' && c != '\\' && c != ':' && c != '%') {
            out += c;
        }
    }
    return out;
}

// execv does not search PATH, so a bare name is resolved here. A name containing a slash is used
// as given.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    // Without PATH, /usr/bin and then /bin are searched.
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The condition allows start to equal the length, so a trailing colon still yields an empty
    // folder, and an empty folder makes the candidate "/" followed by the program name.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

} // namespace

std::string LiveStream::ffmpegProgram() {
    const char* chosen = std::getenv("DEMO_CITY_FFMPEG");
    // An empty DEMO_CITY_FFMPEG counts as unset.
    return chosen && *chosen ? chosen : "ffmpeg";
}

LiveStream::~LiveStream() {
    close();
}

bool LiveStream::open(const std::string& caption, int width, int height, const std::string& fontFile) {
    close();
    const std::string program = resolveProgram(ffmpegProgram());
    if (program.empty()) {
        std::fprintf(stderr, "demo city: %s not found; no live stream\n", ffmpegProgram().c_str());
        return false;
    }
    // The font size is a tenth of the height (240 gives 24). The caption is centred, 12 pixels
    // above the bottom edge, on a translucent black box.
    std::string draw = "drawtext=expansion=none:text='" + filterText(caption) +
                       "':fontcolor=white:fontsize=" + std::to_string(height / 10) +
                       ":box=1:boxcolor=black@0.6:boxborderw=6:x=(w-tw)/2:y=h-th-12";
    if (!fontFile.empty()) {
        draw += ":fontfile='" + filterText(fontFile) + "'";
    }
    // -re makes ffmpeg produce frames at the source's pace of 10 per second. A GOP of 10 puts a
    // keyframe at every second, and "pipe:1" writes the stream to stdout.
    const std::vector<std::string> args = {
        program,     "-hide_banner",
        "-loglevel", "fatal",
        "-nostdin",  "-re",
        "-f",        "lavfi",
        "-i",        "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=10",
        "-vf",       draw,
        "-c:v",      "mpeg2video",
        "-q:v",      "6",
        "-g",        "10",
        "-f",        "mpegts",
        "pipe:1"};
    // These pointers point into the strings of args, which stays alive until execv.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps both ends of the pipe out of other programs. dup2 below gives ffmpeg a copy
    // on fd 1 without that flag, so ffmpeg keeps its stdout.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "demo city: no pipe for ffmpeg: %s\n", std::strerror(errno));
        return false;
    }
    // Taken before fork, so the child can tell whether the parent ended before the death signal
    // was armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        std::fprintf(stderr, "demo city: cannot start ffmpeg: %s\n", std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // ffmpeg dies with the server, however the server ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent had already gone, the death signal would never fire, so the child quits
        // instead of running unattended.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(fds[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
        }
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers of the copied server process.
        _exit(127);
    }
    ::close(fds[1]);
    // The parent closed its write end just above, so the read end reaches end-of-file once ffmpeg
    // exits.
    _pid = pid;
    _fd = fds[0];
    return true;
}

// Returns -1 when nothing is open, on a real error or at end-of-file. Returns 0 when no data
// arrived within waitMs or the wait was interrupted. Otherwise it returns the number of bytes
// read.
long LiveStream::read(char* buffer, size_t capacity, int waitMs) {
    if (_fd < 0) {
        return -1;
    }
    pollfd entry{_fd, POLLIN, 0};
    const int ready = poll(&entry, 1, waitMs);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t n = ::read(_fd, buffer, capacity);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN ? 0 : -1;
    }
    return n == 0 ? -1 : static_cast<long>(n);
}

void LiveStream::close() {
    // Both steps check and reset their own handle, so calling close again, or on an object that
    // was never opened, does nothing.
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        int status = 0;
        // SIGTERM gets 50 checks 20 ms apart, about one second, before SIGKILL and a blocking wait
        // reap the child.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return;
            }
            usleep(20000);
        }
        kill(_pid, SIGKILL);
        waitpid(_pid, &status, 0);
        _pid = -1;
    }
}

} // namespace demo
