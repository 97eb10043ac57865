#pragma once

namespace lark {

/// Process-wide cache, created on first use. (Its contents come with the
/// rendering layer; the director only tears it down.)
class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    /// Frees the cache; the next getInstance starts afresh.
    static void destroyInstance();

private:
    GLProgramStateCache() = default;
    ~GLProgramStateCache() = default;
};

} // namespace lark
