#pragma once

#include <cstdint>

namespace lark {

class Node;
class ScriptEngine;

/// Process-wide holder of the optional script engine (none in this system).
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();

    ScriptEngine* getScriptEngine() const { return _scriptEngine; }
    void setScriptEngine(ScriptEngine* engine);
    void removeScriptEngine();

    // Node events, used only for the script types 1 and 2, which exist only
    // when an engine is registered; they do not test the engine themselves.
    /// Unless the engine itself is calling (then only the flag is cleared),
    /// sends the event; true when the engine took the call.
    static bool sendNodeEventOrConsumeScriptCall(Node* node, int32_t action);
    /// Sends unless the engine itself is calling; true when the engine took the call.
    static bool sendNodeEventUnlessScriptCall(Node* node, int32_t action);
    /// Sends unconditionally; returns the engine's result.
    static int32_t sendNodeEvent(Node* node, int32_t action);

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();

    ScriptEngine* _scriptEngine = nullptr;
};

} // namespace lark
