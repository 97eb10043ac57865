#pragma once

#include "share/ShareMenu.h"

#include <vector>

/// The networks the share menu offers: those connected to the sharing
/// component at start-up, in the order they were connected.
class ShareNetworks {
public:
    static std::vector<ShareMenu::Network> connected();
};
