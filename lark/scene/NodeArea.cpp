#include "scene/NodeArea.h"

#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace lark {

namespace {

// The helper of prepare: one write to the area's first line, which no slot
// takes, makes the kernel bring in (clear, and find if need be) the area's
// first huge page.
void* touchArea(void* first) {
    *static_cast<volatile char*>(first) = 0;
    return nullptr;
}

// The area is address space until its slots are used: MAP_NORESERVE keeps
// the kernel from charging the whole stretch to memory up front. Measured
// alone it takes 1,024 MB off the memory the process commits, and changes
// neither its time nor its resident memory; a kernel that guesses refuses
// a charged stretch larger than memory and swap together (bench/RESULTS.md,
// "The node area").
constexpr int kMapFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// How far below the process's mappings an area that grows starts. The
// kernel places a new mapping below the lowest one or in a hole between them
// (in the old layout, above them: away from the area), so the area's room to
// grow is taken only once the process has mapped this much more.
constexpr std::uintptr_t kRoomBelowMappings = std::uintptr_t(64) << 30;

// `bytes` (whole slabs) of address space on a slab boundary: at `hint` if
// that is free, anywhere else if not; null when there is no address space.
char* mapAligned(std::uintptr_t hint, std::size_t bytes) {
    constexpr std::size_t slab = NodeArea::kSlabBytes;
    void* mapped = mmap(reinterpret_cast<void*>(hint), bytes, PROT_READ | PROT_WRITE, kMapFlags, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(mapped) % slab == 0) {
        return static_cast<char*>(mapped);
    }
    munmap(mapped, bytes);
    // A slab more holds them on a boundary; the rest goes back.
    mapped = mmap(nullptr, bytes + slab, PROT_READ | PROT_WRITE, kMapFlags, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    char* start = static_cast<char*>(mapped);
    char* aligned =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + slab - 1) & ~(slab - 1));
    if (aligned > start) {
        munmap(start, std::size_t(aligned - start));
    }
    munmap(aligned + bytes, std::size_t(start + slab - aligned));
    return aligned;
}

