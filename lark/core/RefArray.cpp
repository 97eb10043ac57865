/*
 * Manages a malloc-backed array of retained object pointers: creating it, growing it by doubling,
 * looking up, appending and removing, where each stored pointer owns one retain that removal may
 * release. Slots at or past count stay null: calloc, the memset after realloc and the nulling on
 * removal all keep this so.
 */
#include "core/RefArray.h"

#include "core/Log.h"
#include "core/Ref.h"

#include <cstdlib>
#include <cstring>

namespace lark {

namespace {
constexpr int64_t kDefaultCapacity = 7;
}

RefArray* refArrayNew(int64_t capacity) {
    // A zero or negative capacity falls back to seven slots.
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* array = static_cast<RefArray*>(malloc(sizeof(RefArray)));
    if (!array) {
        log("RefArray: out of memory for a new array");
        return nullptr;
    }
    array->items = static_cast<Ref**>(calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    if (!array->items) {
        // The half-built array is freed, so nothing leaks when the slots cannot be had.
        free(array);
        log("RefArray: out of memory for %lld slots", static_cast<long long>(capacity));
        return nullptr;
    }
    array->count = 0;
    array->capacity = capacity;
    return array;
}

void refArrayFree(RefArray** array) {
    if (!array || !*array) {
        return;
    }
    refArrayRemoveAllObjects(*array);
    free((*array)->items);
    free(*array);
    *array = nullptr;
}

void refArrayRemoveAllObjects(RefArray* array) {
    while (array->count > 0) {
        // The count drops and the slot is nulled before the release, so a destructor that reaches
        // this array sees only the objects still held.
        Ref* object = array->items[--array->count];
        array->items[array->count] = nullptr;
        if (object) {
            object->release();
        }
    }
}

bool refArrayDoubleCapacity(RefArray* array) {
    // Example: from 7 slots to 14, then 28; the memset zeroes the new tail slots.
    int64_t newCapacity = array->capacity * 2;
    auto* items = static_cast<Ref**>(realloc(array->items, static_cast<size_t>(newCapacity) * sizeof(Ref*)));
    // On failure realloc leaves the old block valid, so the array stays usable.
    if (!items) {
        log("RefArray: out of memory growing to %lld slots", static_cast<long long>(newCapacity));
        return false;
    }
    memset(items + array->capacity, 0, static_cast<size_t>(newCapacity - array->capacity) * sizeof(Ref*));
    array->items = items;
    array->capacity = newCapacity;
    return true;
}

bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra) {
    // Example: with count 7, capacity 7 and extra 9, the room doubles to 14, then to 28.
    while (array->count + extra > array->capacity) {
        if (!refArrayDoubleCapacity(array)) {
            return false;
        }
    }
    return true;
}

int64_t refArrayIndexOfObject(const RefArray* array, const Ref* object) {
    for (int64_t i = 0; i < array->count; ++i) {
        if (array->items[i] == object) {
            return i;
        }
    }
    return -1;
}

bool refArrayContainsObject(const RefArray* array, const Ref* object) {
    return refArrayIndexOfObject(array, object) != -1;
}

bool refArrayAppendObject(RefArray* array, Ref* object) {
    if (array->count == array->capacity && !refArrayDoubleCapacity(array)) {
        return false;
    }
    object->retain();
    array->items[array->count++] = object;
    return true;
}

bool refArrayAppendObjectWithResize(RefArray* array, Ref* object) {
    if (!refArrayEnsureExtraCapacity(array, 1)) {
        return false;
    }
    return refArrayAppendObject(array, object);
}

void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject) {
    if (index < 0 || index >= array->count) {
        return;
    }
    Ref* object = array->items[index];
    // Example: with count 5 and index 1, the three pointers at 2..4 move down to 1..3, and slot 4
    // is nulled.
    int64_t after = array->count - index - 1;
    if (after > 0) {
        memmove(array->items + index, array->items + index + 1, static_cast<size_t>(after) * sizeof(Ref*));
    }
    array->items[--array->count] = nullptr;
    // Release last, so that a destructor that looks at the array sees it whole.
    if (releaseObject && object) {
        object->release();
    }
}

} // namespace lark
