#include "platform/LKDevice.h"

#include <utility>
#include <vector>

namespace lark {

LKDevice* LKDevice::currentDevice() {
    static LKDevice* const device = new LKDevice();
    return device;
}

void LKDevice::setOrientation(int orientation) {
    if (orientation < OrientationUnknown || orientation > OrientationFaceDown ||
        orientation == _orientation) {
        return;
    }
    _orientation = orientation;
    // Observers may come and go while they are told: each token is looked up
    // again before its call, and a copy is called. One that turns the device
    // again has every observer told of that turn: the telling of this one
    // stops there, so that the last orientation heard is the device's.
    std::vector<int> tokens;
    for (const auto& entry : _observers) {
        tokens.push_back(entry.first);
    }
    for (int token : tokens) {
        auto found = _observers.find(token);
        if (found != _observers.end()) {
            const OrientationObserver observer = found->second;
            observer(orientation);
            if (_orientation != orientation) {
                return;
            }
        }
    }
}

int LKDevice::addOrientationObserver(OrientationObserver observer) {
    const int token = _nextToken++;
    _observers.emplace(token, std::move(observer));
    return token;
}

void LKDevice::removeOrientationObserver(int token) {
    _observers.erase(token);
}

} // namespace lark
