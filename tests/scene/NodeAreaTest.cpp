#include "scene/NodeArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using lark::NodeArea;

constexpr std::size_t kSlab = NodeArea::kSlabBytes;

// Allocates slots of `size` until the area refuses one.
std::vector<void*> fill(NodeArea& area, std::size_t size) {
    std::vector<void*> slots;
    while (void* slot = area.allocate(size)) {
        slots.push_back(slot);
    }
    return slots;
}

// The process's resident memory in bytes, from /proc/self/statm.
std::size_t residentBytes() {
    std::size_t pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%zu %zu", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(file);
    }
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process's address space in bytes, from /proc/self/statm.
std::size_t addressSpaceBytes() {
    std::size_t pages = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%zu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(file);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process's address space limited, for the object's life, to `room`
// bytes more than it uses now.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t room) {
        if (getrlimit(RLIMIT_AS, &_before) != 0) {
            return;
        }
        rlimit limit = _before;
        limit.rlim_cur = std::min<rlim_t>(addressSpaceBytes() + room, _before.rlim_max);
        _set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() {
        if (_set) {
            setrlimit(RLIMIT_AS, &_before);
        }
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool set() const { return _set; }

private:
    rlimit _before{};
    bool _set = false;
};

char* slabOf(void* slot) {
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t(kSlab - 1));
}

// Page faults taken by this thread so far: a page brought in counts one.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Takes `count` slots of `size` and writes their first bytes, as a node's
// constructor does; answers the page faults that took.
long takeAndWrite(NodeArea& area, std::size_t size, std::size_t count, std::vector<void*>& slots) {
    const long before = pageFaults();
    for (std::size_t i = 0; i < count; ++i) {
        void* slot = area.allocate(size);
        if (!slot) {
            break;
        }
        std::memset(slot, 1, 64);
        slots.push_back(slot);
    }
    return pageFaults() - before;
}

TEST(NodeAreaTest, SlotsOfEverySizeAreLinesOfTheirOwnThatKeepTheirBytes) {
    NodeArea area(4 * kSlab);
    struct Made {
        unsigned char* slot;
        std::size_t size;
        unsigned char mark;
    };
    std::vector<Made> made;
    unsigned char mark = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size :
             {std::size_t(1), std::size_t(64), std::size_t(65), std::size_t(200), NodeArea::kSlotLimit}) {
            for (int i = 0; i < 20; ++i) {
                auto* slot = static_cast<unsigned char*>(area.allocate(size));
                ASSERT_NE(slot, nullptr) << size;
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 64, 0u) << size;
                EXPECT_TRUE(area.contains(slot));
                EXPECT_TRUE(area.contains(slot + size - 1));
                std::memset(slot, ++mark, size);
                made.push_back({slot, size, mark});
            }
        }
        // Every other slot goes; the next round's take their places.
        std::vector<Made> kept;
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i % 2 == 1) {
                area.release(made[i].slot);
            } else {
                kept.push_back(made[i]);
            }
        }
        made.swap(kept);
    }
    for (const Made& m : made) {
        for (std::size_t i = 0; i < m.size; ++i) {
            ASSERT_EQ(m.slot[i], m.mark) << "a slot of " << m.size << " bytes was written by another";
        }
    }
    EXPECT_EQ(area.allocate(NodeArea::kSlotLimit + 1), nullptr);
    int outside = 0;
    EXPECT_FALSE(area.contains(&outside));
}

TEST(NodeAreaTest, ASlabWhoseSlotsAreAllFreedServesAnotherSize) {
    // One slab: once full of one size it serves no other until all of its
    // slots are back.
    NodeArea area(kSlab);
    std::vector<void*> small = fill(area, 128);
    ASSERT_GT(small.size(), kSlab / 128 - 2);
    EXPECT_EQ(area.allocate(256), nullptr);
    // A freed slot serves its own size again.
    area.release(small.back());
    small.back() = area.allocate(128);
    EXPECT_NE(small.back(), nullptr);
    for (void* slot : small) {
        area.release(slot);
    }
    const std::vector<void*> large = fill(area, 256);
    EXPECT_GT(large.size(), kSlab / 256 - 2) << "the emptied slab did not serve another size";
    for (void* slot : large) {
        area.release(slot);
    }
}

TEST(NodeAreaTest, TheFirstSlabsEmptiedKeepTheirMemoryAndTheNextGiveItBack) {
    // A screen left and made again frees and takes the same nodes: the
    // slabs it emptied serve them without bringing in their pages again.
    // Past the few kept, an emptied slab's memory goes back to the system.
    constexpr int32_t kSlabs = NodeArea::kResidentEmptySlabs + 1;
    constexpr std::size_t kSize = 128;
    NodeArea area(std::size_t(kSlabs) * kSlab);
    std::vector<void*> slots;
    slots.reserve(std::size_t(kSlabs) * (kSlab / kSize));
    takeAndWrite(area, kSize, slots.capacity(), slots);
    ASSERT_GT(slots.size(), (kSlabs - 1) * (kSlab / kSize));
    const std::size_t total = slots.size();
    for (void* slot : slots) {
        area.release(slot);
    }
    slots.clear();

    // The kept slabs serve first.
    EXPECT_EQ(takeAndWrite(area, kSize, total - kSlab / kSize, slots), 0)
        << "a kept slab's memory was brought in again";
    EXPECT_GT(takeAndWrite(area, kSize, kSlab / kSize, slots), 0) << "the last slab emptied kept its memory";
    EXPECT_EQ(slots.size(), total);
    for (void* slot : slots) {
        area.release(slot);
    }
}

