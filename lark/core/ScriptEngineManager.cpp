#include "core/ScriptEngineManager.h"

#include "core/ScriptEngine.h"

#include <atomic>
#include <new>

namespace lark {

namespace {

// Every Ref's destructor asks for the manager, and references are let go of
// on other threads too (the texture loader's pictures): the first one made,
// on whichever thread, is the one every thread sees.
std::atomic<ScriptEngineManager*> g_scriptEngineManager{nullptr};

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
    ScriptEngineManager* manager = g_scriptEngineManager.load(std::memory_order_acquire);
    if (!manager) {
        auto* made = new (std::nothrow) ScriptEngineManager();
        if (g_scriptEngineManager.compare_exchange_strong(manager, made, std::memory_order_acq_rel)) {
            manager = made;
        } else {
            delete made; // another thread's came first
        }
    }
    return manager;
}

void ScriptEngineManager::destroyInstance() {
    delete g_scriptEngineManager.exchange(nullptr, std::memory_order_acq_rel);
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
