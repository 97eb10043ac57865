#pragma once

namespace lark {

/// Process-wide cache, created on first use. (Its contents come with the
/// rendering layer; the director only tears it down.)
class GLProgramCache {
public:
    static GLProgramCache* getInstance();
    /// Frees the cache; the next getInstance starts afresh.
    static void destroyInstance();

private:
    GLProgramCache() = default;
    ~GLProgramCache() = default;
};

} // namespace lark
