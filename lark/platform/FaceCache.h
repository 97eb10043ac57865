#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/FontResolver.h"

namespace lark {

/// The process's FreeType library and the faces opened through it. A face is
/// opened on first use and kept until the process ends; its size is set by
/// whoever draws with it (SystemFont::activate).
class FaceCache {
public:
    static FaceCache& getInstance();

    /// Null when FreeType could not be initialised.
    FT_Library library() const { return _library; }

    /// The face of a font file, or null when FreeType cannot open it (said
    /// once in the log).
    FT_Face face(const FontResolver::FontFile& file);

private:
    FaceCache();
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    std::mutex _mutex;
    FT_Library _library = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> _faces;
};

} // namespace lark
