#include <media/MemoryPages.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieHeap.hpp>
#include <media/SanitizedAllocator.hpp>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <malloc.h>
#include <unistd.h>

namespace media::movieheap {

namespace {

std::atomic<std::size_t> limitBytes {std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> heldBytes {0};
std::atomic<std::size_t> peakBytes {0};
std::atomic<bool> anyRefused {false};

}

#ifdef QUILLABY_SANITIZED_ALLOCATOR

bool available() {
    return false;
}

#else

bool available() {
    return true;
}

namespace {

// Whether size more bytes fit under the limit. Checked before the block is made, so that
// nothing past the limit is ever touched; threads allocating at the same moment may each
// pass the check, which the limit's margin over any one allocation's test covers.
bool admits(std::size_t size) {
    if (heldBytes.load(std::memory_order_relaxed) + size
        <= limitBytes.load(std::memory_order_relaxed))
        return true;
    anyRefused.store(true, std::memory_order_relaxed);
    errno = ENOMEM;
    return false;
}

void* counted(void* block) {
    if (block) {
        auto const held = heldBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed)
            + malloc_usable_size(block);
        auto peak = peakBytes.load(std::memory_order_relaxed);
        while (held > peak && !peakBytes.compare_exchange_weak(peak, held)) { }
    }
    return block;
}

// An aligned block the C library maps fresh (one of moviebudget::decodingMappedBlockBytes or
// more) is one of FFmpeg's own (av_malloc): a picture's planes, which its pool zeroes whole, a
// packet, a table made zero. Its pages are taken in one call rather than faulted in one by one
// as it is first written, each fault a trip through the kernel that costs more than the page's
// bytes; a block of fewer bytes comes from the heap's pages, most of them in use already.
void* populated(void* block, std::size_t size) {
    if (block && size >= media::moviebudget::decodingMappedBlockBytes)
        media::adviseWholePages(block, size, media::populateForWriting);
    return block;
}

void uncount(void* block) {
    if (block)
        heldBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

}

#endif

void setLimit(std::size_t bytes) {
    limitBytes = bytes;
}

std::size_t held() {
    return heldBytes.load();
}

std::size_t peak() {
    return peakBytes.load();
}

bool refused() {
    return anyRefused.load();
}

}

#ifndef QUILLABY_SANITIZED_ALLOCATOR

// The C library's own allocator, under the names it exports for a replacement to call.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

using namespace media::movieheap;

extern "C" {

void* malloc(std::size_t size) {
    return admits(size) ? counted(__libc_malloc(size)) : nullptr;
}

void free(void* block) {
    uncount(block);
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return admits(total) ? counted(__libc_calloc(count, size)) : nullptr;
}

void* realloc(void* block, std::size_t size) {
    if (!block)
        return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    std::size_t const old = malloc_usable_size(block);
    if (size > old && !admits(size - old))
        return nullptr;
    void* moved = __libc_realloc(block, size);
    if (!moved)
        return nullptr;
    heldBytes.fetch_sub(old, std::memory_order_relaxed);
    return counted(moved);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return admits(size) ? populated(counted(__libc_memalign(alignment, size)), size) : nullptr;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) {
    return memalign(std::size_t(::sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size) {
    std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}

#endif
