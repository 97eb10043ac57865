#include "toolkit/XDrawNode.h"

#include "device/SystemCallLinux.h"
#include "net/XHttp.h"
#include "net/XHttpReplyEvent.h"

#include "core/Configuration.h"
#include "core/Data.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

/// The longest side of a picture shown without a show size.
constexpr int kUnsizedPictureMax = 2048;

// A GIF, told by the signature its bytes start with, whatever its address
// or file name says: the picture decoder takes none, and an address may
// mention ".gif" anywhere (a query) and still name a PNG.
bool isGif(const char* bytes, size_t size) {
    return size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

bool isGifBody(const std::string& body) {
    return isGif(body.data(), body.size());
}

// Whether the file at the full path starts as a GIF; false when it cannot be read.
bool isGifFile(const std::string& path) {
    char head[6];
    // Only a file: a FIFO left in the cache folder would hold the frame.
    FILE* file = lark::openRegularStream(path, "rb");
    if (!file) {
        return false;
    }
    const bool read = std::fread(head, 1, sizeof(head), file) == sizeof(head);
    std::fclose(file);
    return read && isGif(head, sizeof(head));
}

/// How many nodes show each decoded picture, by its texture cache key.
std::unordered_map<std::string, int>& nodesShowing() {
    static std::unordered_map<std::string, int> counts;
    return counts;
}

} // namespace

XDrawNode* XDrawNode::create() {
    return lark::makeRef<XDrawNode>();
}

XDrawNode* XDrawNode::create(const std::string& pathOrUrl, bool isUrl) {
    return lark::makeRef<XDrawNode>([&](XDrawNode* node) { return node->initWithImage(pathOrUrl, isUrl); });
}

XDrawNode::~XDrawNode() {
    stopListening();
    cancelDecode();
    releasePicture();
}

bool XDrawNode::init() {
    _loaded = false;
    return lark::Sprite::initWithTexture(nullptr, lark::Rect::ZERO);
}

bool XDrawNode::initWithImage(const std::string& pathOrUrl, bool isUrl) {
    // A resource is loaded here; a network picture, cached or not, on entry.
    lark::Texture2D* texture = nullptr;
    lark::FileUtils* files = lark::FileUtils::getInstance();
    if (!isUrl && !pathOrUrl.empty() && files->isFileExist(pathOrUrl) &&
        !isGifFile(files->fullPathForFilename(pathOrUrl))) {
        texture = lark::Director::getInstance()->getTextureCache()->loadTexture(pathOrUrl);
    }
    if (texture) {
        lark::Sprite::initWithTexture(texture, lark::Rect(lark::Vec2::ZERO, texture->getContentSize()));
        _loaded = true;
        return true;
    }
    if (!isUrl && !pathOrUrl.empty() && !files->isFileExist(pathOrUrl)) {
        // Said as what it is: the download it is then taken for is refused
        // with a line about addresses, which names no missing file.
        lark::log("XDrawNode: cannot load \"%s\": no such picture among the resources",
                  lark::shownInLog(pathOrUrl).c_str());
    }
    lark::Sprite::initWithTexture(nullptr, lark::Rect::ZERO);
    _url = pathOrUrl;
    // Decoded on entry, when the size it is shown at is known.
    _decodeOnEntry = isUrl && !cachedFileOf(pathOrUrl).empty();
    return true;
}

void XDrawNode::onEnter() {
    lark::Sprite::onEnter();
    if (_url.empty() || _loaded || isDecoding()) {
        return;
    }
    const std::string cached = _decodeOnEntry ? cachedFileOf(_url) : std::string();
    _decodeOnEntry = false;
    if (!cached.empty()) {
        decodeAsync(cached, true);
        return;
    }
    listenFor(_url);
    XHttp::getInstance()->loadImage(_url);
}

void XDrawNode::setShowSize(const lark::Size& size) {
    if (!_loaded) {
        setContentSize(size);
        return;
    }
    const lark::Size& content = getContentSize();
    if (content.width > 0) {
        setScaleX(size.width / content.width);
    }
    if (content.height > 0) {
        setScaleY(size.height / content.height);
    }
}

void XDrawNode::changImg(std::string url) {
    // Empty, at the size shown so far, until the new picture arrives.
    const lark::Size old = getContentSize();
    stopListening();
    cancelDecode();
    releasePicture();
    showNothing();
    setScale(1.0f);
    setContentSize(old);
    _url = url;
    _loaded = false;
    _decodeOnEntry = false;
    const std::string cached = cachedFileOf(url);
    if (!cached.empty()) {
        decodeAsync(cached, true);
        return;
    }
    listenFor(url);
    XHttp::getInstance()->loadImage(url);
}

void XDrawNode::onImageLoaded(const std::string& body) {
    if (body.empty()) {
        showToast("image " + _url + " load Faild");
        return;
    }
    stopListening();
    if (isGifBody(body)) {
        showNothing();
        showToast("load image " + _url + " faild");
        _loaded = true;
        return;
    }
    // The node decodes a copy of the body it was handed, never the picture
    // cache's file: a write that failed left the file found before (spoilt,
    // or an older picture, of any size), and another handler of this reply
    // may remove or replace the file before the loader would read it. When
    // the file holds the body's bytes the copy goes under the file's name, so
    // that the nodes that find the file later share its decode and texture.
    const std::string cached = cachedFileOf(_url);
    const bool cacheHoldsBody = !cached.empty() && fileHolds(cached, body);
    decodeDownloaded(std::make_shared<const std::string>(body),
                     cacheHoldsBody ? lark::FileUtils::getInstance()->fullPathForFilename(cached) : _url);
}

