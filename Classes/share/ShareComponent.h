#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lark {
class __Dictionary;
}

/// The social-sharing component: it takes the networks' client libraries,
/// the sharing account's registration and one connection per network, and
/// keeps them in memory; it answers the addresses by which a network's
/// application returns. Keys and secrets are kept but never logged. Main
/// thread only.
///
/// A returning address is recognised by its scheme, which each connected
/// network owns: Sina Weibo "wb" + app key, Tencent Weibo "tencentweibo" +
/// app key, WeChat its app key ("wx..."), QZone and QQ "tencent" + app id
/// (compared without regard to case).
class ShareComponent {
public:
    enum PlatformType {
        kSinaWeibo = 1,
        kTencentWeibo = 2,
        kQZone = 6,
        kWeChatSession = 22,
        kWeChatTimeline = 23,
        kQQ = 24,
    };
    /// A scene number given to no network.
    static constexpr int kNoScene = -1;

    struct Connection {
        int type = 0;
        int scene = kNoScene;
        /// The information dictionary's entries, in its order.
        std::vector<std::pair<std::string, std::string>> settings;

        /// The setting's value, or the empty text.
        std::string setting(const std::string& key) const;
    };

    static ShareComponent* getInstance();

    /// A client library of a network handed over by the application, by name.
    void importClient(const std::string& name);
    /// Registers the application under the sharing account's key. A new
    /// registration starts afresh: earlier connections are forgotten. False for
    /// an empty key.
    bool registerApp(const std::string& appKey, bool useHostedConfiguration);
    /// Connects a network with its information dictionary (text keys, text
    /// values) and, for WeChat, its scene number. Refused with a log line before
    /// a registration, for an unknown type, a missing dictionary or one that
    /// holds anything but text. A second connection of a type replaces the first.
    bool connectPlatform(int type, lark::__Dictionary* information, int scene = kNoScene);
    /// A network's application returned with this address: true when a connected
    /// network owns its scheme. The address itself is not logged (it carries tokens).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication,
                       const std::string& annotation);

    bool isRegistered() const { return _registered; }
    const std::string& getAppKey() const { return _appKey; }
    bool usesHostedConfiguration() const { return _hostedConfiguration; }
    const std::vector<std::string>& getImportedClients() const { return _clients; }
    const std::vector<Connection>& getConnections() const { return _connections; }
    const Connection* connectionFor(int type) const;

    /// The network's name ("Sina Weibo", "WeChat"...), or the empty text.
    static const char* platformName(int type);
    /// The scheme a connection's returning addresses use, in lower case.
    static std::string returnSchemeOf(const Connection& connection);

private:
    ShareComponent() = default;

    std::vector<std::string> _clients;
    bool _registered = false;
    bool _hostedConfiguration = false;
    std::string _appKey;
    std::vector<Connection> _connections;
};
