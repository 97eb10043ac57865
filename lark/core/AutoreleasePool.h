#pragma once

#include <string>
#include <vector>

namespace lark {

class Ref;

/// A list of pending releases. Constructing a pool pushes it on the pool
/// manager's stack (it becomes current); destroying it clears and pops it.
class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    /// Appends one pending release; the same object may be listed many times.
    void addObject(Ref* object);
    /// Releases every listed object once, in the order of the autorelease
    /// calls, and empties the list (keeping its capacity). Objects
    /// autoreleased while the clear runs stay listed for the next clear.
    void clear();

    bool contains(const Ref* object) const;
    size_t size() const { return _managedObjects.size(); }
    size_t capacity() const { return _managedObjects.capacity(); }
    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjects;
    std::vector<Ref*> _releasing;
    std::string _name;
};

} // namespace lark
