// The demo city serves what the application reads, member by member.
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "net/XHttp.h"
#include "net/XHttpMsgDelegate.h"
#include "net/XReadJson.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "rendering/Image.h"
#include "support/DirectorHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::test::TempFolder;
using vallorin::test::DemoCityProcess;
using vallorin::test::endHttpClient;
using vallorin::test::runFramesUntil;
using vallorin::test::sharedDemoCity;

class Replies : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string& tag) override { byTag[tag] = text; }
    std::map<std::string, std::string> byTag;
};

// Fetches the three replies and every advertising picture and page through the application's own front.
class DemoCityTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        harness.installView();
    }
    void TearDown() override { endHttpClient(harness); }

    std::string get(const std::string& url) {
        Replies replies;
        replies.addMsgCallBackListener(XHttp::getInstance()->sendGet(url, "get"), false);
        EXPECT_TRUE(runFramesUntil(harness, [&] { return replies.byTag.count("get") > 0; }));
        return replies.byTag["get"];
    }

    lark::test::DirectorHarness harness;
};

TEST_F(DemoCityTest, TheCameraListIsADozenChineseCamerasInFewRegionsAroundOneCentre) {
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(get(XHttp::getInstance()->getCameraListAddress()).c_str(), doc));
    const rapidjson::Value& rel = json->getObject(doc, "rel");
    ASSERT_TRUE(rel.IsArray());
    EXPECT_GE(rel.Size(), 10u);
    EXPECT_LE(rel.Size(), 14u);

    std::set<std::string> regions;
    std::set<std::string> ids;
    double sumLatitude = 0;
    double sumLongitude = 0;
    for (unsigned i = 0; i < rel.Size(); ++i) {
        const rapidjson::Value& camera = rel[i];
        for (const char* member : {"cameraid", "name", "dpath", "region", "latitude", "longitude"}) {
            ASSERT_TRUE(camera.HasMember(member) && camera[member].IsString())
                << member << " of camera " << i;
        }
        ids.insert(json->getString(camera, "cameraid"));
        regions.insert(json->getString(camera, "region"));
        EXPECT_GT(static_cast<unsigned char>(json->getString(camera, "name")[0]), 0xE0u) << "a Chinese name";
        EXPECT_EQ(json->getString(camera, "dpath").find(sharedDemoCity().url("/live/")), 0u);
        EXPECT_NE(json->getString(camera, "dpath").find('?'), std::string::npos)
            << "the suffix starts with &";
        sumLatitude += std::atof(json->getString(camera, "latitude").c_str());
        sumLongitude += std::atof(json->getString(camera, "longitude").c_str());
    }
    EXPECT_EQ(ids.size(), rel.Size()) << "distinct camera ids";
    EXPECT_GE(regions.size(), 3u);
    EXPECT_LE(regions.size(), 4u);
    const double latitude = sumLatitude / rel.Size();
    const double longitude = sumLongitude / rel.Size();
    for (unsigned i = 0; i < rel.Size(); ++i) {
        EXPECT_LT(std::abs(std::atof(json->getString(rel[i], "latitude").c_str()) - latitude), 0.02);
        EXPECT_LT(std::abs(std::atof(json->getString(rel[i], "longitude").c_str()) - longitude), 0.02);
    }
}

TEST_F(DemoCityTest, LinksLeadToPicturesThatDecodeAndPagesThatLinkOn) {
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(get(XHttp::getInstance()->getLinkListAddress()).c_str(), doc));
    const rapidjson::Value& rel = json->getObject(doc, "rel");
    ASSERT_TRUE(rel.IsArray());
    EXPECT_GT(rel.Size(), 3u) << "more advertisements than picture slots";
    for (unsigned i = 0; i < rel.Size(); ++i) {
        SCOPED_TRACE(i);
        const rapidjson::Value& link = rel[i];
        const std::string picture = json->getString(link, "fld_image");
        const std::string page = json->getString(link, "fld_url");
        EXPECT_FALSE(json->getString(link, "fld_name").empty());

        std::string body;
        auto* listener = lark::Director::getInstance()->getEventDispatcher()->addCustomListener(
            picture,
            [&body](lark::EventCustom* event) { body = *static_cast<std::string*>(event->getUserData()); });
        XHttp::getInstance()->loadImage(picture);
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !body.empty(); }));
        lark::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        lark::Image image;
        EXPECT_TRUE(image.initFromEncodedData(reinterpret_cast<const unsigned char*>(body.data()),
                                              static_cast<int64_t>(body.size())));

        const std::string html = get(page);
        EXPECT_NE(html.find("<title>" + json->getString(link, "fld_name") + "</title>"), std::string::npos)
            << html;
        const size_t href = html.find("href=\"");
        ASSERT_NE(href, std::string::npos);
        const std::string next = html.substr(href + 6, html.find('"', href + 6) - href - 6);
        const std::string second = get(sharedDemoCity().url(next));
        EXPECT_NE(second.find("<title>"), std::string::npos) << second;
    }
}

