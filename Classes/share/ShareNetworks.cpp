/*
 * Turns each connection the sharing component reports into a share-menu entry that carries its
 * platform type and a display name converted through the application's text conversion. A
 * connection whose type has no known name is still listed, with an empty name, so the menu gets
 * one row per connection.
 */
#include "share/ShareNetworks.h"

#include "net/Iconv.h"
#include "share/ShareComponent.h"

namespace {

// Every interface text passes through the application's text conversion.
std::string text(const char* literal) {
    return Iconv::getInstance()->convert(literal);
}

} // namespace

std::string ShareNetworks::displayName(int type) {
    switch (type) {
    case ShareComponent::kSinaWeibo:
        return text("新浪微博");
    case ShareComponent::kTencentWeibo:
        return text("腾讯微博");
    case ShareComponent::kWeChatSession:
        return text("微信好友");
    case ShareComponent::kWeChatTimeline:
        return text("微信朋友圈");
    case ShareComponent::kQZone:
        return text("QQ空间");
    case ShareComponent::kQQ:
        return text("QQ");
    default:
        return std::string();
    }
}

std::vector<ShareMenu::Network> ShareNetworks::connected() {
    std::vector<ShareMenu::Network> networks;
    // The entries follow the order in which getConnections returns them, and that order becomes
    // the menu's row order.
    for (const ShareComponent::Connection& connection : ShareComponent::getInstance()->getConnections()) {
        ShareMenu::Network network;
        network.platform = connection.type;
        network.name = displayName(connection.type);
        networks.push_back(network);
    }
    return networks;
}
