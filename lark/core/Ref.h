#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace lark {

/// Base of every engine object: a reference count that starts at 1 and a
/// process-wide object id. The last release destroys the object.
///
/// The count is atomic so that a request handed to a worker thread may be
/// retained there; every other use of an object stays on the main thread.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { _referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release();
    /// Adds the object to the current autorelease pool and returns it.
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount.load(std::memory_order_relaxed); }

    uint32_t getObjectId() const { return _id; }
    int32_t getScriptHandlerId() const { return _scriptHandlerId; }
    void* getScriptObject() const { return _scriptObject; }

protected:
    Ref();
    /// For a destructor that calls out (a node's, to its components'
    /// exits): the object counts one reference again, so that a hold taken
    /// and let go of by those calls does not destroy it a second time.
    void countOneWhileDestroyed() { _referenceCount.store(1, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> _referenceCount{1};
    uint32_t _id;
    int32_t _scriptHandlerId = 0;
    void* _scriptObject = nullptr;
};

/// Releases a pointer when it is not null and sets it to null.
template <typename T> inline void safeRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

/// Retains a pointer when it is not null.
template <typename T> inline void safeRetain(T* p) {
    if (p) {
        p->retain();
    }
}

/// The creation convention: allocate without throwing, construct, run the
/// initialiser; on success autorelease and return the object, on failure
/// delete it and return null. This form takes an object the caller has just
/// allocated with `new (std::nothrow)` (null when that failed): for classes
/// constructed with arguments, or whose constructor only the class itself
/// may call. A class with nothing to initialise passes an initialiser that
/// answers true.
///     return makeRef(new (std::nothrow) FontFNT(config, offset), [](FontFNT*) { return true; });
template <typename T, typename InitFn> T* makeRef(T* object, InitFn&& init) {
    if (object && init(object)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

/// The same for classes made with their public default constructor.
///     return makeRef<Sprite>([&](Sprite* s) { return s->initWithFile(name); });
template <typename T, typename InitFn> T* makeRef(InitFn&& init) {
    return makeRef(new (std::nothrow) T(), std::forward<InitFn>(init));
}

/// The same for classes whose initialiser is the plain virtual init().
template <typename T> T* makeRef() {
    return makeRef<T>([](T* object) { return object->init(); });
}

} // namespace lark
