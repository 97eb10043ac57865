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

} // namespace lark
