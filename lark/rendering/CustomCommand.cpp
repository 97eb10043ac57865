#include "rendering/CustomCommand.h"

namespace lark {

CustomCommand::CustomCommand() {
    _type = Type::CUSTOM_COMMAND;
}

void CustomCommand::init(float globalZOrder) {
    _globalOrder = globalZOrder;
    _declared = false;
}

void CustomCommand::run() const {
    if (func) {
        // A copy: the function may give its command another.
        const std::function<void()> running = func;
        running();
    }
}

} // namespace lark
