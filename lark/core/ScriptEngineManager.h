#pragma once

namespace lark {

class ScriptEngine;

/// Process-wide holder of the optional script engine (none in this system).
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();

    ScriptEngine* getScriptEngine() const { return _scriptEngine; }
    void setScriptEngine(ScriptEngine* engine);
    void removeScriptEngine();

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();

    ScriptEngine* _scriptEngine = nullptr;
};

} // namespace lark
