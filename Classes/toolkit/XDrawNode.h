#pragma once

#include "core/LifeToken.h"
#include "scene/Sprite.h"

#include <memory>
#include <string>

namespace lark {
class EventListenerCustom;
class Texture2D;
} // namespace lark

/// A sprite of a resource picture or of a network picture. A resource picture
/// is loaded at once. A network picture is decoded on the texture cache's
/// loader thread, from the picture cache when it is there, else after XHttp
/// has fetched it (asked for when the node enters the scene): from a copy of
/// the bytes the picture's event hands the node, whatever became of the
/// picture cache's file meanwhile. The node stays empty
/// until the texture arrives. The decoded picture is shrunk to the show size's
/// pixels (or to a texture-size cap when no size is set), and its texture
/// leaves the texture cache when the last node showing it lets go. An empty
/// reply, and a picture that cannot be decoded (a GIF among them, told by its
/// bytes, not its address), are reported with a toast; a download that fails
/// posts nothing, so the node stays empty and asks again the next time it
/// enters the scene.
class XDrawNode : public lark::Sprite {
public:
    /// An empty node.
    static XDrawNode* create();
    /// A resource picture (isUrl false) or a network picture (isUrl true).
    static XDrawNode* create(const std::string& pathOrUrl, bool isUrl);

    ~XDrawNode() override;

    /// An empty sprite; answers whether the sprite could be set up.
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
    /// server sent none. A copy of it is decoded, under the picture cache
    /// file's name when the file holds these very bytes (its decode is then
    /// shared with the nodes that find the file), else under the address.
    void onImageLoaded(const std::string& body);

    bool isLoaded() const { return _loaded; }
    /// Whether a downloaded picture is being decoded for the node.
    bool isDecoding() const { return _load.isAlive(); }
    /// The picture still to be fetched; empty when none.
    const std::string& getPendingUrl() const { return _url; }

private:
    /// The picture cache's file of the url when it can be decoded (not a
    /// GIF by its bytes); else empty.
    static std::string cachedFileOf(const std::string& url);
    /// Decodes the file on the loader thread and shows it on arrival. When it
    /// cannot be decoded the picture is fetched again, or the failure shown.
    void decodeAsync(const std::string& path, bool fetchIfUndecodable);
    /// Decodes the downloaded picture from memory on the loader thread, under
    /// the name (which must stand for these bytes), and shows it on arrival,
    /// or the failure.
    void decodeDownloaded(std::shared_ptr<const std::string> bytes, const std::string& name);
    /// Starts the loader's decode of the bytes when given, named by `name`,
    /// else of the file at the full path `name`.
    void startDecode(const std::string& name, std::shared_ptr<const std::string> bytes);
    /// Whether the file holds exactly these bytes.
    static bool fileHolds(const std::string& path, const std::string& bytes);
    void onPictureDecoded(lark::Texture2D* texture, const std::string& key);
    /// Forgets a decode still under way: the texture cache drops it.
    void cancelDecode();
    /// Forgets the decoded picture: its texture leaves the cache when no
    /// other node shows it. The node may go on showing it (the sprite holds
    /// its texture) until it shows something else; it calls nothing of its
    /// own, so the destructor may use it.
    void releasePicture();
    void showNothing();
    void listenFor(const std::string& url);
    void stopListening();

    std::string _url;
    lark::EventListenerCustom* _listener = nullptr;
    bool _loaded = false;
    /// The picture was in the picture cache when the node was made.
    bool _decodeOnEntry = false;
    bool _fetchIfUndecodable = false;
    /// Alive while a decode is under way; its arrival checks it.
    lark::LifeToken _load{lark::LifeToken::Ended};
    /// The texture cache's key of the decoded picture shown; empty when none.
    std::string _pictureKey;
};