// Whether the process's address space is limited (ulimit -v).
bool addressSpaceLimited() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Without the area (left out of the build, or under the sanitizers, which
// watch each node as a block of its own) the heap serves every node. GCC
// names its sanitizers in macros; clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LARK_NODES_ON_THE_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LARK_NODES_ON_THE_HEAP
#endif
#endif
#if defined(LARK_NODE_AREA) && !defined(LARK_NODES_ON_THE_HEAP)
NodeArea* nodeArea() {
    return &NodeArea::forNodes();
}
#else
NodeArea* nodeArea() {
    return nullptr;
}
#endif

// One malloc block holds a node on a line of its own, with the block's own
// address in the word before the node.
constexpr std::size_t kHeapAlignment = NodeArea::kSlotAlignment;

void* allocateHeapBlock(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeapAlignment - sizeof(void*)) {
        return nullptr;
    }
    void* block = std::malloc(size + kHeapAlignment + sizeof(void*));
    if (!block) {
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    const std::uintptr_t aligned = (start + kHeapAlignment - 1) & ~std::uintptr_t(kHeapAlignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = block;
    return reinterpret_cast<void*>(aligned);
}

void freeHeapBlock(void* pointer) noexcept {
    std::free(static_cast<void**>(pointer)[-1]);
}

} // namespace

NodeArea::NodeArea(std::size_t bytes) : _bytes(bytes / kSlabBytes * kSlabBytes) {
    for (int32_t& head : _partial) {
        head = -1;
    }
    for (void*& head : _sharedFree) {
        head = nullptr;
    }
}

NodeArea::~NodeArea() {
    if (char* end = _end.load(std::memory_order_relaxed)) {
        munmap(_start, std::size_t(end - _start));
    }
    delete[] _slabs;
    delete[] _sharedLines;
#if !defined(NDEBUG)
    std::free(_taken);
#endif
}

NodeArea& NodeArea::forNodes() {
    static NodeArea* area = new NodeArea(kNodeAreaBytes);
    return *area;
}

void* NodeArea::allocateNode(std::size_t size) noexcept {
    NodeArea* area = nodeArea();
    if (void* slot = area ? area->allocate(size) : nullptr) {
        return slot;
    }
    return allocateHeapBlock(size);
}

void NodeArea::freeNode(void* pointer) noexcept {
    if (!pointer) {
        return;
    }
    NodeArea* area = nodeArea();
    if (area && area->contains(pointer)) {
        area->release(pointer);
    } else {
        freeHeapBlock(pointer);
    }
}

void NodeArea::prepareNodes() {
    if (NodeArea* area = nodeArea()) {
        area->prepare();
    }
}

void NodeArea::reserve() {
    _reserved = true;
    const std::size_t count = _bytes / kSlabBytes;
    if (count == 0) {
        return;
    }
    _slabs = new (std::nothrow) Slab[count];
    _sharedLines = new (std::nothrow) uint8_t[kLinesPerSlab];
#if !defined(NDEBUG)
    _taken = static_cast<uint64_t*>(std::calloc(count * kLinesPerSlab / 64, sizeof(uint64_t)));
    if (!_taken) {
        delete[] _slabs;
        _slabs = nullptr;
    }
#endif
    if (!_slabs || !_sharedLines) {
        log("NodeArea: no memory for the area's slabs; nodes come from the heap");
        delete[] _slabs;
        _slabs = nullptr;
        return;
    }
    std::size_t mapped = _bytes;
    if (!addressSpaceLimited()) {
        // Unlimited, address space costs nothing: the whole area at once.
        _start = mapAligned(0, _bytes);
    } else {
        // Limited, what the area does not use is left to the rest of the
        // process: a slab now, the next when it is needed. Where the kernel
        // would place a mapping now shows where the process's mappings are;
        // the area starts far below them, and below any other area.
        static std::atomic<std::uintptr_t> lowestArea{UINTPTR_MAX};
        std::uintptr_t hint = 0;
        void* probe = mmap(nullptr, kSlabBytes, PROT_NONE, kMapFlags, -1, 0);
        if (probe != MAP_FAILED) {
            munmap(probe, kSlabBytes);
            const std::uintptr_t above = std::min(reinterpret_cast<std::uintptr_t>(probe), lowestArea.load());
            if (above > kRoomBelowMappings + kSlabBytes) {
                hint = (above - kRoomBelowMappings) & ~std::uintptr_t(kSlabBytes - 1);
            }
        }
        mapped = kSlabBytes;
        _start = mapAligned(hint, mapped);
        if (_start) {
            const auto start = reinterpret_cast<std::uintptr_t>(_start);
            std::uintptr_t lowest = lowestArea.load();
            while (start < lowest && !lowestArea.compare_exchange_weak(lowest, start)) {
            }
        }
    }
    if (!_start) {
        log("NodeArea: no address space for the area; nodes come from the heap");
        delete[] _slabs;
        _slabs = nullptr;
        return;
    }
    // Only advice: without huge pages the area works as well, but a long
    // camera list is built in about half the time with them
    // (bench/RESULTS.md, "The node area").
    madvise(_start, mapped, MADV_HUGEPAGE);
    _slabCount = static_cast<int32_t>(count);
    _unused = 0;
    _end.store(_start + mapped, std::memory_order_release);
}

bool NodeArea::grow() {
    if (_growthStopped) {
        return false;
    }
    // The kernel takes the address asked for when it is free, and only then
    // (a plain hint: never over a neighbour, and known to every kernel and to
    // tools that manage the address space themselves).
    char* end = _end.load(std::memory_order_relaxed);
    void* mapped = mmap(end, kSlabBytes, PROT_READ | PROT_WRITE, kMapFlags, -1, 0);
    if (mapped != end) {
        const int error = errno;
        if (mapped != MAP_FAILED) {
            munmap(mapped, kSlabBytes);
        }
        _growthStopped = true;
        log("NodeArea: the area cannot grow past %zu MB (%s); further nodes come from the heap",
            std::size_t(end - _start) >> 20,
            mapped == MAP_FAILED ? std::strerror(error) : "a neighbour is there");
        return false;
    }
    // The same advice, slab by slab: it earns as much here as on the whole
    // stretch (bench/RESULTS.md, "The node area").
    madvise(end, kSlabBytes, MADV_HUGEPAGE);
    _end.store(end + kSlabBytes, std::memory_order_release);
    return true;
}

void NodeArea::linkPartial(int32_t index) {
    Slab& slab = _slabs[index];
    int32_t& head = _partial[slab.lines];
    slab.previous = -1;
    slab.following = head;
    if (head >= 0) {
        _slabs[head].previous = index;
    }
    head = index;
    slab.partial = true;
}

void NodeArea::unlinkPartial(int32_t index) {
    Slab& slab = _slabs[index];
    if (slab.previous >= 0) {
        _slabs[slab.previous].following = slab.following;
    } else {
        _partial[slab.lines] = slab.following;
    }
    if (slab.following >= 0) {
        _slabs[slab.following].previous = slab.previous;
    }
    slab.previous = slab.following = -1;
    slab.partial = false;
}

int32_t NodeArea::takeEmpty() {
    int32_t index = -1;
    if (_residentEmpty >= 0) {
        index = _residentEmpty;
        _residentEmpty = _slabs[index].following;
        --_residentEmptyCount;
    } else if (_returnedEmpty >= 0) {
        index = _returnedEmpty;
        _returnedEmpty = _slabs[index].following;
    } else if (_unused < _slabCount &&
               (slabStart(_unused) < _end.load(std::memory_order_relaxed) || grow())) {
        index = _unused++;
    }
    if (index >= 0) {
        Slab& slab = _slabs[index];
        slab = Slab();
        // The first line of the area is never handed out: prepare's helper writes there.
        slab.next = slabStart(index) + (index == 0 ? kLine : 0);
    }
    return index;
}

void NodeArea::keepEmpty(int32_t index) {
    // The slab serves any size next; past the few kept, its memory goes back.
    if (_residentEmptyCount < kResidentEmptySlabs) {
        _slabs[index].following = _residentEmpty;
        _residentEmpty = index;
        ++_residentEmptyCount;
        return;
    }
    madvise(slabStart(index), kSlabBytes, MADV_DONTNEED);
    _slabs[index].following = _returnedEmpty;
    _returnedEmpty = index;
}

void* NodeArea::allocateShared(uint32_t lines) {
    void* slot = _sharedFree[lines];
    if (slot) {
        _sharedFree[lines] = *static_cast<void**>(slot);
    } else {
        if (_shared < 0) {
            _shared = takeEmpty();
            if (_shared < 0) {
                return nullptr;
            }
        }
        Slab& slab = _slabs[_shared];
        const std::size_t bytes = lines * kLine;
        if (slab.next + bytes > slabStart(_shared) + kSlabBytes) {
            // Full: sizes take slabs of their own.
            return nullptr;
        }
        slot = slab.next;
        slab.next += bytes;
    }
    ++_slabs[_shared].live;
    _sharedLines[std::size_t(static_cast<char*>(slot) - slabStart(_shared)) / kLine] =
        static_cast<uint8_t>(lines);
    return slot;
}

void* NodeArea::allocateOwn(uint32_t lines) {
    const std::size_t bytes = lines * kLine;
    int32_t index = _partial[lines];
    if (index < 0) {
        // A slab emptied earlier, whatever size it served, or one not used yet.
        index = takeEmpty();
        if (index < 0) {
            return nullptr;
        }
        _slabs[index].lines = lines;
        linkPartial(index);
    }
    Slab& slab = _slabs[index];
    void* slot = slab.freeSlots;
    if (slot) {
        slab.freeSlots = *static_cast<void**>(slot);
    } else {
        slot = slab.next;
        slab.next += bytes;
    }
    ++slab.live;
    if (!slab.freeSlots && slab.next + bytes > slabStart(index) + kSlabBytes) {
        unlinkPartial(index);
    }
    return slot;
}

void* NodeArea::allocate(std::size_t size) noexcept {
    if (size > kSlotLimit) {
        return nullptr;
    }
    const auto lines = static_cast<uint32_t>(size == 0 ? 1 : (size + kLine - 1) / kLine);
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_reserved) {
        reserve();
    }
    if (!_slabs) {
        return nullptr;
    }
    // A size's own slabs first; while it has none with room, the shared slab.
    void* slot = _partial[lines] < 0 ? allocateShared(lines) : nullptr;
    if (!slot) {
        slot = allocateOwn(lines);
    }
#if !defined(NDEBUG)
    if (slot) {
        markTaken(slot);
    }
#endif
    return slot;
}

