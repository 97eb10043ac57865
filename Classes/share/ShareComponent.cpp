/*
 * Keeps the sharing state in one process-wide instance. registerApp stores the account key and
 * drops earlier connections. connectPlatform copies a network's text dictionary into a Connection,
 * replacing any connection of the same type. handleOpenURL matches a returning address's scheme
 * against the scheme each stored connection derives from its settings, so a connection lacking the
 * setting its scheme needs never claims an address.
 */
#include "share/ShareComponent.h"

#include "core/Log.h"
#include "core/__Array.h"
#include "core/__Dictionary.h"
#include "core/__String.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // Each byte is cast to unsigned char first, so bytes above 127 are valid input to
        // std::tolower.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

// When a key repeats, the first entry wins; a missing key and a key set to empty text both give
// the empty text.
std::string ShareComponent::Connection::setting(const std::string& key) const {
    for (const auto& entry : settings) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return "";
}

ShareComponent* ShareComponent::getInstance() {
    static ShareComponent* const instance = new ShareComponent();
    return instance;
}

const char* ShareComponent::platformName(int type) {
    switch (type) {
    case kSinaWeibo:
        return "Sina Weibo";
    case kTencentWeibo:
        return "Tencent Weibo";
    case kQZone:
        return "QZone";
    case kWeChatSession:
        return "WeChat";
    case kWeChatTimeline:
        return "WeChat Moments";
    case kQQ:
        return "QQ";
    default:
        // The empty text marks an unknown type, and connectPlatform refuses any type that maps to
        // it.
        return "";
    }
}

void ShareComponent::importClient(const std::string& name) {
    _clients.push_back(name);
}

bool ShareComponent::registerApp(const std::string& appKey, bool useHostedConfiguration) {
    if (appKey.empty()) {
        lark::log("ShareComponent: no application key to register with");
        return false;
    }
    // Registering again, even with the same key, clears every connection, so networks must be
    // connected afresh.
    _registered = true;
    _appKey = appKey;
    _hostedConfiguration = useHostedConfiguration;
    _connections.clear();
    return true;
}

bool ShareComponent::connectPlatform(int type, lark::__Dictionary* information, int scene) {
    const std::string name = platformName(type);
    if (name.empty()) {
        lark::log("ShareComponent: no network of type %d", type);
        return false;
    }
    if (!_registered) {
        lark::log("ShareComponent: %s connected before the application registered; refused", name.c_str());
        return false;
    }
    if (!information) {
        lark::log("ShareComponent: %s has no information; refused", name.c_str());
        return false;
    }
    // The connection is built aside and stored only once every entry is text, so a refused
    // dictionary leaves any earlier connection of this type untouched.
    Connection connection;
    connection.type = type;
    connection.scene = scene;
    if (lark::__Array* keys = information->allKeys()) {
        for (int64_t i = 0; i < keys->count(); ++i) {
            // A key that is not text gives a null keyText, which skips the value lookup; that case
            // and a non-text value both end in the refusal below.
            auto* keyText = dynamic_cast<lark::__String*>(keys->getObjectAtIndex(i));
            auto* value = keyText
                              ? dynamic_cast<lark::__String*>(information->objectForKey(keyText->getString()))
                              : nullptr;
            if (!value) {
                lark::log("ShareComponent: %s has information that is not text; refused", name.c_str());
                return false;
            }
            connection.settings.emplace_back(keyText->getString(), value->getString());
        }
    }
    // Replacing in place keeps the type's position, so getConnections stays in the order in which
    // types were first connected.
    auto same = std::find_if(_connections.begin(), _connections.end(),
                             [type](const Connection& known) { return known.type == type; });
    if (same != _connections.end()) {
        *same = std::move(connection);
    } else {
        _connections.push_back(std::move(connection));
    }
    return true;
}

const ShareComponent::Connection* ShareComponent::connectionFor(int type) const {
    for (const Connection& connection : _connections) {
        if (connection.type == type) {
            return &connection;
        }
    }
    return nullptr;
}

std::string ShareComponent::returnSchemeOf(const Connection& connection) {
    std::string scheme;
    switch (connection.type) {
    case kSinaWeibo:
        // Example: app_key "123" gives "wb123"; an empty key gives an empty scheme, which
        // handleOpenURL never matches.
        scheme = connection.setting("app_key").empty() ? "" : "wb" + connection.setting("app_key");
        break;
    case kTencentWeibo:
        scheme = connection.setting("app_key").empty() ? "" : "tencentweibo" + connection.setting("app_key");
        break;
    case kWeChatSession:
    case kWeChatTimeline:
        scheme = connection.setting("app_key");
        break;
    case kQZone:
    case kQQ:
        scheme = connection.setting("app_id").empty() ? "" : "tencent" + connection.setting("app_id");
        break;
    default:
        break;
    }
    // Both sides are lowered here and in handleOpenURL, so "WB123" and "wb123" compare equal.
    return lowerCase(scheme);
}

bool ShareComponent::handleOpenURL(const std::string& url, const std::string& sourceApplication,
                                   const std::string& annotation) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string scheme = lowerCase(url.substr(0, colon));
    // Connections are tried in stored order and the first owner answers; schemes are rebuilt on
    // each call, so they follow the current settings.
    for (const Connection& connection : _connections) {
        const std::string owned = returnSchemeOf(connection);
        if (!owned.empty() && owned == scheme) {
            lark::log("ShareComponent: %s returned to the application", platformName(connection.type));
            return true;
        }
    }
    return false;
}
