/*
 * Releases the script-engine and pool managers' shared instances when the application object is
 * destroyed.
 */
#include "core/ApplicationProtocol.h"

#include "core/PoolManager.h"
#include "core/ScriptEngineManager.h"

namespace lark {

ApplicationProtocol::~ApplicationProtocol() {
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();
}

} // namespace lark
