#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace lark {

class Ref;

/// A process-wide registry from class names to creation functions. A
/// static TypeEntry registers its class at program start.
class ObjectFactory {
public:
    /// Makes a new autoreleased object.
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TypeEntry {
        /// Stores the name and the function, and registers the entry.
        TypeEntry(const std::string& typeName, Instance instance);
        TypeEntry(const TypeEntry&) = default;
        TypeEntry& operator=(const TypeEntry&) = default;

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;
    };

    /// The factory, made on first use.
    static ObjectFactory* getInstance();
    /// Deletes the factory (and its entries).
    static void destroyInstance();

    /// Adds a copy of the entry under its name; a name already registered
    /// keeps its first entry.
    void registerType(const TypeEntry& entry);
    /// The entry registered under the name, or null.
    const TypeEntry* findType(const std::string& typeName) const;

private:
    ObjectFactory();

    std::unordered_map<std::string, TypeEntry> _typeMap;
};

} // namespace lark
