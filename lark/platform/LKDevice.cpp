#include "platform/LKDevice.h"

#include <exception>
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
    const ChangeCount::Mark turn = _turns.note();
    // Observers may come and go while they are told: each token is looked up
    // again before its call, and a copy is called. One that turns the device
    // again has every observer told of that turn: the telling of this one
    // stops there, so that the last orientation heard is the device's. An
    // observer is told only of a turn away from the orientation it last
    // heard: a turn away and back that it did not hear half of is no turn
    // for it. One that throws does not keep the turn from those after it:
    // the first exception goes on once they have all heard it.
    std::vector<int> tokens;
    for (const auto& entry : _observers) {
        tokens.push_back(entry.first);
    }
    std::exception_ptr thrown;
    for (int token : tokens) {
        if (_turns.changedSince(turn)) {
            break;
        }
        auto found = _observers.find(token);
        if (found == _observers.end() || found->second.heard == orientation) {
            continue;
        }
        found->second.heard = orientation;
        const OrientationObserver observer = found->second.observer;
        try {
            observer(orientation);
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

int LKDevice::addOrientationObserver(OrientationObserver observer) {
    const int token = _nextToken++;
    _observers.emplace(token, Observer{std::move(observer), _orientation});
    return token;
}

void LKDevice::removeOrientationObserver(int token) {
    _observers.erase(token);
}

} // namespace lark
