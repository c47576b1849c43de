#include <media/MemoryPages.hpp>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace media {

#ifdef MADV_POPULATE_WRITE
int const populateForWriting = MADV_POPULATE_WRITE;
#else
int const populateForWriting = 23;
#endif

void adviseWholePages(void const* begin, std::size_t bytes, int advice) {
    static std::uintptr_t const page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    auto const start = reinterpret_cast<std::uintptr_t>(begin);
    auto const first = (start + page - 1) / page * page;
    auto const last = (start + bytes) / page * page;
    if (begin && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

void touchPages(void const* begin, std::size_t bytes) {
    static std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    auto const* bytesAt = static_cast<unsigned char const volatile*>(begin);
    for (std::size_t offset = 0; offset < bytes; offset += page)
        (void)bytesAt[offset];
}

}
