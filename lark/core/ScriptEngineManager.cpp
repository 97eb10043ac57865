#include "core/ScriptEngineManager.h"

#include "core/ScriptEngine.h"

#include <new>

namespace lark {

namespace {
ScriptEngineManager* g_scriptEngineManager = nullptr;
}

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

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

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

namespace {
int32_t sendNodeScriptEvent(ScriptEngine* engine, Node* node, int32_t action) {
    ScriptEventData data;
    data.object = node;
    data.value = &action;
    ScriptEvent event;
    event.type = kScriptNodeEvent;
    event.data = &data;
    return engine->sendEvent(&event);
}
} // namespace

bool ScriptEngineManager::sendNodeEventOrConsumeScriptCall(Node* node, int32_t action) {
    ScriptEngine* engine = getInstance()->getScriptEngine();
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return false;
    }
    return sendNodeScriptEvent(engine, node, action) != 0;
}

bool ScriptEngineManager::sendNodeEventUnlessScriptCall(Node* node, int32_t action) {
    ScriptEngine* engine = getInstance()->getScriptEngine();
    if (engine->isCalledFromScript()) {
        return false;
    }
    return sendNodeScriptEvent(engine, node, action) != 0;
}

int32_t ScriptEngineManager::sendNodeEvent(Node* node, int32_t action) {
    return sendNodeScriptEvent(getInstance()->getScriptEngine(), node, action);
}

} // namespace lark
