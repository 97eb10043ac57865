#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lark::network {
class HttpClient;
class HttpResponse;
} // namespace lark::network

/// The application's one way to the camera server, the weather service and
/// picture addresses. Every reply becomes a custom event named by the request's
/// URL (an XHttpReplyEvent, which says the kind of request it answers), posted
/// on the main thread: for the camera server and the weather service the
/// event's user data is the engine's HttpResponse; for a picture download it
/// is the body as a std::string, after the body has been stored in the picture
/// cache (the writable folder, under Iconv::toCacheFileName of the URL). A
/// body that cannot be stored there (the folder is full or read-only, or the
/// file would pass the process's file-size limit) is still posted: whoever
/// shows it keeps what it needs of the body the event hands it.
class XHttp {
public:
    using ReplyCallback = std::function<void(lark::network::HttpClient*, lark::network::HttpResponse*)>;

    static constexpr const char* kCameraListPath = "/Index/cameralist.html";
    static constexpr const char* kLinkListPath = "/Index/Link.html";
    static constexpr const char* kWeatherPath = "/apistore/weatherservice/weather";

    /// Made on first use, kept for the life of the process. The addresses are
    /// fixed then, from the application's settings.
    static XHttp* getInstance();

    /// Queues a GET of the address with the tag; the answer is the name of the
    /// event that will carry the reply (the address itself).
    std::string sendGet(const std::string& address, const std::string& tag);
    std::string requestCameraList(const std::string& tag);
    std::string requestLinkList(const std::string& tag);
    /// The weather, with the service key in an "apikey:" header, on a thread of
    /// its own.
    std::string requestWeather(const std::string& tag);

    /// Downloads a picture into the cache and posts its event; nothing when
    /// the same address is being downloaded already (that download posts the
    /// event). Only absolute http and https addresses are fetched.
    void loadImage(const std::string& url);
    bool isLoading(const std::string& url) const;
    /// Drops every in-flight entry equal to the address.
    void finishLoading(const std::string& url);
    /// Destroys the engine's HTTP client; the next request makes a new one.
    void destroyClient();

    void onHttpRequestCompleted(lark::network::HttpClient* client, lark::network::HttpResponse* response);
    void onImageRequestCompleted(lark::network::HttpClient* client, lark::network::HttpResponse* response);

    const std::string& getCameraListAddress() const { return _cameraListAddress; }
    const std::string& getLinkListAddress() const { return _linkListAddress; }
    const std::string& getWeatherAddress() const { return _weatherAddress; }

    /// The cache file of a picture address: the writable folder followed by its
    /// cache name; empty when the address cannot name a file.
    static std::string cachePathFor(const std::string& url);
    /// Whether an address may be downloaded: an absolute http or https address
    /// with a host and no blanks or control characters.
    static bool isDownloadableAddress(const std::string& url);

private:
    XHttp();

    std::string _cameraListAddress;
    std::string _linkListAddress;
    std::string _weatherAddress;
    std::vector<std::string> _loading;
    ReplyCallback _replyCallback;
};
