#pragma once

#include <cstdint>

namespace lark {

class Ref;

/// Kinds of script events (ScriptEvent::type).
enum ScriptEventType : int32_t {
    kNodeEvent = 0,       ///< data: ScriptEventData with the node and a ScriptNodeAction
    kScheduleEvent = 3,   ///< data: SchedulerScriptData of a node's per-frame script update
    kComponentEvent = 10, ///< data: ScriptEventData with the component and a ScriptComponentAction
    kRestartEvent = 11,   ///< data: null
};

/// Actions of node events.
enum ScriptNodeAction : int32_t {
    kNodeOnEnter = 0,
    kNodeOnExit = 1,
    kNodeOnEnterTransitionDidFinish = 2,
    kNodeOnExitTransitionDidStart = 3,
    kNodeOnCleanup = 4,
};

/// Actions of component events.
enum ScriptComponentAction : int32_t {
    kComponentOnEnter = 0,
    kComponentOnExit = 1,
    kComponentOnUpdate = 2,
};

/// The record handed to ScriptEngine::sendEvent; it lives on the sender's
/// stack for the duration of the call.
struct ScriptEvent {
    int32_t type = 0;
    void* data = nullptr;
};

/// The data of node and component events: the object and its action code.
struct ScriptEventData {
    void* object = nullptr;
    const int32_t* value = nullptr;
};

/// The data of a node's per-frame script update.
struct SchedulerScriptData {
    int32_t handler = 0;
    float elapse = 0.0f;
    void* node = nullptr;
};

/// The interface of an optional script engine. None is registered in this
/// system; engine objects still report their life events through it under
/// the guards of ScriptEngineManager and Component.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    /// 1 or 2 for a registered engine; 0 means none.
    virtual int32_t getScriptType() { return 0; }
    virtual void removeScriptObject(Ref* object) { (void)object; }
    virtual void removeScriptHandler(int32_t handlerId) { (void)handlerId; }
    /// Non-zero when the engine handled the event.
    virtual int32_t sendEvent(ScriptEvent* event) {
        (void)event;
        return 0;
    }
    virtual void setCalledFromScript(bool called) { (void)called; }
    /// True while the engine itself is calling into the native object.
    virtual bool isCalledFromScript() { return false; }
};

} // namespace lark
