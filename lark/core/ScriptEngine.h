#pragma once

#include <cstdint>

namespace lark {

class Ref;

/// The record handed to ScriptEngine::sendEvent.
struct ScriptEvent {
    int32_t type = 0;
    void* data = nullptr;
};

/// The interface of an optional script engine. None is registered in this
/// system; the engine's objects still report their life events through it
/// under the guards of ScriptEngineManager.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    virtual int32_t getScriptType() { return 0; }
    virtual void removeScriptObject(Ref* object) { (void)object; }
    virtual void removeScriptHandler(int32_t handlerId) { (void)handlerId; }
    virtual int32_t sendEvent(ScriptEvent* event) {
        (void)event;
        return 0;
    }
    virtual void setCalledFromScript(bool called) { (void)called; }
    virtual bool isCalledFromScript() { return false; }
};

} // namespace lark
