#include <media/MemoryPages.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieMaker.hpp>
#include <media/SanitizedAllocator.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef QUILLABY_SANITIZED_ALLOCATOR
// The C library's own allocator (MovieHeap.cpp replaces malloc): the blocks the maker keeps for
// good are not counted in the heap a copy's movie may use, as they hold no page.
extern "C" void* __libc_malloc(std::size_t);
#endif

namespace media::moviemaker {

namespace {

constexpr int control = moviechannel::channelDescriptor;

// Where the descriptors a request brings are kept until a copy takes them: out of the way of
// the places the copy moves them to.
constexpr int highDescriptor = 16;

// Takes the next request and its two descriptors, moved high; false when the game hung up or
// sent anything else (nothing received is left open then).
bool receiveRequest(moviechannel::MakeRequest* request, int* channel, int* rows) {
    int received[2];
    int count = 0;
    bool truncated = false;
    ssize_t const got = moviechannel::receiveDescriptors(
        control, request, sizeof *request, MSG_WAITALL, received, 2, &count, &truncated);
    auto closeReceived = [&] {
        for (int i = 0; i < count && i < 2; ++i)
            ::close(received[i]);
    };
    if (got != ssize_t(sizeof *request) || truncated || count != 2
        || request->mark != moviechannel::makeRequestMark) {
        closeReceived();
        return false;
    }
    *channel = ::fcntl(received[0], F_DUPFD_CLOEXEC, highDescriptor);
    *rows = ::fcntl(received[1], F_DUPFD_CLOEXEC, highDescriptor);
    closeReceived();
    if (*channel < 0 || *rows < 0) {
        if (*channel >= 0)
            ::close(*channel);
        if (*rows >= 0)
            ::close(*rows);
        return false;
    }
    return true;
}

// Unmaps the pages of the files this process maps that it has not written (its code, FFmpeg's
// libraries' code and read-only data): they stay in the system's cache of files, and a copy
// faults in those it runs as it would have anyway (a copy is not handed the maker's mappings of
// files, only their pages it wrote). So the maker, which waits all day, holds no more than what
// loading the libraries wrote: their relocated data and its heap.
void unmapUnwrittenFilePages() {
    int const smaps = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (smaps < 0)
        return;
    // Read a buffer at a time and taken line by line: the whole text (half a megabyte) would
    // cost the maker as many pages again, faulted in only to be given back.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> unwritten;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool file = false;
    // Each mapping: its first line ("start-end perms offset device inode path"), then its
    // fields, "Anonymous:" among them.
    auto take = [&](std::string_view line) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0]))
            && line.find('-') != std::string_view::npos && line.find(':') > line.find(' ')) {
            char* rest = nullptr;
            start = std::strtoull(line.data(), &rest, 16);
            end = std::strtoull(rest + 1, nullptr, 16);
            // A file's mapping names its path; the kernel's own ([vdso]...) and memory do not.
            auto const path = line.find(" /");
            file = path != std::string_view::npos && line.find("/memfd:") == std::string_view::npos;
        } else if (file && line.starts_with("Anonymous:")) {
            if (std::strtoull(line.data() + 10, nullptr, 10) == 0 && end > start)
                unwritten.emplace_back(start, end);
            file = false;
        }
    };
    // A line is a few hundred bytes at most (a path's): one that fills the buffer is dropped.
    char buffer[65536];
    std::size_t held = 0;
    for (;;) {
        ssize_t const got = ::read(smaps, buffer + held, sizeof buffer - 1 - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += std::size_t(got);
        // The lines whole so far, each ended by '\n' (strtoull stops at it).
        buffer[held] = '\0';
        std::size_t at = 0;
        for (char const* newline;
             (newline = static_cast<char const*>(std::memchr(buffer + at, '\n', held - at)));) {
            std::size_t const lineEnd = std::size_t(newline - buffer);
            take(std::string_view(buffer + at, lineEnd - at));
            at = lineEnd + 1;
        }
        if (at == 0 && held == sizeof buffer - 1)
            at = held;
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
    ::close(smaps);
    for (auto const& [from, to] : unwritten)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    unwritten = {};
    // What the reading took goes back too.
    ::malloc_trim(0);
}

#ifndef QUILLABY_SANITIZED_ALLOCATOR
// The bytes of address space this process has mapped, or 0.
std::size_t mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    std::size_t pages = 0;
    if (std::fscanf(statm, "%zu", &pages) != 1)
        pages = 0;
    std::fclose(statm);
    return pages * std::size_t(::sysconf(_SC_PAGESIZE));
}
#endif