void NodeArea::releaseShared(void* slot) {
    Slab& slab = _slabs[_shared];
    --slab.live;
    if (slab.live == 0) {
        // Every slot is back: its free lists go, and it serves any size next.
        for (void*& head : _sharedFree) {
            head = nullptr;
        }
        keepEmpty(_shared);
        _shared = -1;
        return;
    }
    const uint8_t lines = _sharedLines[std::size_t(static_cast<char*>(slot) - slabStart(_shared)) / kLine];
    *static_cast<void**>(slot) = _sharedFree[lines];
    _sharedFree[lines] = slot;
}

void NodeArea::release(void* slot) noexcept {
    if (!slot) {
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
#if !defined(NDEBUG)
    checkAndClearTaken(slot);
#endif
    const int32_t index = slabOf(slot);
    if (index == _shared) {
        releaseShared(slot);
        return;
    }
    Slab& slab = _slabs[index];
    --slab.live;
    if (slab.live == 0) {
        if (slab.partial) {
            unlinkPartial(index);
        }
        keepEmpty(index);
        return;
    }
    *static_cast<void**>(slot) = slab.freeSlots;
    slab.freeSlots = slot;
    if (!slab.partial) {
        linkPartial(index);
    }
}

bool NodeArea::contains(const void* pointer) const noexcept {
    // The start is read only once the end shows that it was set.
    const char* end = _end.load(std::memory_order_acquire);
    const char* bytes = static_cast<const char*>(pointer);
    return end && bytes >= _start && bytes < end;
}

#if !defined(NDEBUG)
void NodeArea::markTaken(const void* slot) {
    const std::size_t line = std::size_t(static_cast<const char*>(slot) - _start) / kLine;
    _taken[line / 64] |= uint64_t(1) << (line % 64);
}

void NodeArea::checkAndClearTaken(const void* slot) {
    if (!contains(slot) || (static_cast<const char*>(slot) - _start) % kLine != 0) {
        log("NodeArea: %p is given back but is not a slot of the area", slot);
        std::abort();
    }
    const std::size_t line = std::size_t(static_cast<const char*>(slot) - _start) / kLine;
    const uint64_t bit = uint64_t(1) << (line % 64);
    if (!(_taken[line / 64] & bit)) {
        log("NodeArea: %p is given back but is not handed out (given back twice, or not a slot's start)",
            slot);
        std::abort();
    }
    _taken[line / 64] &= ~bit;
}
#endif

void NodeArea::prepare() {
    char* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_reserved) {
            return;
        }
        reserve();
        first = _slabs ? _start : nullptr;
    }
    if (!first) {
        return;
    }
    pthread_t helper;
    const int failed = pthread_create(&helper, nullptr, touchArea, first);
    if (failed) {
        log("NodeArea: no helper thread (error %d); the first page comes with the first node", failed);
        return;
    }
    pthread_detach(helper);
}

} // namespace lark
