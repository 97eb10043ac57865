// vallorin-demo-city: the camera server and weather service of a made-up city,
// with one live stream per camera, for running and testing Vallorin here.
#include "City.h"
#include "CityServer.h"
#include "ForcedReply.h"
#include "RequestFront.h"
#include "RequestLog.h"
#include "ServedPaths.h"
#include "StreamHub.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kDefaultPort = 8787;
constexpr const char* kDefaultWeatherKey = "c20d8f1e4b97a36e05d2f8c14e9b7a30";
// Live streams: at most this many encoders at once, each stopped this long
// after its last viewer left.
constexpr size_t kMaxEncoders = 8;
constexpr std::chrono::seconds kEncoderLinger{3};
constexpr const char* kCaptionFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct Options {
    int port = kDefaultPort;
    std::string dataDir = DEMO_CITY_DEFAULT_DATA_DIR;
    std::string weatherKey = kDefaultWeatherKey;
    std::map<std::string, demo::ForcedReply> forced;
};

void usage(FILE* to) {
    std::fprintf(
        to,
        "usage: vallorin-demo-city [--port N] [--data DIR] [--weather-key KEY] [--force PATH:KIND]...\n"
        "  --port N         port on 127.0.0.1 (default %d; 0 picks a free one)\n"
        "  --data DIR       folder with the \"pictures\" the server hands out\n"
        "  --weather-key K  the key the weather service accepts in its \"apikey\" header\n"
        "  --force PATH:KIND  a reply forced on PATH, a path the city serves; KIND is status=N,\n"
        "                   delay=MS, drop or body=FILE (sent with the type FILE's name implies)\n"
        "Every request is logged on standard output with its method, path, query and headers\n"
        "(long fields cut), and every live stream that ends with \"stream ended PATH\".\n"
        "A request whose head and body are not in within 10 s, or that is too big, is refused\n"
        "(\"refused STATUS METHOD PATH: why\"). Each live stream has one encoder shared by its\n"
        "viewers (\"encoder started\", \"encoder stopped\"); at most %zu encoders and 32 viewers.\n",
        kDefaultPort, kMaxEncoders);
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (option.rfind("--", 0) != 0) {
            std::fprintf(stderr, "demo city: stray argument \"%s\" (the options start with --)\n",
                         option.c_str());
            return false;
        }
        if (option != "--port" && option != "--data" && option != "--weather-key" && option != "--force") {
            std::fprintf(stderr, "demo city: unknown option %s\n", option.c_str());
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo city: %s needs a value\n", option.c_str());
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "demo city: bad port \"%s\"\n", value.c_str());
                return false;
            }
            options.port = static_cast<int>(port);
        } else if (option == "--data") {
            options.dataDir = value;
        } else if (option == "--weather-key") {
            options.weatherKey = value;
        } else {
            std::string error;
            if (!demo::ForcedReply::parse(value, options.forced, error)) {
                std::fprintf(stderr, "demo city: --force %s: %s\n", value.c_str(), error.c_str());
                return false;
            }
        }
    }
    return true;
}

using demo::RequestLog;

// Whether a header carries a secret: the weather key, a password, a session.
bool carriesCredentials(const std::string& name) {
    for (const char* secret : {"apikey", "authorization", "proxy-authorization", "cookie"}) {
        if (strcasecmp(name.c_str(), secret) == 0) {
            return true;
        }
    }
    return false;
}

void logRequest(const httplib::Request& request) {
    const size_t question = request.target.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : request.target.substr(question + 1);
    std::string line = "request " + RequestLog::printable(request.method) + " " +
                       RequestLog::printable(request.path) + " query=" + RequestLog::printable(query) +
                       " headers:";
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;
        }
        // A credential is shown by its length alone.
        line += " [" + RequestLog::printable(name) + ": " +
                (carriesCredentials(name) ? "(" + std::to_string(value.size()) + " bytes, not shown)"
                                          : RequestLog::printable(value)) +
                "]";
    }
    RequestLog::write(std::move(line));
}

// Waits that end early when the server stops.
std::mutex stopMutex;
std::condition_variable stopCondition;
std::atomic<bool> stopping{false};

void waitOrStop(int ms) {
    std::unique_lock<std::mutex> lock(stopMutex);
    stopCondition.wait_for(lock, std::chrono::milliseconds(ms), [] { return stopping.load(); });
}

