#include "scene/NodeArea.h"

#include "core/Log.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>

// The sanitizers watch each node as a block of its own.
#if defined(LARK_NODE_AREA) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LARK_NODE_AREA_ACTIVE 1
#endif

namespace lark {

#if defined(LARK_NODE_AREA_ACTIVE)
namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kAreaBytes = std::size_t(1) << 30;
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

struct Area {
    std::mutex mutex;
    bool reserved = false;
    char* start = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    // The free slots of each size in lines, linked through their first word.
    void* freeSlots[NodeArea::kNodeLimit / kLine + 1] = {};

    void reserve() {
        reserved = true;
        void* mapped = mmap(nullptr, kAreaBytes + kHugePageBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) {
            log("NodeArea: no address space for the node area; nodes come from the heap");
            return;
        }
        const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(mapped) + kHugePageBytes - 1) &
                                       ~std::uintptr_t(kHugePageBytes - 1);
        start = reinterpret_cast<char*>(aligned);
        // The first line is never handed out: prepare's helper writes there.
        next = start + kLine;
        end = start + kAreaBytes;
        // Only advice: without huge pages the area works as well.
        madvise(start, kAreaBytes, MADV_HUGEPAGE);
    }
};

// Never destroyed: nodes may be freed at any point of the process's exit.
Area& area() {
    static Area* instance = new Area();
    return *instance;
}

// The helper of prepare: one write to the area's first line, which no node
// takes, makes the kernel bring in (clear, and find if need be) the area's
// first huge page.
void* touchArea(void* first) {
    *static_cast<volatile char*>(first) = 0;
    return nullptr;
}

std::size_t linesOf(std::size_t size) {
    return (size + kLine - 1) / kLine;
}

} // namespace

void* NodeArea::allocate(std::size_t size) noexcept {
    if (size > kNodeLimit) {
        return nullptr;
    }
    const std::size_t lines = linesOf(size);
    Area& a = area();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (!a.reserved) {
        a.reserve();
    }
    if (void* slot = a.freeSlots[lines]) {
        a.freeSlots[lines] = *static_cast<void**>(slot);
        return slot;
    }
    const std::size_t bytes = lines * kLine;
    if (a.next && static_cast<std::size_t>(a.end - a.next) >= bytes) {
        void* slot = a.next;
        a.next += bytes;
        return slot;
    }
    return nullptr;
}

void NodeArea::release(void* slot, std::size_t size) noexcept {
    const std::size_t lines = linesOf(size);
    Area& a = area();
    std::lock_guard<std::mutex> lock(a.mutex);
    *static_cast<void**>(slot) = a.freeSlots[lines];
    a.freeSlots[lines] = slot;
}

bool NodeArea::contains(const void* pointer) noexcept {
    const Area& a = area();
    const char* bytes = static_cast<const char*>(pointer);
    return bytes >= a.start && bytes < a.end;
}

void NodeArea::prepare() {
    Area& a = area();
    char* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (a.reserved) {
            return;
        }
        a.reserve();
        first = a.start;
    }
    if (!first) {
        return;
    }
    pthread_t helper;
    const int failed = pthread_create(&helper, nullptr, touchArea, first);
    if (failed) {
        log("NodeArea: no helper thread (error %d); its first page comes with the first node", failed);
        return;
    }
    pthread_detach(helper);
}
#else
void* NodeArea::allocate(std::size_t) noexcept {
    return nullptr;
}

void NodeArea::release(void*, std::size_t) noexcept {}

bool NodeArea::contains(const void*) noexcept {
    return false;
}

void NodeArea::prepare() {}
#endif

} // namespace lark
