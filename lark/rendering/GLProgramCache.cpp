#include "rendering/GLProgramCache.h"

#include <new>

namespace lark {

namespace {
GLProgramCache* g_instance = nullptr;
}

GLProgramCache* GLProgramCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) GLProgramCache();
    }
    return g_instance;
}

void GLProgramCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

} // namespace lark
