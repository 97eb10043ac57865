#include "platform/FaceCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/HeldRegularFile.h"
#include "core/Log.h"
#include "platform/libraries/FreeTypeLibrary.h"

#include <cerrno>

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
    // FreeType opens the file by name: it is given the file held here, so
    // that a FIFO or a device put at the path can never hold the text's thread.
    const HeldRegularFile held(file.path);
    errno = 0;
    if (!_library || !held.isOpen() || FT_New_Face(_library, held.name().c_str(), file.index, &face) != 0) {
        const int error = held.isOpen() ? errno : held.error();
        log("FaceCache: cannot open face %d of %s", file.index, shownInLog(file.path).c_str());
        face = nullptr;
        // Out of descriptors or memory for a moment: asked again, it may
        // open, so the failure is not kept.
        if (error == EMFILE || error == ENFILE || error == ENOMEM) {
            return nullptr;
        }
    } else if (!FT_IS_SCALABLE(face)) {
        log("FaceCache: %s has no outlines", shownInLog(file.path).c_str());
        FT_Done_Face(face);
        face = nullptr;
    }
    _faces.emplace(key, face);
    return face;
}

} // namespace lark
