#include "core/Component.h"

#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"

namespace lark {

Component::Component() {
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getScriptType() : 0;
}

void Component::sendScriptEvent(int32_t action) {
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return;
    }
    ScriptEventData data;
    data.object = this;
    data.value = &action;
    ScriptEvent event;
    event.type = kScriptComponentEvent;
    event.data = &data;
    engine->sendEvent(&event);
}

void Component::onEnter() {
    if (_scriptType == 2) {
        sendScriptEvent(kScriptActionEnter);
    }
}

void Component::onExit() {
    if (_scriptType == 2) {
        sendScriptEvent(kScriptActionExit);
    }
}

void Component::update(float delta) {
    if (_scriptType == 2) {
        sendScriptEvent(kScriptActionUpdate);
    }
}

} // namespace lark
