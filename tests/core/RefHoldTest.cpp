/*
 * Checks that RefHold retains the object it is given and releases it when the hold is destroyed,
 * emptied or reassigned, and that a move passes the reference on without changing the count.
 * Counted bumps a caller's counter in its destructor, so each test sees the exact moment the last
 * reference goes.
 */
#include "core/RefHold.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>

namespace {

using lark::RefHold;

class Counted : public lark::Ref {
public:
    explicit Counted(int& destroyed) : _destroyed(destroyed) {}
    ~Counted() override { ++_destroyed; }

private:
    int& _destroyed;
};

// Closures that carry a hold keep the object until the last copy goes,
// whoever else lets go of it meanwhile; a hold moved on is empty.
TEST(RefHold, TheObjectLivesUntilTheLastCopyOfTheClosureGoes) {
    int destroyed = 0;
    auto* object = new (std::nothrow) Counted(destroyed);
    // Wrapping the raw pointer retains it, taking the count from 1 to 2; copying the std::function
    // copies the capture and adds one more.
    std::function<int()> first = [held = RefHold<Counted>(object)] { return int(held->getReferenceCount()); };
    EXPECT_EQ(object->getReferenceCount(), 2u);
    std::function<int()> second = first;
    EXPECT_EQ(object->getReferenceCount(), 3u) << "each copy holds";
    object->release(); // its maker lets go
    EXPECT_EQ(first(), 2);
    first = nullptr;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second(), 1);
    second = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(RefHold, AMovedOrReassignedHoldLetsGoOfWhatItHeld) {
    int destroyed = 0;
    auto* a = new (std::nothrow) Counted(destroyed);
    auto* b = new (std::nothrow) Counted(destroyed);
    RefHold<Counted> hold(a);
    a->release();
    RefHold<Counted> moved(std::move(hold));
    EXPECT_FALSE(hold);
    EXPECT_EQ(hold.get(), nullptr);
    EXPECT_EQ(moved.get(), a);
    EXPECT_EQ(a->getReferenceCount(), 1u) << "a move takes the hold over";

    // The temporary retains b, then move-assignment releases a, whose count drops from 1 to 0.
    moved = RefHold<Counted>(b);
    EXPECT_EQ(destroyed, 1) << "reassigned, it lets go of the old object";
    b->release();
    EXPECT_EQ(b->getReferenceCount(), 1u);
    moved = RefHold<Counted>();
    EXPECT_EQ(destroyed, 2);
    const RefHold<Counted> none(nullptr);
    EXPECT_FALSE(none);
}

} // namespace
