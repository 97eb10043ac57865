#include "net/XHttp.h"

#include "device/AppSettings.h"
#include "net/Iconv.h"
#include "net/XHttpReplyEvent.h"

#include "core/AtomicFile.h"
#include "core/Director.h"
#include "core/DropNotice.h"
#include "core/EventDispatcher.h"
#include "core/FileUtils.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Log.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using lark::network::HttpClient;
using lark::network::HttpRequest;
using lark::network::HttpResponse;

namespace {

std::string percentEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

HttpRequest* newGet(const std::string& address, const std::string& tag,
                    const XHttp::ReplyCallback& callback) {
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::Get);
    request->setUrl(address);
    request->setTag(tag);
    request->setResponseCallback(callback);
    return request;
}

// Writes the bytes to a temporary file beside the path and renames it over
// the path, so the cache never holds a half-written picture; on failure there
// is no file, or the old one, and `error` says why.
bool writeWhole(const std::string& path, const std::vector<char>& bytes, int& error) {
    return lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600, error);
}

} // namespace

XHttp* XHttp::getInstance() {
    static XHttp* const instance = new XHttp();
    return instance;
}

XHttp::XHttp() {
    const AppSettings& settings = AppSettings::get();
    _cameraListAddress = settings.cameraServer() + kCameraListPath;
    _linkListAddress = settings.cameraServer() + kLinkListPath;
    _weatherAddress =
        settings.weatherServer() + kWeatherPath + "?citypinyin=" + percentEncoded(settings.city());
    _replyCallback = [this](HttpClient* client, HttpResponse* response) {
        onHttpRequestCompleted(client, response);
    };
}

std::string XHttp::sendGet(const std::string& address, const std::string& tag) {
    HttpRequest* request = newGet(address, tag, _replyCallback);
    HttpClient::getInstance()->send(request);
    request->release();
    return address;
}

std::string XHttp::requestCameraList(const std::string& tag) {
    return sendGet(_cameraListAddress, tag);
}

std::string XHttp::requestLinkList(const std::string& tag) {
    return sendGet(_linkListAddress, tag);
}

std::string XHttp::requestWeather(const std::string& tag) {
    HttpRequest* request = newGet(_weatherAddress, tag, _replyCallback);
    request->setHeaders({"apikey:" + AppSettings::get().weatherKey()});
    HttpClient::getInstance()->sendOnOwnThread(request);
    request->release();
    return _weatherAddress;
}

bool XHttp::isDownloadableAddress(const std::string& url) {
    size_t hostStart = 0;
    if (strncasecmp(url.c_str(), "http://", 7) == 0) {
        hostStart = 7;
    } else if (strncasecmp(url.c_str(), "https://", 8) == 0) {
        hostStart = 8;
    } else {
        return false;
    }
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' || url[hostStart] == '#') {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

std::string XHttp::cachePathFor(const std::string& url) {
    const std::string name = Iconv::getInstance()->toCacheFileName(url);
    if (name.empty()) {
        return std::string();
    }
    return lark::FileUtils::getInstance()->getWritablePath() + name;
}

void XHttp::loadImage(const std::string& url) {
    if (!isDownloadableAddress(url)) {
        lark::log("XHttp: not downloading \"%s\": not an http or https address",
                  lark::shownInLog(url).c_str());
        return;
    }
    if (isLoading(url)) {
        return;
    }
    _loading.push_back(url);
    // A request let go of unanswered (its client was destroyed) takes the
    // address off the in-flight list, so that the picture can be asked for again.
    auto notice = lark::DropNotice::make([url] {
        lark::log("XHttp: the download of %s ended without a reply", lark::shownInLog(url).c_str());
        XHttp::getInstance()->finishLoading(url);
    });
    HttpRequest* request = newGet(url, "", [notice](HttpClient* client, HttpResponse* response) {
        notice->answered();
        XHttp::getInstance()->onImageRequestCompleted(client, response);
    });
    HttpClient::getInstance()->send(request);
    request->release();
}

bool XHttp::isLoading(const std::string& url) const {
    return std::find(_loading.begin(), _loading.end(), url) != _loading.end();
}

void XHttp::finishLoading(const std::string& url) {
    _loading.erase(std::remove(_loading.begin(), _loading.end(), url), _loading.end());
}

void XHttp::destroyClient() {
    HttpClient::destroyInstance();
}

void XHttp::onHttpRequestCompleted(HttpClient* client, HttpResponse* response) {
    if (!response || !response->getHttpRequest()) {
        return;
    }
    XHttpReplyEvent event(response->getHttpRequest()->getUrl(), response);
    lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void XHttp::onImageRequestCompleted(HttpClient* client, HttpResponse* response) {
    if (!response || !response->getHttpRequest()) {
        return;
    }
    const std::string url = response->getHttpRequest()->getUrl();
    // An error status comes back as a success with an empty body: caching
    // that would hide the picture for good, so it fails like a lost connection.
    const int64_t status = response->getResponseCode();
    if (!response->isSucceed() || status < 200 || status > 299) {
        lark::log("XHttp: the picture %s was not downloaded (%s)", lark::shownInLog(url).c_str(),
                  response->isSucceed() ? ("status " + std::to_string(status)).c_str()
                                        : lark::shownInLog(response->getErrorBuffer()).c_str());
        finishLoading(url);
        return;
    }
    const std::vector<char>& bytes = *response->getResponseData();
    std::string body(bytes.begin(), bytes.end());

    const std::string path = cachePathFor(url);
    int error = 0;
    if (path.empty() || !writeWhole(path, bytes, error)) {
        // A full or read-only folder, or a file-size limit: the nodes keep
        // what they need of the body the event hands them.
        lark::log("XHttp: the picture cache could not be written for %s (%s); it is shown from memory",
                  lark::shownInLog(url).c_str(),
                  path.empty() ? "the address names no file" : std::strerror(error));
    }

    // The download is over before its listeners hear of it: one that asks
    // for the picture again gets a new download, and one that throws leaves
    // nothing in flight.
    finishLoading(url);
    XHttpReplyEvent event(url, &body);
    lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}
