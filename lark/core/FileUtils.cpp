#include "core/FileUtils.h"

#include <new>

namespace lark {

namespace {
FileUtils* g_fileUtils = nullptr;
}

FileUtils* FileUtils::getInstance() {
    if (!g_fileUtils) {
        g_fileUtils = new (std::nothrow) FileUtils();
    }
    return g_fileUtils;
}

void FileUtils::destroyInstance() {
    delete g_fileUtils;
    g_fileUtils = nullptr;
}

} // namespace lark
