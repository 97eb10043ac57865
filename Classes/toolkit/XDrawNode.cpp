#include "toolkit/XDrawNode.h"

#include "app/SystemCallLinux.h"
#include "net/XHttp.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"

#include <new>

namespace {

bool isGif(const std::string& name) {
    return name.find(".gif") != std::string::npos;
}

} // namespace

XDrawNode* XDrawNode::create() {
    auto* node = new (std::nothrow) XDrawNode();
    if (!node) {
        return nullptr;
    }
    node->init();
    node->autorelease();
    return node;
}

XDrawNode* XDrawNode::create(const std::string& pathOrUrl, bool isUrl) {
    auto* node = new (std::nothrow) XDrawNode();
    if (!node) {
        return nullptr;
    }
    node->initWithImage(pathOrUrl, isUrl);
    node->autorelease();
    return node;
}

XDrawNode::~XDrawNode() {
    stopListening();
}

bool XDrawNode::init() {
    lark::Sprite::initWithTexture(nullptr, lark::Rect::ZERO);
    _loaded = false;
    return false;
}

bool XDrawNode::initWithImage(const std::string& pathOrUrl, bool isUrl) {
    // A network picture is looked for in the cache; a resource through the search paths.
    const std::string name = isUrl ? XHttp::cachePathFor(pathOrUrl) : pathOrUrl;
    lark::Texture2D* texture = nullptr;
    if (!name.empty() && !isGif(name) && lark::FileUtils::getInstance()->isFileExist(name)) {
        texture = lark::Director::getInstance()->getTextureCache()->loadTexture(name);
    }
    if (texture) {
        lark::Sprite::initWithTexture(texture, lark::Rect(lark::Vec2::ZERO, texture->getContentSize()));
        _loaded = true;
        return true;
    }
    lark::Sprite::initWithTexture(nullptr, lark::Rect::ZERO);
    _url = pathOrUrl;
    return true;
}

void XDrawNode::onEnter() {
    lark::Sprite::onEnter();
    if (!_url.empty() && !_loaded) {
        listenFor(_url);
        XHttp::getInstance()->loadImage(_url);
    }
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
    const lark::Size old = getContentSize();
    if (showFile(XHttp::cachePathFor(url))) {
        const lark::Size& picture = getContentSize();
        if (old.width > 0 && old.height > 0 && picture.width > 0 && picture.height > 0) {
            setScale(old.width / picture.width, old.height / picture.height);
        }
        stopListening();
        _url.clear();
        _loaded = true;
        return;
    }
    showNothing();
    _url = url;
    _loaded = false;
    listenFor(url);
    XHttp::getInstance()->loadImage(url);
}

void XDrawNode::onImageLoaded(const std::string& body) {
    const lark::Size old = getContentSize();
    if (body.empty()) {
        showToast("image " + _url + " load Faild");
        return;
    }
    if (showFile(XHttp::cachePathFor(_url))) {
        const lark::Size& picture = getContentSize();
        if (old.width > 0 && picture.width > 0) {
            setScaleX(old.width / picture.width);
        }
        if (old.height > 0 && picture.height > 0) {
            setScaleY(old.height / picture.height);
        }
    } else {
        showNothing();
        showToast("load image " + _url + " faild");
    }
    _loaded = true;
    stopListening();
}

bool XDrawNode::showFile(const std::string& path) {
    if (path.empty() || isGif(path) || !lark::FileUtils::getInstance()->isFileExist(path)) {
        return false;
    }
    lark::Texture2D* texture = lark::Director::getInstance()->getTextureCache()->loadTexture(path);
    if (!texture) {
        return false;
    }
    setTexture(texture);
    setTextureRect(lark::Rect(lark::Vec2::ZERO, texture->getContentSize()));
    return true;
}

void XDrawNode::showNothing() {
    setTexture(static_cast<lark::Texture2D*>(nullptr));
    setTextureRect(lark::Rect::ZERO);
}

void XDrawNode::listenFor(const std::string& url) {
    stopListening();
    _listener = lark::EventListenerCustom::create(url, [this](lark::EventCustom* event) {
        const auto* body = static_cast<const std::string*>(event->getUserData());
        onImageLoaded(body ? *body : std::string());
    });
    getEventDispatcher()->addListenerWithFixedPriority(_listener, 1);
}

void XDrawNode::stopListening() {
    if (_listener) {
        getEventDispatcher()->removeEventListener(_listener);
        _listener = nullptr;
    }
}
