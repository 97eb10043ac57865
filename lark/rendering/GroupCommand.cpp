#include "rendering/GroupCommand.h"

#include "core/Director.h"
#include "rendering/GroupCommandManager.h"
#include "rendering/Renderer.h"

namespace lark {

GroupCommand::GroupCommand() {
    _type = Type::GROUP_COMMAND;
    Director* director = Director::getInstance();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
    _manager = renderer ? renderer->getGroupCommandManager() : nullptr;
    if (_manager) {
        // Held so that a command outliving the director still has somewhere
        // to give its id back.
        _manager->retain();
        _renderQueueID = _manager->acquireQueueId();
    }
}

GroupCommand::~GroupCommand() {
    if (_manager) {
        _manager->releaseQueueId(_renderQueueID);
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    if (_manager) {
        _manager->releaseQueueId(_renderQueueID);
        _renderQueueID = _manager->acquireQueueId();
    }
}

} // namespace lark