TEST_F(DemoCityTest, TheWeatherAnswersOnlyTheRightKeyAndCity) {
    DemoCityProcess city({"--weather-key", "k123"});
    ASSERT_TRUE(city.running());
    // The application's own request carries the default key, which this city does not take.
    const std::string wrongKey = get(city.url("/apistore/weatherservice/weather?citypinyin=qinghe"));
    EXPECT_EQ(wrongKey.find("retData"), std::string::npos) << wrongKey;
    EXPECT_NE(wrongKey.find("errNum"), std::string::npos);

    // Without the header the shared city refuses too; with it (the application's request) it answers.
    EXPECT_EQ(get(XHttp::getInstance()->getWeatherAddress()).find("retData"), std::string::npos);
    Replies replies;
    replies.addMsgCallBackListener(XHttp::getInstance()->requestWeather("wearther"), false);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return replies.byTag.count("wearther") > 0; }));
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    ASSERT_TRUE(json->parseJson(replies.byTag["wearther"].c_str(), doc));
    const rapidjson::Value& data = json->getObject(doc, "retData");
    ASSERT_TRUE(data.IsObject());
    for (const char* member : {"weather", "h_tmp", "l_tmp"}) {
        EXPECT_FALSE(json->getString(data, member).empty()) << member;
    }
}

