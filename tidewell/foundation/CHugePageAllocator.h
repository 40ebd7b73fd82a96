// CHugePageAllocator: an allocator for large arrays read at random places (a
// search structure), whose blocks of 2 MB or more are asked to be backed by
// huge pages where the system offers them (Linux, transparent huge pages on
// request). A random read then rarely misses the address translation cache,
// which otherwise costs as much again as the read's own cache miss. Smaller
// blocks, and other systems, get ordinary memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Vorn {

template <class T> class CHugePageAllocator {
public:
    using value_type = T;

    CHugePageAllocator() = default;
    template <class U> CHugePageAllocator(const CHugePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            void* p = std::aligned_alloc(kHugePage, rounded);
            if (!p) throw std::bad_alloc();
            madvise(p, rounded, MADV_HUGEPAGE); // a request: refused, the pages are ordinary
            return static_cast<T*>(p);
        }
#endif
        return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
    }

    void deallocate(T* p, std::size_t n) {
#if defined(__linux__)
        if (n * sizeof(T) >= kHugePage) return std::free(p);
#endif
        ::operator delete(p, std::align_val_t{alignof(T)});
    }

    template <class U> bool operator==(const CHugePageAllocator<U>&) const { return true; }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
};

} // namespace Vorn