TEST(NodeAreaTest, NodesOfSevenSizesMadeAndDestroyedInTurnLeaveNoMoreResidentThanTwiceTheHeap) {
    // 100,000 slots of each size, all freed before the next size: what the
    // area keeps resident afterwards stays near what the heap keeps.
    constexpr std::size_t kCount = 100000;
    const std::size_t sizes[] = {128, 256, 384, 640, 1024, 1536, 2048};
    std::vector<void*> slots(kCount);
    for (std::size_t size : sizes) {
        for (void*& slot : slots) {
            slot = std::malloc(size);
            ASSERT_NE(slot, nullptr);
            // Made as a node is: its first bytes written at least.
            std::memset(slot, 1, 64);
        }
        for (void* slot : slots) {
            std::free(slot);
        }
    }
    const std::size_t heapResident = residentBytes();
    NodeArea area(std::size_t(1) << 30);
    for (std::size_t size : sizes) {
        for (void*& slot : slots) {
            slot = area.allocate(size);
            ASSERT_NE(slot, nullptr);
            std::memset(slot, 1, 64);
        }
        for (void* slot : slots) {
            area.release(slot);
        }
    }
    const std::size_t areaResident = residentBytes();
    ASSERT_GT(heapResident, 0u);
    EXPECT_LE(areaResident, 2 * heapResident) << "resident after the heap's churn " << heapResident / 1024
                                              << " KiB, after the area's " << areaResident / 1024 << " KiB";
}

