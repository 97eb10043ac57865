/*
 * cancel() holds the mutex while it sets the flag and calls the wake function, so once setWake
 * returns, the old function is never called again.
 */
#include "core/HttpCancellation.h"

#include <utility>

namespace lark::network {

void HttpCancellation::cancel() {
    std::lock_guard<std::mutex> lock(_mutex);
    _cancelled.store(true);
    if (_wake) {
        _wake();
    }
}

void HttpCancellation::setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(_mutex);
    _wake = std::move(wake);
}

} // namespace lark::network
