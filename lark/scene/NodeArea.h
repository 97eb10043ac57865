#pragma once

#include <cstddef>

namespace lark {

/// One stretch of address space that the kernel is asked to back with huge
/// pages, from which nodes up to kNodeLimit bytes are served: a visit of
/// thousands of nodes then misses the address translation cache far less
/// than with the heap's small pages. The stretch is reserved on first use
/// and used from its start; a freed slot goes to a list per size, in lines,
/// and is given to the next node of that size. Built with LARK_NODE_AREA
/// (on by default) and without the sanitizers; otherwise every call answers
/// as if the area were full, and the heap serves.
class NodeArea {
public:
    static constexpr std::size_t kNodeLimit = 4096;

    /// A slot of `size` bytes on a cache line of its own, or null when the
    /// area cannot serve it (too large, full, or no address space).
    static void* allocate(std::size_t size) noexcept;
    /// Files the slot under its size for the next node of that size.
    static void release(void* slot, std::size_t size) noexcept;
    static bool contains(const void* pointer) noexcept;
    /// Reserves the area, if it is not yet, and has a helper thread bring in
    /// its first huge page: the kernel clears 2 MB for it, and may first
    /// have to gather them, which took from a few tenths of a millisecond to
    /// several milliseconds. The director asks for it when it is made, so
    /// that this happens beside the window's set-up rather than in the first
    /// node's constructor. The area works the same without it.
    static void prepare();
};

} // namespace lark
