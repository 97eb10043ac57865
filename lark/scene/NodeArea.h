#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace lark {

/// A stretch of address space that the kernel is asked to back with huge
/// pages, from which nodes up to kSlotLimit bytes are served: a scene of
/// thousands of nodes then misses the address translation cache far less
/// than with the heap's small pages. The stretch is cut into slabs of one
/// huge page. Where the process's address space is not limited it is taken
/// whole on first use, which costs nothing. Under a limit (ulimit -v) every
/// byte of it would count, and the GL driver, the C library's arenas and the
/// textures would have that much less than with the nodes on the heap; so it
/// is taken a slab at a time, as slabs are needed, starting far below the
/// process's other mappings and growing upwards into the room left there.
/// Where it cannot grow (a neighbour, or the limit), nodes past it come from
/// the heap.
///
/// The first slab taken is shared: it serves slots of every size, one after
/// the other, and a slot freed there serves its own size again. The few
/// nodes of a fresh scene, of several sizes, then lie on one huge page: with
/// a slab per size from the first node, the application held 106 MB after
/// its first frame, 12 MB of it in huge pages, against 96 MB and 2 MB now
/// (as with the area before its slabs; 94 MB with the nodes on the heap). A
/// size takes slabs of its own once the shared one is full: such a slab
/// serves slots of one size in lines. A slab whose last slot is freed, the
/// shared one too, serves any size next. A few emptied slabs keep their
/// memory, since a screen that is left and made again frees and takes the
/// same nodes; the memory of any slab emptied beyond those goes back to the
/// system. Thread-safe.
///
/// Without NDEBUG, a slot given back is checked: one that is not a slot of
/// the area, or is given back twice, is logged and ends the process.
///
/// Figures: bench/RESULTS.md, "The node area".
class NodeArea {
public:
    static constexpr std::size_t kSlotLimit = 4096;
    static constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
    /// Every slot starts on a line of this many bytes.
    static constexpr std::size_t kSlotAlignment = 64;
    /// The nodes' area: at most this much address space.
    static constexpr std::size_t kNodeAreaBytes = std::size_t(1) << 30;

    /// How many emptied slabs keep their memory. Giving a slab's memory
    /// back when its last node went and bringing it in again for the next
    /// node cost 0.3-0.6 ms each time, more on a loaded machine (figures:
    /// bench/RESULTS.md, "The node area").
    static constexpr int32_t kResidentEmptySlabs = 2;

    /// An area of at most `bytes` of address space (whole slabs), reserved on
    /// first use.
    explicit NodeArea(std::size_t bytes);
    ~NodeArea();
    NodeArea(const NodeArea&) = delete;
    NodeArea& operator=(const NodeArea&) = delete;

    /// A slot of `size` bytes on a line of its own, or null when the area
    /// cannot serve it (larger than kSlotLimit, full, or no address space).
    void* allocate(std::size_t size) noexcept;
    /// Gives back a slot of this area.
    void release(void* slot) noexcept;
    bool contains(const void* pointer) const noexcept;
    /// Reserves the area, if it is not yet, and has a helper thread bring in
    /// its first huge page: the kernel clears 2 MB for it, and may first
    /// have to gather them, which took from a few tenths of a millisecond to
    /// several milliseconds of the first node's constructor.
    void prepare();

    /// Memory for a node of `size` bytes, on a line of its own: from the
    /// nodes' area where the build has it and the area can serve, else from
    /// the heap. Null when neither can.
    static void* allocateNode(std::size_t size) noexcept;
    /// Gives back memory from allocateNode; null is ignored.
    static void freeNode(void* pointer) noexcept;
    /// prepare() on the nodes' area, where the build has it.
    static void prepareNodes();

    /// The nodes' area (kNodeAreaBytes), never destroyed: nodes may be freed
    /// at any point of the process's exit.
    static NodeArea& forNodes();

private:
    struct Slab {
        // The size of its slots in lines; 0 while it is the shared slab.
        uint32_t lines = 0;
        uint32_t live = 0;
        char* next = nullptr;
        void* freeSlots = nullptr;
        // The partial slabs of one size, and each list of empty ones, are
        // linked through these (-1: none).
        int32_t previous = -1;
        int32_t following = -1;
        bool partial = false;
    };
    static constexpr std::size_t kLine = kSlotAlignment;
    static constexpr std::size_t kLinesPerSlab = kSlabBytes / kLine;

    void reserve();
    bool grow();
    char* slabStart(int32_t index) const { return _start + std::size_t(index) * kSlabBytes; }
    int32_t slabOf(const void* slot) const {
        return static_cast<int32_t>((static_cast<const char*>(slot) - _start) / kSlabBytes);
    }
    void* allocateShared(uint32_t lines);
    void* allocateOwn(uint32_t lines);
    void releaseShared(void* slot);
    void linkPartial(int32_t index);
    void unlinkPartial(int32_t index);
    int32_t takeEmpty();
    void keepEmpty(int32_t index);
#if !defined(NDEBUG)
    void markTaken(const void* slot);
    void checkAndClearTaken(const void* slot);
#endif

    std::mutex _mutex;
    const std::size_t _bytes;
    bool _reserved = false;
    // No more address space is to be had next to the area.
    bool _growthStopped = false;
    Slab* _slabs = nullptr;
    int32_t _slabCount = 0;
    // The area's slabs so far, from _start to _end; each is used or empty.
    // contains() reads the bounds without the lock: a slot's slab was taken
    // before the slot was handed out.
    char* _start = nullptr;
    std::atomic<char*> _end{nullptr};
    int32_t _unused = 0;
    // Emptied slabs that kept their memory, and those that gave it back.
    int32_t _residentEmpty = -1;
    int32_t _residentEmptyCount = 0;
    int32_t _returnedEmpty = -1;
    // The slabs of each size in lines with a free slot.
    int32_t _partial[kSlotLimit / kLine + 1];
    // The shared slab (-1: none now), the size in lines of the slot starting
    // at each of its lines, and its free slots of each size.
    int32_t _shared = -1;
    uint8_t* _sharedLines = nullptr;
    void* _sharedFree[kSlotLimit / kLine + 1];
#if !defined(NDEBUG)
    // A bit per line of the area: a slot starting there is handed out.
    uint64_t* _taken = nullptr;
#endif
};

} // namespace lark
