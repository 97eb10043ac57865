/*
 * Releases and autoreleases objects, gives each a process-wide id from an atomic counter, and
 * detaches it from the script engine on destruction.
 */
#include "core/Ref.h"

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"

namespace lark {

namespace {
std::atomic<uint32_t> g_objectCount{0};
}

// Ids start at 1, since fetch_add returns the count before the add.
Ref::Ref() : _id(g_objectCount.fetch_add(1, std::memory_order_relaxed) + 1) {}

Ref::~Ref() {
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    if (engine && (_scriptHandlerId != 0 || engine->getScriptType() == 2)) {
        engine->removeScriptObject(this);
    }
}

void Ref::release() {
    if (_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace lark
