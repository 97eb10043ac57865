/*
 * Exercises Ref's counting and object ids together with AutoreleasePool and PoolManager: a new Ref
 * starts at count 1, retain and release move it, and the last release deletes it. The test classes
 * record their destruction, so each test can check when, and in what order, a clear, a pool's
 * deletion or PoolManager::destroyInstance releases them. The tests share the process-wide
 * PoolManager, so several clear the current pool first to start from an empty one. The makeRef
 * helpers are checked for autoreleasing an object whose init succeeds and deleting one whose init
 * fails.
 */
#include "core/Ref.h"
#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

using lark::AutoreleasePool;
using lark::PoolManager;
using lark::Ref;

// Records its destruction in a shared list.
class Tracked : public Ref {
public:
    explicit Tracked(std::vector<int>* log = nullptr, int tag = 0) : _log(log), _tag(tag) {}
    ~Tracked() override {
        if (_log) {
            _log->push_back(_tag);
        }
    }
    // makeRef calls init after construction, and a true result lets the object be autoreleased, as
    // CreationConventionAutoreleasesOrDeletes checks.
    bool init() { return true; }

private:
    std::vector<int>* _log;
    int _tag;
};

class FailingInit : public Ref {
public:
    ~FailingInit() override { ++destroyed; }
    bool init() { return false; }
    static int destroyed;
};
int FailingInit::destroyed = 0;

TEST(Ref, ObjectIdsCountUpAndAreNeverReused) {
    auto* a = new Tracked();
    auto* b = new Tracked();
    // Ids come from one counter that advances per construction, so two objects made in a row get
    // consecutive ids, and releasing them does not let a later object reuse either id.
    EXPECT_EQ(b->getObjectId(), a->getObjectId() + 1);
    uint32_t lastId = b->getObjectId();
    a->release();
    b->release();
    auto* c = new Tracked();
    EXPECT_EQ(c->getObjectId(), lastId + 1);
    EXPECT_EQ(c->getReferenceCount(), 1u);
    EXPECT_EQ(c->getScriptHandlerId(), 0);
    EXPECT_EQ(c->getScriptObject(), nullptr);
    c->release();
}

TEST(Ref, LastReleaseDestroys) {
    std::vector<int> destroyed;
    auto* object = new Tracked(&destroyed, 7);
    object->retain();
    EXPECT_EQ(object->getReferenceCount(), 2u);
    object->release();
    EXPECT_TRUE(destroyed.empty());
    object->release();
    EXPECT_EQ(destroyed, std::vector<int>{7});
}

TEST(AutoreleasePool, ClearReleasesOncePerAutoreleaseInCallOrder) {
    std::vector<int> destroyed;
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    pool->clear();

    auto* unowned = new Tracked(&destroyed, 1);
    unowned->autorelease();
    auto* kept = new Tracked(&destroyed, 2);
    kept->autorelease();
    kept->retain();
    auto* twice = new Tracked(&destroyed, 3);
    twice->retain();
    twice->autorelease();
    twice->autorelease();
    auto* second = new Tracked(&destroyed, 4);
    second->autorelease();

    // Each entry is released once, in the order it was added: 1 goes from 1 to 0, kept from 2 to
    // 1, twice from 2 to 0 through its two entries, and 4 from 1 to 0; hence the log reads 1, 3,
    // 4.
    pool->clear();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(pool->size(), 0u);
    EXPECT_GE(pool->capacity(), 150u);

    pool->clear(); // an empty pool: nothing happens
    EXPECT_EQ(destroyed.size(), 3u);
    kept->release();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 3, 4, 2}));
}

TEST(AutoreleasePool, NestedPoolBecomesCurrentUntilDestroyed) {
    std::vector<int> destroyed;
    AutoreleasePool* first = PoolManager::getInstance()->getCurrentPool();
    EXPECT_EQ(first->getName(), "lark autorelease pool");
    size_t depth = PoolManager::getInstance()->depth();
    {
        // Constructing a pool pushes it onto the PoolManager's stack and makes it current.
        // Deleting it releases its entries and pops it, so first is current again.
        auto* inner = new AutoreleasePool("inner");
        EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), inner);
        EXPECT_EQ(PoolManager::getInstance()->depth(), depth + 1);
        (new Tracked(&destroyed, 1))->autorelease();
        EXPECT_FALSE(first->contains(nullptr));
        delete inner;
    }
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), first);
}

// An object whose destructor autoreleases another: the new entry waits for
// the next clear instead of being released by the clear in progress.
class AutoreleasesOnDestruction : public Ref {
public:
    explicit AutoreleasesOnDestruction(Ref* other) : _other(other) {}
    ~AutoreleasesOnDestruction() override { _other->autorelease(); }

private:
    Ref* _other;
};