std::string baseOf(const httplib::Request& request, int port) {
    std::string host = request.get_header_value("Host");
    if (host.empty() || host.find_first_of(" /\\\"<>") != std::string::npos) {
        host = "127.0.0.1:" + std::to_string(port);
    }
    return "http://" + host;
}

// The file's bytes; false, with `error` set to the errno, when it cannot be
// opened or read to its end. Only a regular file is read (EINVAL for any
// other kind), and the open never waits: a FIFO left where a body file was
// would hold the server's thread until some program wrote to it, and a
// device without an end (/dev/zero) would take its memory.
bool readFile(const std::string& path, std::string& bytes, int& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISREG(status.st_mode) ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return false;
    }
    bytes.clear();
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) != 0) {
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    error = n < 0 ? errno : 0;
    close(fd);
    return n == 0;
}

// Replies that were forced on a path: the head goes out and the connection ends.
void dropAfterHead(httplib::Response& response) {
    response.set_content_provider(1024, "application/octet-stream",
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
}

// "/live/", one or more digits, ".ts": the path of a camera's stream.
bool isLiveStream(const std::string& method, const std::string& path) {
    const std::string prefix = "/live/";
    const std::string suffix = ".ts";
    if (method != "GET" || path.size() <= prefix.size() + suffix.size() ||
        path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < path.size() - suffix.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') {
            return false;
        }
    }
    return true;
}

void serveLiveStream(demo::StreamHub& hub, const httplib::Request& request, httplib::Response& response) {
    const int id = std::atoi(request.matches[1].str().c_str());
    const demo::Camera* camera = demo::City::findCamera(id);
    if (!camera) {
        response.status = 404;
        response.set_content("no such camera\n", "text/plain");
        return;
    }
    // subtype 0 is high definition; anything else the low one.
    const bool high = request.get_param_value("subtype") == "0";
    const int width = high ? 640 : 320;
    const int height = high ? 360 : 180;
    const std::string font = access(kCaptionFont, R_OK) == 0 ? kCaptionFont : "";
    // Every viewer of the stream shares its one encoder.
    const std::shared_ptr<demo::StreamHub::Viewer> viewer = hub.join(
        "/live/" + std::to_string(camera->id) + ".ts " + std::to_string(width) + "x" + std::to_string(height),
        camera->name, width, height, font);
    if (!viewer) {
        response.status = 503;
        response.set_content("the stream cannot start\n", "text/plain");
        return;
    }
    // A live stream has no byte ranges: players open it with "Range: bytes=0-",
    // and left unset the status would become 206 without a Content-Range,
    // which libVLC refuses before it tries again without the range.
    response.status = 200;
    response.set_chunked_content_provider(
        "video/mp2t",
        [viewer](size_t, httplib::DataSink& sink) {
            char buffer[32 * 1024];
            const long n = viewer->read(buffer, sizeof(buffer), 200);
            if (n < 0 || stopping.load()) {
                return false;
            }
            if (n > 0 && !sink.write(buffer, static_cast<size_t>(n))) {
                return false;
            }
            return true;
        },
        [path = RequestLog::printable(request.path)](bool) {
            // The viewer went away (or the server stops): tests watch for this.
            RequestLog::write("stream ended " + path);
        });
}

} // namespace

