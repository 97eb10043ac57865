#pragma once

#include <cstdint>

namespace lark {

class Component;
class Node;
class ScriptEngine;

/// Process-wide holder of the optional script engine (none in this system)
/// and the senders of node events.
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    /// Deletes the registered engine, when there is one, and the manager.
    static void destroyInstance();

    ScriptEngine* getScriptEngine() const { return _scriptEngine; }
    /// Takes ownership of `engine`; a different engine registered before is deleted.
    void setScriptEngine(ScriptEngine* engine);
    void removeScriptEngine();

    /// For a node's enter, exit and transition operations under script type 2.
    /// When the engine is calling into the node itself, clears that flag and
    /// returns false without sending; otherwise sends a node event and
    /// returns whether the engine handled it (the node then skips its own work).
    static bool sendNodeEventOrConsumeScriptCall(Node* node, int32_t action);
    /// As above, but a call made from the script sends nothing and leaves the flag set.
    static bool sendNodeEventUnlessScriptCall(Node* node, int32_t action);
    /// Sends a node event unconditionally and returns the engine's result
    /// (script type 1, after the node's own work).
    static int32_t sendNodeEvent(Node* node, int32_t action);

    /// The component event of a script-type-2 component: when the engine is
    /// calling into the component itself, clears that flag and sends nothing.
    static void sendComponentScriptEvent(Component* component, int32_t action);

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();

    ScriptEngine* _scriptEngine = nullptr;
};

} // namespace lark
