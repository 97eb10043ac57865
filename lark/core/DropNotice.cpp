/*
 * Creates notices and runs a notice's action when it dies unanswered.
 */
#include "core/DropNotice.h"

namespace lark {

std::shared_ptr<DropNotice> DropNotice::make(std::function<void()> onDropped) {
    return std::shared_ptr<DropNotice>(new DropNotice(std::move(onDropped)));
}

DropNotice::~DropNotice() {
    // An empty action is skipped instead of being called.
    if (!isAnswered() && _onDropped) {
        _onDropped();
    }
}

} // namespace lark
