/*
 * Keeps one retained GLProgramState per GLProgram in a process-wide cache that is made on the
 * first getInstance. getOrCreate returns the stored state, or makes, initialises and stores a new
 * one; releaseAll and destroyInstance drop the stored references.
 */
#include "rendering/GLProgramStateCache.h"

#include "rendering/GLProgramState.h"

#include <new>

namespace lark {

namespace {
GLProgramStateCache* sharedCache = nullptr;
} // namespace

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (!sharedCache) {
        sharedCache = new (std::nothrow) GLProgramStateCache();
    }
    return sharedCache;
}

void GLProgramStateCache::destroyInstance() {
    safeRelease(sharedCache);
}

GLProgramStateCache::~GLProgramStateCache() {
    releaseAll();
}

GLProgramState* GLProgramStateCache::getOrCreate(GLProgram* program) {
    if (!program) {
        return nullptr;
    }
    // A program seen before gets its stored state back with no reference added.
    if (GLProgramState* state = _states.at(program)) {
        return state;
    }
    GLProgramState* state = new (std::nothrow) GLProgramState();
    if (!state) {
        return nullptr;
    }
    state->initWithProgram(program);
    _states.insert(program, state);
    // Drops the reference taken by new and keeps the one the map took on insert, so the cache
    // holds the only reference.
    state->release();
    return state;
}

void GLProgramStateCache::releaseAll() {
    _states.clear();
}

} // namespace lark
