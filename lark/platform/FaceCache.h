#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/FontResolver.h"

// FreeType's handles stay opaque here (FT_Face and FT_Library point to
// these); only the platform's sources include FreeType.
struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace lark {

/// The process's FreeType library and the faces opened through it. A face is
/// opened on first use and kept until the process ends; its size is set by
/// whoever draws with it (SystemFont::activate).
class FaceCache {
public:
    static FaceCache& getInstance();

    /// Null when FreeType could not be initialised.
    FT_LibraryRec_* library() const { return _library; }

    /// The face of a font file, or null when FreeType cannot open it (said
    /// once in the log). A failure for want of descriptors or memory is not
    /// kept: the next call tries again.
    FT_FaceRec_* face(const FontResolver::FontFile& file);

private:
    FaceCache();
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    std::mutex _mutex;
    FT_LibraryRec_* _library = nullptr;
    std::map<std::pair<std::string, int>, FT_FaceRec_*> _faces;
};

} // namespace lark
