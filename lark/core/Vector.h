#pragma once

#include "core/Ref.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace lark {

/// A sequence of pointers to reference-counted objects. Every stored pointer
/// is non-null and holds one retain: a pointer entering the container is
/// retained once, a pointer leaving it is released once.
template <class T> class Vector {
    static_assert(std::is_pointer<T>::value, "lark::Vector holds pointers");

public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(size_t capacity) { _data.reserve(capacity); }
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) {}
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // Retain the new contents before releasing the old, in case they share objects.
            std::vector<T> copy = other._data;
            for (T object : copy) {
                object->retain();
            }
            clear();
            _data = std::move(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    // Reading: no effect on reference counts.
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t capacity() const { return _data.capacity(); }
    void reserve(size_t n) { _data.reserve(n); }
    T at(size_t index) const { return _data.at(index); }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }
    ptrdiff_t getIndex(T object) const {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : it - _data.begin();
    }
    bool contains(T object) const { return getIndex(object) != -1; }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }

    /// Iterators over the stored pointers. Writing through them (as a sort
    /// does) must only permute the pointers, never drop or duplicate one.
    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    // Adding: stores first, then retains.
    void pushBack(T object) {
        // Checked here rather than at class level, so that a Vector of a
        // class that is only declared can be a member.
        static_assert(std::is_convertible<T, const Ref*>::value,
                      "lark::Vector holds pointers to Ref objects");
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector& other) {
        for (T object : other._data) {
            pushBack(object);
        }
    }
    void insert(size_t index, T object) {
        _data.insert(_data.begin() + static_cast<ptrdiff_t>(index), object);
        object->retain();
    }
    /// Puts `object` at `index` in place of the pointer there.
    void replace(size_t index, T object) {
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }

    // Removing: each removed object is released once, which may destroy it.
    void popBack() {
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    iterator erase(size_t index) {
        auto it = _data.begin() + static_cast<ptrdiff_t>(index);
        (*it)->release();
        return _data.erase(it);
    }
    iterator erase(iterator position) {
        (*position)->release();
        return _data.erase(position);
    }
    /// Removes the first occurrence (or all of them) of `object`.
    void eraseObject(T object, bool removeAll = false) {
        if (removeAll) {
            for (auto it = _data.begin(); it != _data.end();) {
                if (*it == object) {
                    it = erase(it);
                } else {
                    ++it;
                }
            }
        } else {
            auto it = std::find(_data.begin(), _data.end(), object);
            if (it != _data.end()) {
                erase(it);
            }
        }
    }
    /// Releases every object from the first to the last, then empties the
    /// container; the capacity stays.
    void clear() {
        for (T object : _data) {
            object->release();
        }
        _data.clear();
    }

    void swap(size_t a, size_t b) { std::swap(_data[a], _data[b]); }

private:
    void retainAll() {
        for (T object : _data) {
            object->retain();
        }
    }

    std::vector<T> _data;
};

} // namespace lark
