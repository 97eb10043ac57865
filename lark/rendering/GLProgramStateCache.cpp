#include "rendering/GLProgramStateCache.h"

#include <new>

namespace lark {

namespace {
GLProgramStateCache* g_instance = nullptr;
}

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) GLProgramStateCache();
    }
    return g_instance;
}

void GLProgramStateCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

} // namespace lark
