/*
 * Steers how the system backs ranges of memory and writes runs of zeros to a file. The advice
 * functions share one helper, which shrinks a range to whole pages of the given size, small or
 * large. populateWithLargePages combines them in a fixed order. Advice is only a hint here:
 * madvise's own result is dropped, so callers can't learn that the system refused it.
 */
#include <media/MemoryPages.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace media {

#ifdef MADV_POPULATE_WRITE
int const populateForWriting = MADV_POPULATE_WRITE;
#else
int const populateForWriting = 23;
#endif

namespace {

// Gives the advice on the pages of page bytes that lie wholly within bytes from begin; false when
// there is none.
bool adviseWhole(std::uintptr_t page, void const* begin, std::size_t bytes, int advice) {
    auto const start = reinterpret_cast<std::uintptr_t>(begin);
    // Rounds the start up and the end down: with 4096-byte pages, 10000 bytes from address 5000
    // leave 8192 to 12288, one page.
    auto const first = (start + page - 1) / page * page;
    auto const last = (start + bytes) / page * page;
    if (!begin || last <= first)
        return false;
    ::madvise(reinterpret_cast<void*>(first), last - first, advice);
    // True means a whole page lay in the range, not that the system took the advice.
    return true;
}

// The size the system says its large pages have, or 2 MB.
std::size_t systemLargePage() {
    std::size_t bytes = 0;
    if (std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "re")) {
        if (std::fscanf(file, "%zu", &bytes) != 1)
            bytes = 0;
        std::fclose(file);
    }
    // A power of two of at least a small page, or the common size.
    return bytes >= 4096 && (bytes & (bytes - 1)) == 0 ? bytes : std::size_t(2) << 20;
}

}

std::size_t largePageBytes() {
    static std::size_t const bytes = systemLargePage();
    return bytes;
}

void adviseWholePages(void const* begin, std::size_t bytes, int advice) {
    static std::uintptr_t const page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    adviseWhole(page, begin, bytes, advice);
}

bool adviseWholeLargePages(void const* begin, std::size_t bytes, int advice) {
    return adviseWhole(largePageBytes(), begin, bytes, advice);
}

void populateWithLargePages(void const* begin, std::size_t bytes) {
    // Large pages must be allowed before the populating call, since that call is what allocates
    // the pages; withdrawing the permission first would leave it only small ones.
    bool const large = adviseWholeLargePages(begin, bytes, MADV_HUGEPAGE);
    adviseWholePages(begin, bytes, populateForWriting);
    if (large)
        adviseWholeLargePages(begin, bytes, MADV_NOHUGEPAGE);
}

void touchPages(void const* begin, std::size_t bytes) {
    static std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Volatile keeps the compiler from dropping reads whose values go unused.
    auto const* bytesAt = static_cast<unsigned char const volatile*>(begin);
    for (std::size_t offset = 0; offset < bytes; offset += page)
        (void)bytesAt[offset];
}

bool writeZeros(int file, std::size_t from, std::size_t to) {
    static constexpr std::size_t page = 4096;
    alignas(page) static constexpr std::uint8_t zeros[page] {};
    std::size_t const bytes = to > from ? to - from : 0;
    std::vector<iovec> parts((bytes + page - 1) / page);
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i] = {const_cast<std::uint8_t*>(zeros), std::min(page, bytes - i * page)};
    std::size_t written = 0;
    std::size_t next = 0;
    while (next < parts.size()) {
        // A single call accepts at most IOV_MAX parts, so a long range takes several rounds.
        int const count = int(std::min<std::size_t>(parts.size() - next, IOV_MAX));
        ssize_t const wrote = ::pwritev(file, &parts[next], count, off_t(from + written));
        // An interrupted call wrote nothing, so the same parts can be tried again unchanged.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        written += std::size_t(wrote);
        // Finds the part to resume at from the total written: after 5000 of 12288 bytes, part 1
        // resumes 904 bytes in, with 3192 left.
        next = written / page;
        if (std::size_t const within = written % page; within != 0) // a short write's part
            parts[next] = {const_cast<std::uint8_t*>(zeros) + within,
                std::min(page, bytes - next * page) - within};
    }
    return true;
}

}