int main(int argc, char** argv) {
    // Under a file-size limit (`ulimit -f`) with the log on a file, a write
    // past the limit would end the server (SIGXFSZ): ignored, the write
    // fails instead, the log loses its lines past the limit and the city
    // serves on. A disposition the parent chose other than the default stays.
    struct sigaction fileSizeLimit {};
    if (sigaction(SIGXFSZ, nullptr, &fileSizeLimit) == 0 && (fileSizeLimit.sa_flags & SA_SIGINFO) == 0 &&
        fileSizeLimit.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    // A forced body that cannot be read now would only be found out by the
    // first request for its path.
    for (const auto& [path, reply] : options.forced) {
        std::string bytes;
        int error = 0;
        if (!reply.bodyFile.empty() && !readFile(reply.bodyFile, bytes, error)) {
            std::fprintf(stderr, "demo city: --force %s:body=%s: cannot read it: %s\n", path.c_str(),
                         reply.bodyFile.c_str(), std::strerror(error));
            return 2;
        }
    }

    // The signals that end the server are taken by one thread of their own.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    auto hub = std::make_unique<demo::StreamHub>(kMaxEncoders, kEncoderLinger);
    demo::CityServer server;
    demo::RequestFront front(
        demo::RequestFront::Limits{},
        [&server](httplib::Stream& stream, bool& closed) { return server.answer(stream, closed); },
        isLiveStream);
    int port = options.port;

    server.set_pre_routing_handler([&options](const httplib::Request& request, httplib::Response& response) {
        logRequest(request);
        const auto forced = options.forced.find(request.path);
        if (forced == options.forced.end()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const demo::ForcedReply& reply = forced->second;
        if (reply.delayMs > 0) {
            waitOrStop(reply.delayMs);
        }
        if (!reply.replaces()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (reply.drop) {
            dropAfterHead(response);
            return httplib::Server::HandlerResponse::Handled;
        }
        response.status = reply.status != 0 ? reply.status : 200;
        if (!reply.bodyFile.empty()) {
            // Read for each request: a test may rewrite the file between them.
            std::string bytes;
            int error = 0;
            if (!readFile(reply.bodyFile, bytes, error)) {
                // Gone since the start: a failure, never an empty success.
                std::fprintf(stderr, "demo city: cannot read %s: %s\n", reply.bodyFile.c_str(),
                             std::strerror(error));
                response.status = 500;
                response.set_content("the forced body cannot be read\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            response.set_content(bytes, reply.contentType(request.path));
        } else {
            response.set_content("forced status " + std::to_string(response.status) + "\n", "text/plain");
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    server.Get("/Index/cameralist.html",
               [&port](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(demo::City::cameraListJson(baseOf(request, port)),
                                        demo::ServedPaths::typeOf(request.path));
               });
    server.Get("/Index/Link.html", [&port](const httplib::Request& request, httplib::Response& response) {
        response.set_content(demo::City::linkListJson(baseOf(request, port)),
                             demo::ServedPaths::typeOf(request.path));
    });
    server.Get("/apistore/weatherservice/weather", [&options](const httplib::Request& request,
                                                              httplib::Response& response) {
        response.set_content(demo::City::weatherJson(request.get_param_value("citypinyin"),
                                                     request.get_header_value("apikey"), options.weatherKey),
                             demo::ServedPaths::typeOf(request.path));
    });
    server.Get(R"(/pictures/([^/]+))",
               [&options](const httplib::Request& request, httplib::Response& response) {
                   const std::string name = request.matches[1].str();
                   std::string bytes;
                   int error = 0;
                   if (!demo::ServedPaths::isPictureName(name) ||
                       !readFile(options.dataDir + "/pictures/" + name, bytes, error)) {
                       response.status = 404;
                       response.set_content("no such picture\n", "text/plain");
                       return;
                   }
                   response.set_content(bytes, demo::ServedPaths::typeOf(request.path));
               });
    server.Get(
        R"(/ad/(\d+)(/more)?\.html)", [](const httplib::Request& request, httplib::Response& response) {
            const std::string page = demo::City::advertPage(
                std::strtoul(request.matches[1].str().c_str(), nullptr, 10), request.matches[2].matched);
            if (page.empty()) {
                response.status = 404;
                response.set_content("no such page\n", "text/plain");
                return;
            }
            response.set_content(page, demo::ServedPaths::typeOf(request.path));
        });
    server.Get(R"(/live/(\d+)\.ts)", [&hub](const httplib::Request& request, httplib::Response& response) {
        serveLiveStream(*hub, request, response);
    });

    port = front.listen("127.0.0.1", options.port);
    if (port <= 0) {
        return 1;
    }
    RequestLog::write("demo city listening on http://127.0.0.1:" + std::to_string(port));

    std::thread signalWaiter([&front, &server, endSignals] {
        int signalNumber = 0;
        sigwait(&endSignals, &signalNumber);
        {
            std::lock_guard<std::mutex> lock(stopMutex);
            stopping = true;
        }
        stopCondition.notify_all();
        server.endReplies();
        front.stop();
    });
    front.run();
    const bool stopped = stopping;
    if (!stopped) {
        // The front ended on its own: let the signal thread go.
        kill(getpid(), SIGTERM);
    }
    signalWaiter.join();
    // No request is answered any more: the encoders stop before the last line.
    hub.reset();
    RequestLog::write("demo city stopped");
    return stopped ? 0 : 1;
}
