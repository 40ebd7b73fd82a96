// CNoFillAllocator: the standard allocator, except that a vector growing by
// resize leaves numbers unset instead of writing zeros. For large arrays that
// a file read fills next: the zeros would be one more pass over the memory.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vorn {

template <class T> class CNoFillAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind {
        using other = CNoFillAllocator<U>;
    };

    CNoFillAllocator() = default;
    template <class U> CNoFillAllocator(const CNoFillAllocator<U>&) noexcept {}

    // Default-initialises: numbers keep whatever the memory holds.
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Arrays of numbers that a read fills after a resize.
using CIntArray = std::vector<int, CNoFillAllocator<int>>;
using CDoubleArray = std::vector<double, CNoFillAllocator<double>>;

} // namespace Vorn
