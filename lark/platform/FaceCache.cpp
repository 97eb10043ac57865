#include "platform/FaceCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/Log.h"
#include "core/RegularFile.h"
#include "platform/libraries/FreeTypeLibrary.h"

namespace lark {

FaceCache& FaceCache::getInstance() {
    static FaceCache instance;
    return instance;
}

FaceCache::FaceCache() {
    if (!FreeTypeLibrary::shared().open()) {
        return;
    }
    if (FT_Init_FreeType(&_library) != 0) {
        log("FaceCache: FreeType could not be initialised");
        _library = nullptr;
    }
}

FaceCache::~FaceCache() {
    for (auto& entry : _faces) {
        if (entry.second) {
            FT_Done_Face(entry.second);
        }
    }
    if (_library) {
        FT_Done_FreeType(_library);
    }
}

FT_Face FaceCache::face(const FontResolver::FontFile& file) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto key = std::make_pair(file.path, file.index);
    auto it = _faces.find(key);
    if (it != _faces.end()) {
        return it->second;
    }
    FT_Face face = nullptr;
    // FreeType opens the path itself: a FIFO or a device there would hold the text's thread.
    if (!_library || !isRegularFile(file.path) ||
        FT_New_Face(_library, file.path.c_str(), file.index, &face) != 0) {
        log("FaceCache: cannot open face %d of %s", file.index, shownInLog(file.path).c_str());
        face = nullptr;
    } else if (!FT_IS_SCALABLE(face)) {
        log("FaceCache: %s has no outlines", shownInLog(file.path).c_str());
        FT_Done_Face(face);
        face = nullptr;
    }
    _faces.emplace(key, face);
    return face;
}

} // namespace lark
