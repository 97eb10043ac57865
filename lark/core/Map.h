#pragma once

#include "core/Ref.h"

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lark {

/// A hash map from keys to pointers of reference-counted objects. Every
/// stored pointer is non-null and holds one retain.
template <class K, class V> class Map {
    static_assert(std::is_pointer<V>::value, "lark::Map holds pointers");

public:
    using iterator = typename std::unordered_map<K, V>::iterator;
    using const_iterator = typename std::unordered_map<K, V>::const_iterator;

    Map() = default;
    explicit Map(size_t buckets) : _data(buckets) {}
    Map(const Map& other) : _data(other._data) {
        for (auto& entry : _data) {
            entry.second->retain();
        }
    }
    Map(Map&& other) noexcept : _data(std::move(other._data)) {}
    ~Map() { clear(); }

    Map& operator=(const Map& other) {
        if (this != &other) {
            std::unordered_map<K, V> copy = other._data;
            for (auto& entry : copy) {
                entry.second->retain();
            }
            clear();
            _data = std::move(copy);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    void reserve(size_t n) { _data.reserve(n); }

    /// The object under `key`, or null.
    V at(const K& key) const {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    const_iterator find(const K& key) const { return _data.find(key); }
    iterator find(const K& key) { return _data.find(key); }
    bool contains(const K& key) const { return _data.find(key) != _data.end(); }
    std::vector<K> keys() const {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) {
            result.push_back(entry.first);
        }
        return result;
    }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    /// Stores `object` under `key`. The object is retained before a previous
    /// entry under the key is released, so replacing an object by itself
    /// keeps it alive.
    void insert(const K& key, V object) {
        static_assert(std::is_convertible<V, const Ref*>::value, "lark::Map holds pointers to Ref objects");
        object->retain();
        erase(key);
        _data.emplace(key, object);
    }

    /// Removes the entry under `key` and releases its object; returns the
    /// number of entries removed (0 or 1).
    size_t erase(const K& key) {
        auto it = _data.find(key);
        if (it == _data.end()) {
            return 0;
        }
        V object = it->second;
        _data.erase(it);
        object->release();
        return 1;
    }
    iterator erase(const_iterator position) {
        V object = position->second;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }

    /// Releases every stored object, then empties the container.
    void clear() {
        std::unordered_map<K, V> old;
        old.swap(_data);
        for (auto& entry : old) {
            entry.second->release();
        }
    }

private:
    std::unordered_map<K, V> _data;
};

} // namespace lark
