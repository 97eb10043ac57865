#pragma once

#include <string>

/// The map's shared services: the map service's key. The key is a secret:
/// it is never logged or shown.
class MapServices {
public:
    static MapServices* sharedServices();

    void setApiKey(const std::string& key) { _apiKey = key; }
    const std::string& getApiKey() const { return _apiKey; }

private:
    MapServices() = default;
    std::string _apiKey;
};