TEST(AutoreleasePool, EntriesAddedDuringClearWaitForTheNextClear) {
    std::vector<int> destroyed;
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    auto* later = new Tracked(&destroyed, 9);
    (new AutoreleasesOnDestruction(later))->autorelease();
    pool->clear();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(pool->size(), 1u);
    pool->clear();
    EXPECT_EQ(destroyed, std::vector<int>{9});
}

TEST(PoolManager, DestroyReleasesEverythingAndNextAutoreleaseGetsAFreshPool) {
    std::vector<int> destroyed;
    (new Tracked(&destroyed, 1))->autorelease();
    new AutoreleasePool("stacked");
    (new Tracked(&destroyed, 2))->autorelease();
    // The stacked pool is emptied before the default one, hence 2 then 1. The next autorelease
    // then lands in a fresh default pool at depth 1.
    PoolManager::destroyInstance();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));

    (new Tracked(&destroyed, 3))->autorelease();
    AutoreleasePool* fresh = PoolManager::getInstance()->getCurrentPool();
    EXPECT_EQ(fresh->getName(), "lark autorelease pool");
    EXPECT_EQ(PoolManager::getInstance()->depth(), 1u);
    EXPECT_EQ(fresh->size(), 1u);
    fresh->clear();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 3}));
}

TEST(Ref, CreationConventionAutoreleasesOrDeletes) {
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    pool->clear();
    std::vector<int> destroyed;
    // Default-constructs the object, calls init and on success autoreleases it, so the caller gets
    // it at count 1 with the pool's entry as its only owner.
    Tracked* made = lark::makeRef<Tracked>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getReferenceCount(), 1u);
    EXPECT_TRUE(pool->contains(made));

    int before = FailingInit::destroyed;
    EXPECT_EQ(lark::makeRef<FailingInit>(), nullptr);
    EXPECT_EQ(FailingInit::destroyed, before + 1);
    pool->clear();
}

// Made with arguments by a constructor that only the class may call, the way
// fonts are: the create function hands the new object to makeRef.
class Argued : public Tracked {
public:
    static Argued* create(std::vector<int>* log, int tag, bool accept) {
        // This overload takes an already allocated object plus an init callable. A false result
        // deletes the object, so tag 1 is logged at once, and returns nullptr; a true result
        // autoreleases it.
        return lark::makeRef(new (std::nothrow) Argued(log, tag), [accept](Argued*) { return accept; });
    }

protected:
    Argued(std::vector<int>* log, int tag) : Tracked(log, tag) {}
};

TEST(Ref, CreationOfAnAllocatedObjectAutoreleasesOrDeletes) {
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    pool->clear();
    std::vector<int> destroyed;

    EXPECT_EQ(Argued::create(&destroyed, 1, false), nullptr);
    EXPECT_EQ(destroyed, std::vector<int>{1});

    Argued* made = Argued::create(&destroyed, 2, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getReferenceCount(), 1u);
    EXPECT_TRUE(pool->contains(made));
    EXPECT_EQ(destroyed, std::vector<int>{1});
    pool->clear();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));

    bool called = false;
    // A null allocation, as new (std::nothrow) may give, returns nullptr without calling the init
    // callable.
    EXPECT_EQ(lark::makeRef(static_cast<Tracked*>(nullptr), [&](Tracked*) { return called = true; }),
              nullptr);
    EXPECT_FALSE(called);
}

} // namespace

namespace {

// Object ids come from one process-wide counter that starts at 0: the first
// object of a process gets 1. The check runs in a fresh process.
TEST(RefDeathTest, FirstObjectOfAProcessHasIdOne) {
    // The threadsafe style re-executes the test binary for the child, so objects made by earlier
    // tests have not advanced its id counter. _Exit reports through the exit code alone, without
    // running destructors.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* first = new Tracked();
            auto* second = new Tracked();
            bool ok = first->getObjectId() == 1 && second->getObjectId() == 2;
            first->release();
            second->release();
            auto* third = new Tracked();
            ok = ok && third->getObjectId() == 3;
            third->release();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

TEST(AutoreleasePool, ADestroyedPoolAlsoReleasesWhatItsClearAutoreleased) {
    std::vector<int> destroyed;
    auto* pool = new AutoreleasePool("short-lived");
    auto* later = new Tracked(&destroyed, 5);
    (new AutoreleasesOnDestruction(later))->autorelease();
    // Deleting the pool releases AutoreleasesOnDestruction, and the entry its destructor adds to
    // this still-current pool is released too before the pool goes, so tag 5 is logged.
    delete pool;
    EXPECT_EQ(destroyed, std::vector<int>{5});
}

} // namespace