bool XDrawNode::fileHolds(const std::string& path, const std::string& bytes) {
    lark::FileUtils* files = lark::FileUtils::getInstance();
    if (files->getFileSize(path) != int64_t(bytes.size())) {
        return false;
    }
    const lark::Data data = files->getDataFromFile(path);
    return data.getSize() == int64_t(bytes.size()) &&
           (bytes.empty() || std::memcmp(data.getBytes(), bytes.data(), bytes.size()) == 0);
}

std::string XDrawNode::cachedFileOf(const std::string& url) {
    const std::string path = XHttp::cachePathFor(url);
    if (path.empty() || !lark::FileUtils::getInstance()->isFileExist(path) || isGifFile(path)) {
        return std::string();
    }
    return path;
}

void XDrawNode::decodeAsync(const std::string& path, bool fetchIfUndecodable) {
    _fetchIfUndecodable = fetchIfUndecodable;
    startDecode(lark::FileUtils::getInstance()->fullPathForFilename(path), nullptr);
}

void XDrawNode::decodeDownloaded(std::shared_ptr<const std::string> bytes, const std::string& name) {
    _fetchIfUndecodable = false;
    startDecode(name, std::move(bytes));
}

void XDrawNode::startDecode(const std::string& name, std::shared_ptr<const std::string> bytes) {
    // The picture needs no more pixels than it is shown with; without a show
    // size it keeps its shape within a texture size every GPU takes.
    lark::TextureCache::AsyncBounds bounds;
    const lark::Size shown = getContentSize();
    if (shown.width > 0 && shown.height > 0) {
        const float scale = _director->getContentScaleFactor();
        bounds.maxWidth = std::max(1, int(std::ceil(shown.width * scale)));
        bounds.maxHeight = std::max(1, int(std::ceil(shown.height * scale)));
    } else {
        const int gpuMax = lark::Configuration::getInstance()->getMaxTextureSize();
        bounds.maxWidth = bounds.maxHeight =
            gpuMax > 0 ? std::min(gpuMax, kUnsizedPictureMax) : kUnsizedPictureMax;
        bounds.keepShape = true;
    }
    lark::TextureCache* cache = _director->getTextureCache();
    // Keyed by the name and size: every node showing the picture at this size
    // shares the one decode and its texture.
    const std::string key = lark::TextureCache::boundedKey(name, bounds);
    // The load's life is the cache's waiter: a node destroyed, or given another
    // picture, before the arrival is not called, and the cache drops the
    // decode (or its picture) instead of keeping a texture nobody shows.
    _load.renew();
    const lark::LifeToken::Watch load = _load.watch();
    const lark::TextureCache::Callback arrival = [this, load, key](lark::Texture2D* texture) {
        if (load.isAlive()) {
            onPictureDecoded(texture, key);
        }
    };
    if (bytes) {
        cache->addImageDataAsync(name, std::move(bytes), arrival, bounds, load.waiter());
    } else {
        cache->addImageAsync(name, arrival, bounds, load.waiter());
    }
}

void XDrawNode::onPictureDecoded(lark::Texture2D* texture, const std::string& key) {
    _load.end();
    const lark::Size shown = getContentSize();
    if (texture) {
        releasePicture();
        setTexture(texture);
        setTextureRect(lark::Rect(lark::Vec2::ZERO, texture->getContentSize()));
        _pictureKey = key;
        ++nodesShowing()[key];
        const lark::Size& picture = getContentSize();
        if (shown.width > 0 && picture.width > 0) {
            setScaleX(shown.width / picture.width);
        }
        if (shown.height > 0 && picture.height > 0) {
            setScaleY(shown.height / picture.height);
        }
    } else if (_fetchIfUndecodable) {
        // A cached file that cannot be decoded is fetched again.
        listenFor(_url);
        XHttp::getInstance()->loadImage(_url);
        return;
    } else {
        showNothing();
        showToast("load image " + _url + " faild");
    }
    _url.clear();
    _loaded = true;
}

void XDrawNode::cancelDecode() {
    _load.end();
}

void XDrawNode::releasePicture() {
    if (_pictureKey.empty()) {
        return;
    }
    const std::string key = std::move(_pictureKey);
    _pictureKey.clear();
    lark::TextureCache* cache = _director->getTextureCache();
    lark::Texture2D* stored = cache ? cache->findTexture(key) : nullptr;
    // Counted rather than read off the texture's references: a picture
    // delivered in the frame its screen is left still has one in the frame's
    // pool.
    auto& counts = nodesShowing();
    const auto it = counts.find(key);
    if (it != counts.end() && --it->second > 0) {
        return;
    }
    if (it != counts.end()) {
        counts.erase(it);
    }
    if (stored) {
        cache->removeTexture(key);
    }
}

void XDrawNode::showNothing() {
    setTexture(static_cast<lark::Texture2D*>(nullptr));
    setTextureRect(lark::Rect::ZERO);
}

void XDrawNode::listenFor(const std::string& url) {
    stopListening();
    _listener = lark::EventListenerCustom::create(url, [this](lark::EventCustom* event) {
        // A camera-server or weather reply at the picture's address is not
        // the picture: the node goes on waiting for its download.
        if (const std::string* body = XHttpReplyEvent::pictureOf(event)) {
            onImageLoaded(*body);
        }
    });
    getEventDispatcher()->addListenerWithFixedPriority(_listener, 1);
}

void XDrawNode::stopListening() {
    if (_listener) {
        getEventDispatcher()->removeEventListener(_listener);
        _listener = nullptr;
    }
}
