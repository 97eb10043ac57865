#pragma once

#include "share/ShareMenu.h"

#include <string>
#include <vector>

/// The networks the share menu offers: those connected to the sharing
/// component at start-up, in the order they were connected, under the names
/// the application's users know them by.
class ShareNetworks {
public:
    static std::vector<ShareMenu::Network> connected();
    /// The network's name in the menu ("新浪微博", "微信好友", ...); empty for
    /// an unknown type.
    static std::string displayName(int type);
};
