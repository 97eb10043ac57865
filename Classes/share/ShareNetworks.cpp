#include "share/ShareNetworks.h"

#include "share/ShareComponent.h"

std::vector<ShareMenu::Network> ShareNetworks::connected() {
    std::vector<ShareMenu::Network> networks;
    for (const ShareComponent::Connection& connection : ShareComponent::getInstance()->getConnections()) {
        ShareMenu::Network network;
        network.platform = connection.type;
        network.name = ShareComponent::platformName(connection.type);
        networks.push_back(network);
    }
    return networks;
}
