#include "core/TaskPool.h"

namespace lark {

namespace {
TaskPool* g_taskPool = nullptr;
}

TaskPool* TaskPool::getInstance() {
    return g_taskPool;
}

void TaskPool::destroyInstance() {
    delete g_taskPool;
    g_taskPool = nullptr;
}

} // namespace lark
