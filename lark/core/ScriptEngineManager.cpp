#include "core/ScriptEngineManager.h"

#include "core/ScriptEngine.h"

#include <new>

namespace lark {

namespace {

ScriptEngineManager* g_scriptEngineManager = nullptr;

// The registered engine, or null (the senders are only used for script types
// that exist with an engine; without one they send nothing).
ScriptEngine* registeredEngine() {
    return ScriptEngineManager::getInstance()->getScriptEngine();
}

int32_t sendObjectEvent(ScriptEngine* engine, int32_t type, void* object, int32_t action) {
    ScriptEventData data;
    data.object = object;
    data.value = &action;
    ScriptEvent event;
    event.type = type;
    event.data = &data;
    return engine->sendEvent(&event);
}

} // namespace

ScriptEngineManager* ScriptEngineManager::getInstance() {
    if (!g_scriptEngineManager) {
        g_scriptEngineManager = new (std::nothrow) ScriptEngineManager();
    }
    return g_scriptEngineManager;
}

void ScriptEngineManager::destroyInstance() {
    delete g_scriptEngineManager;
    g_scriptEngineManager = nullptr;
}

ScriptEngineManager::~ScriptEngineManager() {
    removeScriptEngine();
}

void ScriptEngineManager::setScriptEngine(ScriptEngine* engine) {
    if (_scriptEngine != engine) {
        removeScriptEngine();
        _scriptEngine = engine;
    }
}

void ScriptEngineManager::removeScriptEngine() {
    delete _scriptEngine;
    _scriptEngine = nullptr;
}

bool ScriptEngineManager::sendNodeEventOrConsumeScriptCall(Node* node, int32_t action) {
    ScriptEngine* engine = registeredEngine();
    if (!engine) {
        return false;
    }
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return false;
    }
    return sendObjectEvent(engine, kNodeEvent, node, action) != 0;
}

bool ScriptEngineManager::sendNodeEventUnlessScriptCall(Node* node, int32_t action) {
    ScriptEngine* engine = registeredEngine();
    if (!engine || engine->isCalledFromScript()) {
        return false;
    }
    return sendObjectEvent(engine, kNodeEvent, node, action) != 0;
}

int32_t ScriptEngineManager::sendNodeEvent(Node* node, int32_t action) {
    ScriptEngine* engine = registeredEngine();
    if (!engine) {
        return 0;
    }
    return sendObjectEvent(engine, kNodeEvent, node, action);
}

void ScriptEngineManager::sendComponentScriptEvent(Component* component, int32_t action) {
    ScriptEngine* engine = registeredEngine();
    if (!engine) {
        return;
    }
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return;
    }
    sendObjectEvent(engine, kComponentEvent, component, action);
}

} // namespace lark