TEST(NodeAreaTest, AFreshAreaServesTheFirstSlotsOfEverySizeFromOneSlabAndAFullSizeFromSlabsOfItsOwn) {
    // A fresh scene's few nodes of many sizes share one huge page; a size
    // whose nodes fill it goes on in slabs of its own.
    NodeArea area(8 * kSlab);
    const std::size_t sizes[] = {40,  64,   100,  200,  320,  512,
                                 700, 1000, 1400, 2100, 3000, NodeArea::kSlotLimit};
    std::vector<std::vector<void*>> bySize;
    std::set<char*> slabs;
    for (std::size_t size : sizes) {
        bySize.emplace_back();
        for (int i = 0; i < 5; ++i) {
            void* slot = area.allocate(size);
            ASSERT_NE(slot, nullptr) << size;
            slabs.insert(slabOf(slot));
            bySize.back().push_back(slot);
        }
    }
    EXPECT_EQ(slabs.size(), 1u) << "the first slots of " << std::size(sizes) << " sizes took " << slabs.size()
                                << " slabs";
    char* shared = *slabs.begin();

    // One size fills the shared slab, then takes one of its own, in lines.
    constexpr std::size_t kSize = 256;
    std::vector<void*> many;
    void* slot = nullptr;
    while ((slot = area.allocate(kSize)) != nullptr && slabOf(slot) == shared) {
        many.push_back(slot);
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_GT(many.size(), kSlab / kSize / 2);
    many.push_back(slot);
    char* own = slabOf(slot);
    for (int i = 0; i < 100; ++i) {
        void* next = area.allocate(kSize);
        ASSERT_EQ(next, static_cast<char*>(many.back()) + kSize) << "slot " << i << " of the size's own slab";
        many.push_back(next);
    }
    // A slot freed in the shared slab serves its own size again; the
    // other sizes, with no slab of their own, are still served.
    void* freed = bySize[6][2];
    area.release(freed);
    EXPECT_EQ(area.allocate(sizes[6]), freed);
    void* other = area.allocate(sizes[4]);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(slabOf(other), own);

    for (void* s : many) {
        area.release(s);
    }
    area.release(other);
    for (const std::vector<void*>& slots : bySize) {
        for (void* s : slots) {
            area.release(s);
        }
    }
    // Both slabs are empty again: each serves any size.
    const std::vector<void*> large = fill(area, 2048);
    EXPECT_GE(large.size(), 8 * (kSlab / 2048) - 1);
    for (void* s : large) {
        area.release(s);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS()                                                                              \
    GTEST_SKIP()                                                                                             \
        << "the sanitizers reserve terabytes of address space: no address-space limit is set under them"
#else
#define SKIP_UNDER_SANITIZERS()
#endif

TEST(NodeAreaTest, UnderAnAddressSpaceLimitTheAreaTakesItsAddressSpaceASlabAtATime) {
    // What the area has not used yet is left to the rest of the process.
    SKIP_UNDER_SANITIZERS();
    const AddressSpaceLimit limit(std::size_t(4) << 30);
    ASSERT_TRUE(limit.set());
    NodeArea area(NodeArea::kNodeAreaBytes);
    const std::size_t before = addressSpaceBytes();
    std::vector<void*> slots;
    slots.push_back(area.allocate(100));
    ASSERT_NE(slots.back(), nullptr);
    // The slab and the area's own records of its slabs.
    EXPECT_LT(addressSpaceBytes() - before, 4 * kSlab);

    constexpr std::size_t kSize = 1024;
    constexpr std::size_t kSlabs = 10;
    for (std::size_t i = 0; i < kSlabs * (kSlab / kSize); ++i) {
        slots.push_back(area.allocate(kSize));
        ASSERT_NE(slots.back(), nullptr);
    }
    EXPECT_LT(addressSpaceBytes() - before, (kSlabs + 4) * kSlab);
    EXPECT_GE(addressSpaceBytes() - before, kSlabs * kSlab);
    for (void* slot : slots) {
        EXPECT_TRUE(area.contains(slot));
        area.release(slot);
    }
}

TEST(NodeAreaTest, UnderAnAddressSpaceLimitTheAreaGrowsPastMappingsMadeAfterItAndStopsAtANeighbour) {
    SKIP_UNDER_SANITIZERS();
    const AddressSpaceLimit limit(std::size_t(4) << 30);
    ASSERT_TRUE(limit.set());
    constexpr std::size_t kSlabs = 24;
    constexpr std::size_t kSize = 2048;
    NodeArea area(kSlabs * kSlab);
    void* first = area.allocate(kSize);
    ASSERT_NE(first, nullptr);
    // What the process maps after the area's first slab, as the GL driver
    // does after the first node, leaves the area its room.
    std::vector<std::pair<void*, std::size_t>> others;
    for (std::size_t bytes : {kSlab, 3 * kSlab, std::size_t(64) << 20, std::size_t(64) << 20}) {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        others.emplace_back(mapped, bytes);
    }
    std::vector<void*> slots = fill(area, kSize);
    slots.push_back(first);
    EXPECT_GE(slots.size(), kSlabs * (kSlab / kSize) - 1)
        << "the area stopped at " << slots.size() << " slots";
    for (void* slot : slots) {
        area.release(slot);
    }
    for (const auto& [mapped, bytes] : others) {
        munmap(mapped, bytes);
    }

    // A mapping right past the area's last slab: the area serves what it
    // has and refuses the rest, which the heap then serves.
    NodeArea blocked(kSlabs * kSlab);
    void* slot = blocked.allocate(kSize);
    ASSERT_NE(slot, nullptr);
    char* end = slabOf(slot) + kSlab;
    void* neighbour = mmap(end, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(neighbour, end);
    std::vector<void*> served = fill(blocked, kSize);
    served.push_back(slot);
    EXPECT_EQ(served.size(), kSlab / kSize - 1);
    EXPECT_FALSE(blocked.contains(end));
    for (void* s : served) {
        blocked.release(s);
    }
    munmap(neighbour, 4096);
}

#if defined(NDEBUG)
TEST(NodeAreaDeathTest, ASlotGivenBackThatIsNotOneOrTwiceEndsTheProcess) {
    GTEST_SKIP() << "the checks of a slot given back are built only without NDEBUG";
}
#else
TEST(NodeAreaDeathTest, ASlotGivenBackThatIsNotOneOrTwiceEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int outside = 0;
    struct Case {
        const char* what;
        bool ownSlab; // the slot from a slab of its size's own, else from the shared one
        bool outsideArea;
        long offset; // else what is given back: the slot moved by this many bytes
        bool twice;  // given back, then given back again
        const char* message;
    };
    const Case cases[] = {
        {"a pointer outside the area", false, true, 0, false, "not a slot of the area"},
        {"the middle of a slot", false, false, 64, false, "not handed out"},
        {"past the slots handed out", false, false, 4096, false, "not handed out"},
        {"a slot of the shared slab, twice", false, false, 0, true, "given back twice"},
        {"a slot of a size's own slab, twice", true, false, 0, true, "given back twice"},
        {"the middle of a slot of a size's own slab", true, false, 2048, false, "not handed out"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                // The engine logs to standard output; a death test reads standard error.
                dup2(STDERR_FILENO, STDOUT_FILENO);
                NodeArea area(4 * kSlab);
                char* slot = static_cast<char*>(area.allocate(4096));
                if (c.ownSlab) {
                    // The shared slab fills up first.
                    char* shared = slabOf(slot);
                    while (slot && slabOf(slot) == shared) {
                        slot = static_cast<char*>(area.allocate(4096));
                    }
                }
                if (!slot) {
                    std::abort();
                }
                if (c.twice) {
                    area.release(slot);
                }
                area.release(c.outsideArea ? static_cast<void*>(&outside) : slot + c.offset);
            },
            c.message)
            << c.what;
    }
}
#endif

} // namespace
