#pragma once

#include <cstdint>

namespace lark {

class Ref;

/// A plain growable array of retained object pointers. Every pointer in use
/// holds one retain of its object. Made and handled through the free
/// functions below; the storage comes from malloc/calloc/realloc.
struct RefArray {
    int64_t count;
    int64_t capacity;
    Ref** items;
};

/// Allocates an empty array with room for `capacity` pointers (7 when 0 is
/// asked for). Returns null when memory is short.
RefArray* refArrayNew(int64_t capacity);
/// Releases everything held, frees the array and sets the pointer to null.
/// A null pointer (or a pointer to null) does nothing.
void refArrayFree(RefArray** array);
/// Releases the objects from the last to the first; the capacity stays.
void refArrayRemoveAllObjects(RefArray* array);
/// Doubles the room. Returns false (and leaves the array as it was) when
/// memory is short.
bool refArrayDoubleCapacity(RefArray* array);
/// Doubles the room until count + extra pointers fit. Returns false when
/// memory runs short on the way.
bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra);
/// Index of the first slot holding `object`, -1 when absent.
int64_t refArrayIndexOfObject(const RefArray* array, const Ref* object);
bool refArrayContainsObject(const RefArray* array, const Ref* object);
/// Retains `object` and stores it at the end. Callers make room first; an
/// array that is full all the same grows by doubling rather than overrun.
/// Returns false (nothing stored, nothing retained) when it cannot grow.
bool refArrayAppendObject(RefArray* array, Ref* object);
/// Makes room for one more pointer, then appends.
bool refArrayAppendObjectWithResize(RefArray* array, Ref* object);
/// Removes the pointer at `index` (releasing its object when `releaseObject`
/// is set); later pointers move down one place. An index outside the array
/// does nothing.
void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject);

} // namespace lark
