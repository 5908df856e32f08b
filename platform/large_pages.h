#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>

// An allocator for arrays of hundreds of thousands of entries that are filled once and then
// dropped (the per-row state of a pass over a large table). A block of 1 MiB or more is rounded up
// to whole 2 MiB, aligned to them and offered to the kernel for huge pages, so filling it takes a
// page fault every 2 MiB rather than every 4 KiB: on a virtual machine each fault is dear, and the
// faults of first touch cost as much as the work itself. Without huge pages the block works as any
// other.
template <typename T> class LargePageAllocator {
public:
    using value_type = T;
    static constexpr std::size_t HugePage = std::size_t(2) << 20;
    static constexpr std::size_t Threshold = std::size_t(1) << 20;

    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - HugePage)
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Threshold)
            return static_cast<T *>(::operator new(bytes));
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        void *block = std::aligned_alloc(HugePage, rounded);
        if (!block)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(block, rounded, MADV_HUGEPAGE); // a hint: refused, the block is still good
#endif
        return static_cast<T *>(block);
    }
    void deallocate(T *p, std::size_t n) noexcept {
        if (n * sizeof(T) < Threshold)
            ::operator delete(p);
        else
            std::free(p);
    }

    template <typename U> bool operator==(const LargePageAllocator<U> &) const noexcept {
        return true;
    }
};
