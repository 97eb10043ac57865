#pragma once

#include "scene/Sprite.h"

#include <string>

namespace lark {
class EventListenerCustom;
} // namespace lark

/// A sprite of a resource picture or of a network picture. A network picture
/// comes from the picture cache when it is there; otherwise the node stays
/// empty, asks XHttp for it when it enters the scene and shows it when the
/// picture's event arrives. Failures are shown as toasts.
class XDrawNode : public lark::Sprite {
public:
    /// An empty node.
    static XDrawNode* create();
    /// A resource picture (isUrl false) or a network picture (isUrl true).
    static XDrawNode* create(const std::string& pathOrUrl, bool isUrl);

    ~XDrawNode() override;

    /// An empty sprite; answers false (nothing was asked for).
    bool init() override;
    /// Always true: what cannot be shown now is fetched on entry.
    virtual bool initWithImage(const std::string& pathOrUrl, bool isUrl);

    void onEnter() override;

    /// The size the picture is seen at: the content size while nothing is
    /// loaded, a scale once it is.
    void setShowSize(const lark::Size& size);
    /// Replaces the picture by a network picture, keeping the current size.
    void changImg(std::string url);
    /// The picture event's handler: the downloaded body, empty when the
    /// server sent none.
    void onImageLoaded(const std::string& body);

    bool isLoaded() const { return _loaded; }
    /// The picture still to be fetched; empty when none.
    const std::string& getPendingUrl() const { return _url; }

private:
    /// Shows the picture of a file (not a ".gif"); false when it cannot be loaded.
    bool showFile(const std::string& path);
    void showNothing();
    void listenFor(const std::string& url);
    void stopListening();

    std::string _url;
    lark::EventListenerCustom* _listener = nullptr;
    bool _loaded = false;
};
