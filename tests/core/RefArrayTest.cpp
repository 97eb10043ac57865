/*
 * Checks RefArray, a growable array of Ref pointers driven through free functions: creation with a
 * requested capacity, appending that retains each object and grows the storage, removal that
 * releases only on request, and freeing that releases what is left and nulls the caller's pointer.
 * Counted records its tag into a vector when destroyed, so the tests can see exactly which objects
 * a call released and in what order.
 */
#include "core/RefArray.h"
#include "core/Ref.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lark::Ref;
using lark::RefArray;

class Counted : public Ref {
public:
    // With no vector given it records nothing.
    explicit Counted(std::vector<int>* destroyed = nullptr, int tag = 0) : _destroyed(destroyed), _tag(tag) {}
    ~Counted() override {
        if (_destroyed) {
            _destroyed->push_back(_tag);
        }
    }

private:
    std::vector<int>* _destroyed;
    int _tag;
};

TEST(RefArray, StartsWithSevenSlotsAndDoublesWhenFull) {
    struct Case {
        int64_t requested;
        int appended;
        int64_t capacity;
    };
    const Case cases[] = {
        {0, 0, 7}, {0, 7, 7}, {0, 8, 14}, {0, 15, 28}, {3, 4, 6}, {10, 11, 20},
    };
    for (const Case& c : cases) {
        RefArray* array = lark::refArrayNew(c.requested);
        ASSERT_NE(array, nullptr);
        std::vector<Counted*> objects;
        for (int i = 0; i < c.appended; ++i) {
            objects.push_back(new Counted());
            ASSERT_TRUE(lark::refArrayAppendObjectWithResize(array, objects.back()));
        }
        EXPECT_EQ(array->count, c.appended) << "requested " << c.requested;
        EXPECT_EQ(array->capacity, c.capacity) << "requested " << c.requested << ", appended " << c.appended;
        for (int i = 0; i < c.appended; ++i) {
            EXPECT_EQ(array->items[i], objects[i]);
            // One reference from new and one taken by the array on append.
            EXPECT_EQ(objects[i]->getReferenceCount(), 2u);
            objects[i]->release();
        }
        // Freeing releases the array's reference to each item and sets the pointer to null.
        lark::refArrayFree(&array);
        EXPECT_EQ(array, nullptr);
    }
}

TEST(RefArray, EnsureExtraCapacityDoublesUntilItFits) {
    RefArray* array = lark::refArrayNew(0);
    ASSERT_TRUE(lark::refArrayEnsureExtraCapacity(array, 7));
    EXPECT_EQ(array->capacity, 7);
    // Room for 29 more starting from 7 doubles to 14, 28 and then 56.
    ASSERT_TRUE(lark::refArrayEnsureExtraCapacity(array, 29));
    EXPECT_EQ(array->capacity, 56);
    lark::refArrayFree(&array);
}

TEST(RefArray, RemovalReleasesOnlyWhenAskedAndShiftsLaterPointersDown) {
    std::vector<int> destroyed;
    RefArray* array = lark::refArrayNew(0);
    Counted* objects[4];
    for (int i = 0; i < 4; ++i) {
        objects[i] = new Counted(&destroyed, i);
        lark::refArrayAppendObjectWithResize(array, objects[i]);
        objects[i]->release(); // the array holds the only reference
    }
    EXPECT_EQ(lark::refArrayIndexOfObject(array, objects[2]), 2);

    // With the release flag set, object 1 is destroyed at once and the later pointers shift down
    // one slot.
    lark::refArrayRemoveObjectAtIndex(array, 1, true);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    ASSERT_EQ(array->count, 3);
    EXPECT_EQ(array->items[0], objects[0]);
    EXPECT_EQ(array->items[1], objects[2]);
    EXPECT_EQ(array->items[2], objects[3]);

    // The last index with the flag clear: nothing moves, the object keeps its count.
    lark::refArrayRemoveObjectAtIndex(array, 2, false);
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(objects[3]->getReferenceCount(), 1u);
    EXPECT_FALSE(lark::refArrayContainsObject(array, objects[3]));
    EXPECT_EQ(lark::refArrayIndexOfObject(array, objects[3]), -1);

    // An index outside the array is ignored.
    lark::refArrayRemoveObjectAtIndex(array, 5, true);
    lark::refArrayRemoveObjectAtIndex(array, -1, true);
    EXPECT_EQ(array->count, 2);

    int64_t capacity = array->capacity;
    lark::refArrayRemoveAllObjects(array);
    // The two remaining objects are released from the last slot back, so 2 dies before 0, and the
    // capacity is kept.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(array->capacity, capacity);
    lark::refArrayFree(&array);
    objects[3]->release();
    lark::refArrayFree(&array); // already null: nothing
}

TEST(RefArray, AppendWithoutRoomGrowsInsteadOfOverrunning) {
    RefArray* array = lark::refArrayNew(1);
    auto* a = new Counted();
    auto* b = new Counted();
    // The plain append also grows a full array, from one slot to two, rather than failing.
    EXPECT_TRUE(lark::refArrayAppendObject(array, a));
    EXPECT_TRUE(lark::refArrayAppendObject(array, b));
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(array->capacity, 2);
    lark::refArrayFree(&array);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
    b->release();
}

} // namespace
