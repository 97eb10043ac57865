#pragma once

#include "core/Map.h"
#include "core/Ref.h"
#include "rendering/GLProgramState.h"

namespace lark {

class GLProgram;

/// Keeps exactly one shared program state per program, retained.
class GLProgramStateCache : public Ref {
public:
    /// The cache, made empty on first use.
    static GLProgramStateCache* getInstance();
    /// Releases every state and the cache; the next getInstance starts empty.
    /// A state still retained elsewhere stays usable.
    static void destroyInstance();

    ~GLProgramStateCache() override;

    /// The state of `program`, made and stored on first request; the cache
    /// holds the only reference to a new state. Null when it cannot be made.
    GLProgramState* getOrCreate(GLProgram* program);
    /// Releases every state and empties the cache.
    void releaseAll();

private:
    GLProgramStateCache() = default;

    Map<GLProgram*, GLProgramState*> _states;
};

} // namespace lark
