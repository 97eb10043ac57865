#pragma once

#include <cstdint>

namespace lark {

class Ref;

/// The record handed to ScriptEngine::sendEvent.
struct ScriptEvent {
    int32_t type = 0;
    void* data = nullptr;
};

/// Event types a script engine receives.
constexpr int32_t kScriptNodeEvent = 0;
constexpr int32_t kScriptUpdateEvent = 3;
constexpr int32_t kScriptComponentEvent = 10;

/// Actions of node and component events.
constexpr int32_t kScriptActionEnter = 0;
constexpr int32_t kScriptActionExit = 1;
constexpr int32_t kScriptActionEnterTransitionFinished = 2;
constexpr int32_t kScriptActionExitTransitionStarted = 3;
constexpr int32_t kScriptActionCleanup = 4;
constexpr int32_t kScriptActionUpdate = 2;

/// The data of node and component events: the object and its action.
struct ScriptEventData {
    void* object = nullptr;
    int32_t* value = nullptr;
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
