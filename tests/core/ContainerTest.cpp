/*
 * Checks that lark::Vector and lark::Map retain what they hold and release it when it is removed,
 * replaced, copied or destroyed. Item appends its tag to a shared vector when it is destroyed, so
 * each test sees exactly which objects died and in what order. Each test makes Items, hands them
 * to a container, then releases its own reference so the container is the only owner and a removal
 * shows up as a destruction.
 */
#include "core/Map.h"
#include "core/Ref.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lark::Ref;

class Item : public Ref {
public:
    Item(std::vector<int>* destroyed, int tag) : _destroyed(destroyed), _tag(tag) {}
    // Appending on destruction records the order in which objects die.
    ~Item() override { _destroyed->push_back(_tag); }
    int tag() const { return _tag; }

private:
    // Not owned; the vector must outlive every Item that points to it.
    std::vector<int>* _destroyed;
    int _tag;
};

// Objects whose only owner is the container die when the container lets go.
TEST(Vector, RemovingTheOnlyReferenceDestroysTheObject) {
    enum class Removal { Erase, PopBack, Clear, EraseObject };
    for (Removal removal : {Removal::Erase, Removal::PopBack, Removal::Clear, Removal::EraseObject}) {
        std::vector<int> destroyed;
        lark::Vector<Item*> items;
        for (int tag : {1, 2, 3}) {
            auto* item = new Item(&destroyed, tag);
            items.pushBack(item);
            // Count 2: one reference from creation and one taken by the container.
            EXPECT_EQ(item->getReferenceCount(), 2u);
            item->release();
        }
        switch (removal) {
        case Removal::Erase:
            // Erasing index 1 destroys tag 2 and moves tag 3 down to index 1.
            items.erase(1);
            EXPECT_EQ(destroyed, std::vector<int>{2});
            EXPECT_EQ(items.at(1)->tag(), 3);
            break;
        case Removal::PopBack:
            items.popBack();
            EXPECT_EQ(destroyed, std::vector<int>{3});
            break;
        case Removal::Clear: {
            size_t capacity = items.capacity();
            items.clear();
            EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3})); // first to last
            // clear releases the objects but keeps the storage.
            EXPECT_EQ(items.capacity(), capacity);
            break;
        }
        case Removal::EraseObject:
            items.eraseObject(items.at(0));
            EXPECT_EQ(destroyed, std::vector<int>{1});
            break;
        }
    }
}

TEST(Vector, CopiesShareObjectsAndKeepThemAlive) {
    std::vector<int> destroyed;
    auto* first = new lark::Vector<Item*>();
    for (int tag : {1, 2}) {
        auto* item = new Item(&destroyed, tag);
        first->pushBack(item);
        item->release();
    }
    lark::Vector<Item*> copy(*first);
    // The copy retains each object, so two containers give a count of 2.
    EXPECT_EQ(copy.at(0)->getReferenceCount(), 2u);
    delete first;
    EXPECT_TRUE(destroyed.empty());
    // Deleting the first container released its references; the copy keeps both objects alive with
    // a count of 1.
    EXPECT_EQ(copy.at(0)->getReferenceCount(), 1u);

    lark::Vector<Item*> assigned;
    assigned = copy;
    assigned = assigned; // self-assignment changes nothing
    // copy and assigned each hold one reference.
    EXPECT_EQ(assigned.at(1)->getReferenceCount(), 2u);

    // Sorting through the iterators only permutes the pointers.
    std::sort(copy.begin(), copy.end(), [](Item* a, Item* b) { return a->tag() > b->tag(); });
    EXPECT_EQ(copy.at(0)->tag(), 2);
    copy.clear();
    assigned.clear();
    // After the sort copy holds [2, 1], but assigned still holds both, so clearing copy destroys
    // nothing; clearing assigned then destroys 1 and 2 in its own order.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

TEST(Map, InsertReplacesAndReleasesThePreviousObjectOnce) {
    std::vector<int> destroyed;
    {
        lark::Map<std::string, Item*> map;
        auto* a = new Item(&destroyed, 1);
        auto* b = new Item(&destroyed, 2);
        map.insert("k", a);
        a->release();
        EXPECT_EQ(a->getReferenceCount(), 1u);

        // Replacing an object with itself under the same key must not drop its last reference.
        map.insert("k", a); // the same object under its own key survives
        EXPECT_TRUE(destroyed.empty());
        EXPECT_EQ(a->getReferenceCount(), 1u);

        map.insert("k", b);
        EXPECT_EQ(destroyed, std::vector<int>{1});
        // Count 2: the test's reference and the map's.
        EXPECT_EQ(b->getReferenceCount(), 2u);
        EXPECT_EQ(map.at("k"), b);
        EXPECT_EQ(map.size(), 1u);
        b->release();

        EXPECT_EQ(map.erase("absent"), 0u);
        EXPECT_EQ(map.size(), 1u);
        // at on a missing key returns nullptr.
        EXPECT_EQ(map.at("absent"), nullptr);

        auto* c = new Item(&destroyed, 3);
        map.insert("c", c);
        c->release();
        EXPECT_EQ(map.erase("k"), 1u);
        // Erasing "k" destroys tag 2, while "c" is still held by the map.
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
    }
    // Destroying the map releases what is left.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}

} // namespace
