/*
 * Gives components their base behaviour: each lifecycle hook forwards to the script engine as a
 * component event, but only when the engine present at construction reported script type 2;
 * otherwise the hooks do nothing.
 */
#include "core/Component.h"

#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"

namespace lark {

namespace {
// Components report to a script engine only when it drives them (type 2).
constexpr int32_t kScriptTypeDrivingComponents = 2;
} // namespace

// Read once here: a component made before any engine was registered keeps type 0 and never sends
// events, even after an engine is registered.
Component::Component() {
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getScriptType() : 0;
}

Component::~Component() = default;

bool Component::init() {
    return true;
}

void Component::onEnter() {
    if (_scriptType == kScriptTypeDrivingComponents) {
        ScriptEngineManager::sendComponentScriptEvent(this, kComponentOnEnter);
    }
}

void Component::onExit() {
    if (_scriptType == kScriptTypeDrivingComponents) {
        ScriptEngineManager::sendComponentScriptEvent(this, kComponentOnExit);
    }
}

void Component::update(float delta) {
    if (_scriptType == kScriptTypeDrivingComponents) {
        ScriptEngineManager::sendComponentScriptEvent(this, kComponentOnUpdate);
    }
}

bool Component::serialize(void* data) {
    return true;
}

} // namespace lark