TEST(DemoCity, RefusesMalformedOptions) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--force", "no-slash:drop"},
                                                    {"--force", "/a:status=99"},
                                                    {"--force", "/a:sleep=5"},
                                                    {"--port", "70000"},
                                                    {"--unknown", "x"},
                                                    {"--port"}}) {
        std::string command = std::string(VALLORIN_DEMO_CITY);
        for (const std::string& option : options) {
            command += " '" + option + "'";
        }
        SCOPED_TRACE(command);
        const int status = std::system((command + " 2>/dev/null >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

// How a start of the demo city went: whether it came to listen (it is then
// stopped), else how it ended, and what it wrote on both its outputs.
struct Start {
    bool listened = false;
    bool exited = false;
    int status = -1;
    std::string output;
};

Start startDemoCity(const std::vector<std::string>& options) {
    Start start;
    std::vector<std::string> args = {VALLORIN_DEMO_CITY, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return start;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return start;
    }
    // Until it says it listens, or ends and so closes its end of the pipe.
    const auto deadline = std::chrono::steady_clock::now() + lark::test::hangLimit();
    bool ended = false;
    char buffer[4096];
    while (!start.listened && !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{ends[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
        const ssize_t n = read(ends[0], buffer, sizeof(buffer));
        ended = n <= 0;
        start.output.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        start.listened = start.output.find("listening on") != std::string::npos;
    }
    close(ends[0]);
    if (!ended) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    start.exited = WIFEXITED(status);
    start.status = start.exited ? WEXITSTATUS(status) : -1;
    return start;
}

// A body forced from a file that cannot be read is refused at the start, with
// one line that names the option and why, and a failing status: the path
// would otherwise be answered 200 with an empty body.
TEST(DemoCity, RefusesToStartWithAForcedBodyItCannotRead) {
    TempFolder folder;
    folder.write("plain", "text");
    folder.makeFolder("folder");
    // A FIFO would hold the server's thread until some program wrote to it.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"a missing file", folder / "missing.json", "No such file or directory"},
        {"a folder", folder / "folder", "Is a directory"},
        {"a FIFO", folder / "fifo", "Invalid argument"},
        {"a device", "/dev/zero", "Invalid argument"},
        {"a path through a file", folder / "plain/inside.json", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string option = "/Index/cameralist.html:body=" + c.file;
        const Start start = startDemoCity({"--force", option});
        EXPECT_FALSE(start.listened) << start.output;
        EXPECT_TRUE(start.exited);
        EXPECT_NE(start.status, 0);
        EXPECT_EQ(start.output, "demo city: --force " + option + ": cannot read it: " + c.why + "\n");
    }
    folder.write("empty", "");
    const Start readable = startDemoCity({"--force", "/Index/cameralist.html:body=" + (folder / "plain"),
                                          "--force", "/Index/Link.html:body=" + (folder / "empty")});
    EXPECT_TRUE(readable.listened) << readable.output;
}

// A forced body, or a picture of the data folder, that has become a link to
// a device without an end since the start is refused as a FIFO is: the
// request is answered at once with a failure, and the city serves on. Read
// as it is, the device would take the city's thread and memory for good (its
// memory is bounded here, so that a city that reads it ends instead).
TEST(DemoCity, ADeviceIsNeverReadAsABodyOrAPicture) {
    const char* old = std::getenv("ASAN_OPTIONS");
    const std::string before = old ? old : "";
    setenv(
        "ASAN_OPTIONS",
        ((before.empty() ? "" : before + ":") + "max_allocation_size_mb=256:hard_rss_limit_mb=1024").c_str(),
        1);
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        TempFolder data;
        data.write("body.json", "[]");
        data.makeFolder("pictures");
        ASSERT_EQ(symlink(device, (data / "pictures/ad1.png").c_str()), 0);
        DemoCityProcess city(
            {"--data", data.path(), "--force", "/Index/cameralist.html:body=" + (data / "body.json")});
        ASSERT_TRUE(city.running());
        ASSERT_EQ(unlink((data / "body.json").c_str()), 0);
        ASSERT_EQ(symlink(device, (data / "body.json").c_str()), 0);
        const auto replyTo = [&](const std::string& path) {
            return city.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        };
        EXPECT_EQ(replyTo("/Index/cameralist.html").rfind("HTTP/1.1 500", 0), 0u);
        EXPECT_EQ(replyTo("/pictures/ad1.png").rfind("HTTP/1.1 404", 0), 0u);
        EXPECT_EQ(replyTo("/Index/Link.html").rfind("HTTP/1.1 200", 0), 0u) << "the city stopped serving";
    }
    if (old) {
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}

// An argument it cannot take ends the start with a line that says what is
// wrong with it, before the usage, and status 2: an option it does not know
// (with or without a value behind it), an argument that is no option, an
// option without its value, and a forced reply on a path it does not serve.
// The paths it serves are forced whatever their camera, page or picture.
TEST(DemoCity, SaysWhatIsWrongWithAnArgument) {
    const std::string served = " is not a path the city serves (/Index/cameralist.html, /Index/Link.html, "
                               "/apistore/weatherservice/weather, /pictures/NAME, /ad/N.html, "
                               "/ad/N/more.html, /live/ID.ts)";
    struct Case {
        std::vector<std::string> options;
        std::string line; ///< empty: it starts
    };
    const Case cases[] = {
        {{"--bogus"}, "demo city: unknown option --bogus"},
        {{"--bogus", "x"}, "demo city: unknown option --bogus"},
        {{"stray"}, "demo city: stray argument \"stray\" (the options start with --)"},
        {{"--data", "folder", "stray"}, "demo city: stray argument \"stray\" (the options start with --)"},
        {{"--weather-key"}, "demo city: --weather-key needs a value"},
        {{"--force", "/a:drop"}, "demo city: --force /a:drop: /a" + served},
        {{"--force", "/Index/cameralist.htm:drop"},
         "demo city: --force /Index/cameralist.htm:drop: "
         "/Index/cameralist.htm" +
             served},
        {{"--force", "/live/x.ts:drop"}, "demo city: --force /live/x.ts:drop: /live/x.ts" + served},
        {{"--force", "/ad/1/less.html:drop"},
         "demo city: --force /ad/1/less.html:drop: /ad/1/less.html" + served},
        {{"--force", "/pictures/..:drop"}, "demo city: --force /pictures/..:drop: /pictures/.." + served},
        {{"--force", "/pictures/a/b.png:drop"},
         "demo city: --force /pictures/a/b.png:drop: /pictures/a/b.png" + served},
        {{"--force", "/live/3.ts:drop", "--force", "/ad/12/more.html:status=500", "--force",
          "/ad/2.html:delay=1", "--force", "/pictures/ad9.png:drop", "--force",
          "/apistore/weatherservice/weather:status=503"},
         ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& option : c.options) {
            shown += " " + option;
        }
        SCOPED_TRACE(shown);
        const Start start = startDemoCity(c.options);
        if (c.line.empty()) {
            EXPECT_TRUE(start.listened) << start.output;
            continue;
        }
        EXPECT_FALSE(start.listened);
        EXPECT_TRUE(start.exited);
        EXPECT_EQ(start.status, 2);
        EXPECT_EQ(start.output.substr(0, start.output.find('\n')), c.line);
        EXPECT_NE(start.output.find("\nusage: vallorin-demo-city "), std::string::npos) << start.output;
    }
}

// The city's whole reply to a GET of the path.
std::string replyTo(const DemoCityProcess& city, const std::string& path) {
    return city.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The status and body of a GET of the path; status 0 when no reply came.
std::pair<int, std::string> fetch(const DemoCityProcess& city, const std::string& path) {
    const std::string reply = replyTo(city, path);
    const size_t headEnd = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
        return {0, reply};
    }
    return {std::atoi(reply.c_str() + 9), reply.substr(headEnd + 4)};
}

// The forced body is read for each request, so it may change between them;
// one that has gone since the start is a failure (500), not an empty 200.
TEST(DemoCity, AForcedBodyIsReadForEachRequestAndOneGoneFails) {
    TempFolder folder;
    folder.write("body.json", "{\"rel\":[]}");
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + (folder / "body.json")});
    ASSERT_TRUE(city.running());
    EXPECT_EQ(fetch(city, "/Index/cameralist.html"), std::make_pair(200, std::string("{\"rel\":[]}")));
    folder.write("body.json", "[]");
    EXPECT_EQ(fetch(city, "/Index/cameralist.html"), std::make_pair(200, std::string("[]")));
    ASSERT_EQ(unlink((folder / "body.json").c_str()), 0);
    EXPECT_EQ(fetch(city, "/Index/cameralist.html").first, 500);
}

// The Content-Type of the reply to a GET of the path; empty when none came.
std::string contentTypeOf(const DemoCityProcess& city, const std::string& path) {
    const std::string reply = replyTo(city, path);
    const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
    const std::string field = "\r\nContent-Type: ";
    const size_t at = head.find(field);
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + field.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

// A forced body goes out with the type its file's name implies, so that the
// application reads it as the path's own reply would be (a page is shown as a
// page, not as bytes); a file whose name implies none takes the type of the
// path it stands in for.
TEST(DemoCity, AForcedBodyHasTheTypeItsFileImplies) {
    TempFolder folder;
    for (const char* name :
         {"page.html", "list.json", "picture.png", "photo.jpg", "note.txt", "some-file", "clip.ts"}) {
        folder.write(name, "bytes");
    }
    struct Case {
        const char* path;
        const char* file;
        const char* type;
    };
    const Case cases[] = {
        {"/ad/1.html", "page.html", "text/html; charset=utf-8"},
        {"/ad/1/more.html", "note.txt", "text/plain; charset=utf-8"},
        {"/Index/cameralist.html", "list.json", "application/json; charset=utf-8"},
        {"/pictures/ad1.png", "picture.png", "image/png"},
        {"/pictures/ad2.png", "photo.jpg", "image/jpeg"},
        {"/live/1.ts", "clip.ts", "video/mp2t"},
        // A name that implies nothing: the path's own type.
        {"/Index/Link.html", "some-file", "application/json; charset=utf-8"},
        {"/apistore/weatherservice/weather", "some-file", "application/json; charset=utf-8"},
        {"/ad/2.html", "some-file", "text/html; charset=utf-8"},
        {"/pictures/ad3.png", "some-file", "image/png"},
        {"/live/2.ts", "some-file", "video/mp2t"},
    };
    std::vector<std::string> options;
    for (const Case& c : cases) {
        options.push_back("--force");
        options.push_back(std::string(c.path) + ":body=" + (folder / c.file));
    }
    DemoCityProcess city(options);
    ASSERT_TRUE(city.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.file);
        EXPECT_EQ(contentTypeOf(city, c.path), c.type);
    }
}

} // namespace