// A copy's heap starts as the maker's. Opening its movie, a copy makes its decoders' contexts,
// a megabyte and a half zeroed as they are made, and later its pictures' blocks. Made in the
// blocks the maker's warming up left free, among the pages of the maker's own blocks, every
// 4 kB page of them is a fault of its own (some five hundred a show, each a trip through the
// kernel and, on a virtual machine, its host). Made in the heap's growth, they take large pages,
// which the C library asks for (glibc.malloc.hugetlb, set as the maker starts), a fault each,
// once the growth starts on a large page's boundary. So the maker takes what its heap holds free
// in pieces of 64 kB or more and keeps it, never written (no page, nothing held), and ends its
// heap on a boundary. The smaller pieces are left for a copy's smaller blocks, so that a copy
// waiting for its movie takes no large page.
void leaveCopiesFreshLargePages() {
#ifndef QUILLABY_SANITIZED_ALLOCATOR
    constexpr std::size_t smallest = std::size_t(64) << 10;
    constexpr std::size_t largest = std::size_t(1) << 20;
    // The C library's pad past its heap's growth as it starts (M_TOP_PAD), and the fewest bytes
    // a block of the heap takes.
    constexpr int defaultTopPad = 128 << 10;
    constexpr std::size_t minimumChunk = 4 * sizeof(std::size_t);
    // The pieces are taken from what the heap holds alone: meanwhile the address space is
    // bounded to what is mapped (with room for the stack), so that a block that would grow the
    // heap, or be mapped on its own, is refused instead.
    rlimit space {};
    std::size_t const mapped = mappedBytes();
    if (mapped == 0 || ::getrlimit(RLIMIT_AS, &space) != 0
        || (space.rlim_cur != RLIM_INFINITY && space.rlim_cur < mapped + smallest))
        return;
    rlimit const bounded {rlim_t(mapped + smallest), space.rlim_max};
    if (::setrlimit(RLIMIT_AS, &bounded) != 0)
        return;
    // Halving sizes, each taken while one fits: less than one of each size is left of a piece
    // after it, so that a few dozen blocks take the heap's free pieces.
    static void* kept[256];
    std::size_t count = 0;
    for (std::size_t size = largest; size >= smallest; size /= 2) {
        while (count < std::size(kept)) {
            void* block = __libc_malloc(size - 2 * sizeof(std::size_t));
            if (!block)
                break;
            kept[count++] = block;
        }
    }
    ::setrlimit(RLIMIT_AS, &space);
    // The heap's end moved up to the boundary by the C library itself: a break moved behind its
    // back it takes as another's, and grows on past it by what its top held, off the boundary
    // again. A block larger than any piece left grows the heap by the block less its top, with no
    // pad (M_TOP_PAD 0), to the boundary the growth is rounded up to. That block is kept, and the
    // top after it. A heap ending closer to the boundary than that is left where it ends.
    std::size_t const large = largePageBytes();
    auto const end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    std::uintptr_t const boundary = (end + large - 1) / large * large;
    if (end == std::uintptr_t(-1) || boundary - end < 2 * smallest || count + 2 > std::size(kept))
        return;
    ::mallopt(M_TOP_PAD, 0);
    kept[count++] = __libc_malloc(smallest);
    ::mallopt(M_TOP_PAD, defaultTopPad);
    if (reinterpret_cast<std::uintptr_t>(::sbrk(0)) != boundary)
        return;
    // The top's bytes (keepcost), less the fewest the C library keeps as its top.
    if (std::size_t const top = ::mallinfo2().keepcost; top > 4 * minimumChunk)
        kept[count++] = __libc_malloc(top - 3 * minimumChunk / 2);
#endif
}

}

bool greet() {
    moviechannel::MadeAnswer hello;
    hello.mark = moviechannel::madeAnswerMark;
    return moviechannel::sendBytes(control, &hello, sizeof hello);
}

std::optional<bool> serve(char* argument) {
    unmapUnwrittenFilePages();
    leaveCopiesFreshLargePages();
    for (;;) {
        moviechannel::MakeRequest request;
        int channel = -1;
        int rows = -1;
        if (!receiveRequest(&request, &channel, &rows))
            return std::nullopt;
        // A copy of this process, the game's child: the maker runs one thread, so the copy
        // finds nothing half-done in the C library (no lock another thread held).
        long const made = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0);
        if (made == 0) {
            // Its command line says what it is now, before it leads a group: a copy, not the
            // maker.
            std::memset(argument, 0, std::strlen(argument));
            std::memcpy(argument, "copy", 4);
            // A group of its own, which the game ends whole with it.
            ::setpgid(0, 0);
            // Its first words, once it leads its group: the game takes its id from the system's
            // credentials on them, not from the maker's answer.
            moviechannel::sayCopyHello(channel);
            // Its socket replaces the maker's in its place.
            ::dup2(channel, moviechannel::channelDescriptor);
            ::dup2(rows, moviechannel::rowsDescriptor);
            ::close_range(moviechannel::rowsDescriptor + 1, ~0u, 0);
            return request.ahead != 0;
        }
        moviechannel::MadeAnswer answer;
        answer.mark = moviechannel::madeAnswerMark;
        if (made > 0)
            answer.pid = std::int32_t(made);
        else
            answer.error = errno;
        ::close(channel);
        ::close(rows);
        if (!moviechannel::sendBytes(control, &answer, sizeof answer))
            return std::nullopt;
    }
}

}
