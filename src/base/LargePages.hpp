#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace base {

// The large page of x86-64 (and of ARM64 with 4 KB pages): 2 MB. Memory advised to take large
// pages (MADV_HUGEPAGE) takes each whole, one fault for it rather than one for each of its 512
// small pages, but only where a block holds the large page whole. A fixed figure rather than the
// system's, so that allocating never reads a file (a confined process may not).
inline constexpr std::size_t largePageAlignment = std::size_t(2) << 20;

// Allocates as std::allocator does, except that a block of a large page or more starts on a large
// page's boundary: its first large page is then wholly its own, so that a picture's buffer written
// afresh (a movie's, handed round a pool) can take that page whole as it is first written,
// wherever the heap would have put it. The memory skipped before such a block stays with the C
// library for smaller blocks, never written here.
template<class T> struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template<class U> LargePageAllocator(LargePageAllocator<U> const&) noexcept { }

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        std::size_t const bytes = count * sizeof(T);
        if (bytes >= largePageAlignment)
            return static_cast<T*>(::operator new(bytes, std::align_val_t(largePageAlignment)));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        std::size_t const bytes = count * sizeof(T);
        if (bytes >= largePageAlignment)
            ::operator delete(block, std::align_val_t(largePageAlignment));
        else
            ::operator delete(block);
    }

    template<class U> bool operator==(LargePageAllocator<U> const&) const noexcept { return true; }
};

// The bytes of a picture (an image's pixels, a movie's converted picture): a large picture's start
// on a large page.
using PictureBytes = std::vector<std::uint8_t, LargePageAllocator<std::uint8_t>>;

}
