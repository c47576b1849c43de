#include <media/MemoryPages.hpp>
#include <media/MoviePicturePool.hpp>

#include <base/Allocator.hpp>
#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using media::MoviePicturePool;

namespace {

base::PictureBytes buffer(std::size_t size) {
    return base::PictureBytes(size, 7);
}

// What /proc/self/smaps says of the mapping of this process that holds address: its flags
// ("VmFlags", each with a space on either side) and the kilobytes of it in large pages.
struct Mapping {
    std::string flags;
    long largePagesKB {0};
};

Mapping mappingOf(void const* address) {
    auto const at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping mapping;
    bool within = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t first = 0;
        std::uintptr_t last = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> first >> dash >> last && dash == '-') {
            within = first <= at && at < last;
            continue;
        }
        if (within && line.starts_with("AnonHugePages:"))
            mapping.largePagesKB = std::stol(line.substr(14));
        if (within && line.starts_with("VmFlags:"))
            mapping.flags = line.substr(8) + " ";
    }
    return mapping;
}

// The times the system could not give a large page where one was asked for, machine-wide.
long largePageFallbacks() {
    std::ifstream vmstat("/proc/vmstat");
    std::string name;
    long count = 0;
    while (vmstat >> name >> count)
        if (name == "thp_fault_fallback")
            return count;
    return 0;
}

// Where the first large page that lies wholly within bytes from begin starts.
std::uint8_t const* firstLargePage(std::uint8_t const* begin) {
    auto const page = media::largePageBytes();
    auto const start = reinterpret_cast<std::uintptr_t>(begin);
    return reinterpret_cast<std::uint8_t const*>((start + page - 1) / page * page);
}

}

// The pool is made with its buffers, allocated and not yet written; it keeps the buffers given
// back up to its size, hands out the largest first (of those as large, the last given back)
// with its memory and contents as they were, and frees the ones past its size and empty ones.
TEST(MoviePicturePool, KeepsUpToItsSizeAndHandsOutTheLargestFirst) {
    MoviePicturePool pool(2, 1000);
    EXPECT_EQ(pool.kept(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto made = pool.take();
        EXPECT_TRUE(made.empty());
        EXPECT_GE(made.capacity(), 1000u);
    }
    EXPECT_EQ(pool.take().capacity(), 0u) << "nothing kept";
    auto small = buffer(100);
    auto large = buffer(5000);
    auto const* largeData = large.data();
    pool.giveBack(std::move(small));
    pool.giveBack(std::move(large));
    pool.giveBack(buffer(200)); // past the pool's size: freed
    pool.giveBack({}); // nothing to keep
    EXPECT_EQ(pool.kept(), 2u);
    auto taken = pool.take();
    EXPECT_EQ(taken.data(), largeData) << "the same memory, not a copy";
    EXPECT_EQ(taken.size(), 5000u);
    EXPECT_EQ(taken[4999], 7);
    EXPECT_EQ(pool.take().size(), 100u);
    EXPECT_EQ(pool.kept(), 0u);

    // Of buffers as large, the last given back, whose pages are the likeliest in the caches.
    auto older = buffer(300);
    auto newer = buffer(300);
    auto const* newerData = newer.data();
    pool.giveBack(std::move(older));
    pool.giveBack(std::move(newer));
    EXPECT_EQ(pool.take().data(), newerData);
}

// A pool made without its buffers is filled later, up to its size: a buffer taken while it was
// empty (made by whoever took it) is freed as it comes back to the full pool, and a fill of a
// full pool, or of buffers of no bytes, allocates nothing.
TEST(MoviePicturePool, FilledLaterUpToItsSize) {
    MoviePicturePool pool(2);
    EXPECT_EQ(pool.kept(), 0u);
    EXPECT_EQ(pool.take().capacity(), 0u) << "nothing kept before the fill";
    pool.fill(0);
    EXPECT_EQ(pool.kept(), 0u);
    pool.fill(1000);
    EXPECT_EQ(pool.kept(), 2u);
    auto taken = pool.take();
    EXPECT_GE(taken.capacity(), 1000u);
    pool.fill(1000);
    EXPECT_EQ(pool.kept(), 2u) << "filled again while a buffer was out";
    pool.giveBack(std::move(taken));
    EXPECT_EQ(pool.kept(), 2u) << "a buffer past the pool's size is freed";
    pool.fill(1000);
    EXPECT_EQ(pool.kept(), 2u);
}

// A released buffer is left empty; one without memory is released without harm.
TEST(MoviePicturePool, ReleasedBuffersAreLeftEmpty) {
    base::PictureBytes empty;
    MoviePicturePool::release(empty);
    EXPECT_EQ(empty.capacity(), 0u);
    auto big = buffer(std::size_t(8) << 20);
    MoviePicturePool::release(big);
    EXPECT_EQ(big.capacity(), 0u);
}

// A buffer given back to a full pool (one the decoding thread made while the player still
// held the picture it was about to give back) returns its pages to the system as it is
// freed: with the game's allocator settings the C library would keep its megabytes.
TEST(MoviePicturePool, OneMoreGivenBackReturnsItsPages) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory its own way";
    constexpr std::size_t megabyte = std::size_t(1) << 20;
    auto const returned = test::inChild([]() -> std::optional<std::size_t> {
        base::pinAllocatorThresholds();
        MoviePicturePool pool(1, megabyte);
        // Below the mapping threshold: from the heap, as a picture's buffer is.
        auto extra = buffer(16 * megabyte);
        auto const held = test::residentBytes();
        pool.giveBack(std::move(extra));
        auto const after = test::residentBytes();
        return held > after ? held - after : 0;
    });
    ASSERT_TRUE(returned);
    EXPECT_GT(*returned, 15 * megabyte);
}

// Room made for a picture keeps the buffer's memory when it is large enough (a pool's buffer,
// never written or written at another size) and makes it anew only when it is too small; either
// way the buffer is left empty, so that the picture's bytes are appended without zeros written
// first, and appending them does not move it.
TEST(MoviePicturePool, RoomMadeForAPictureKeepsTheBuffersMemoryWhenLargeEnough) {
    constexpr std::size_t megabyte = std::size_t(1) << 20;
    struct Case {
        char const* name;
        std::size_t size; // written before, each byte 7
        std::size_t capacity;
        std::size_t fitted;
        bool sameMemory; // or made anew
    };
    Case const cases[] {
        {"nothing", 0, 0, 3 * megabyte, false},
        {"a pool's buffer, never written", 0, 3 * megabyte, 3 * megabyte, true},
        {"a pool's buffer, a page and a part", 0, 3 * megabyte, 4096 + 100, true},
        {"written at the same size", 2 * megabyte, 2 * megabyte, 2 * megabyte, true},
        {"written smaller, grown within its memory", 1000, 3 * megabyte, 3 * megabyte, true},
        {"written larger, shrunk", 3 * megabyte, 3 * megabyte, 1000, true},
        {"too small", megabyte, megabyte, 3 * megabyte, false},
    };
    std::vector<std::uint8_t> const source(3 * megabyte, 9);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        base::PictureBytes picture;
        picture.reserve(c.capacity);
        picture.assign(c.size, 7);
        auto const* memory = picture.data();
        MoviePicturePool::makeRoom(picture, c.fitted);
        EXPECT_TRUE(picture.empty());
        ASSERT_GE(picture.capacity(), c.fitted);
        if (c.sameMemory) {
            EXPECT_EQ(picture.data(), memory);
        }
        auto const* room = picture.data();
        picture.insert(picture.end(), source.begin(), source.begin() + std::ptrdiff_t(c.fitted));
        EXPECT_EQ(picture.data(), room);
        EXPECT_EQ(picture.size(), c.fitted);
        EXPECT_EQ(picture[c.fitted - 1], 9);
    }
}

// Memory never written before takes the system's large pages where the range covers one whole (a
// fault for each rather than 512), and is left to small pages afterwards, so that whatever is put
// there later is never filled out to a large page around a few bytes. A picture's buffer takes its
// pages so on its first picture.
TEST(MemoryPages, FreshMemoryTakesTheLargePagesItCoversWholeAndIsLeftToSmallOnes) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "the system has no large pages for a process's memory";
    std::size_t const bytes = 3 * media::largePageBytes();
    void* const mapped
        = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto const* memory = static_cast<std::uint8_t const*>(mapped);
    // The range as a picture's bytes lie in its buffer: from a heap block's start, not a page's.
    auto const* begin = memory + 16;
    auto const* large = firstLargePage(begin);
    long const fallbacks = largePageFallbacks();
    media::populateWithLargePages(begin, bytes - 16);
    auto const taken = mappingOf(large);
    // Taken as a large page, unless the system had none to give when asked.
    EXPECT_TRUE(taken.largePagesKB >= long(media::largePageBytes() / 1024)
        || largePageFallbacks() > fallbacks)
        << "the whole large page within the range was not taken as one";
    EXPECT_NE(taken.flags.find(" nh "), std::string::npos) << "left to large pages";
    EXPECT_EQ(mappingOf(memory).flags.find(" hg "), std::string::npos);
    ::munmap(mapped, bytes);
}

// Each buffer of a pool of pictures of a large page or more (the tablet's 3 MB pictures, seven
// buffers) starts on a large page, wherever the heap stood: a picture's first writing can then
// take that page as one fault (MemoryPages above), where a buffer placed across two large pages
// would hold neither whole; so does one made when the pool has none left. Smaller pictures'
// buffers are placed as the heap places them.
TEST(MoviePicturePool, BuffersOfLargePicturesStartOnALargePage) {
    auto onLargePage = [](base::PictureBytes const& room) {
        return reinterpret_cast<std::uintptr_t>(room.data()) % media::largePageBytes() == 0;
    };
    auto const small = buffer(100); // the heap's next byte is not on a large page
    constexpr std::size_t picture = std::size_t(1024) * 768 * 4;
    MoviePicturePool pool(7, picture);
    for (std::size_t i = 0; i < pool.size(); ++i)
        EXPECT_TRUE(onLargePage(pool.take())) << "buffer " << i;
    // One more, made for the picture while the player holds every buffer, starts on one too.
    auto extra = pool.take();
    MoviePicturePool::makeRoom(extra, picture);
    EXPECT_TRUE(onLargePage(extra));
    MoviePicturePool smaller(10, std::size_t(480) * 320 * 4);
    std::size_t placedOnALargePage = 0;
    for (std::size_t i = 0; i < smaller.size(); ++i)
        placedOnALargePage += onLargePage(smaller.take());
    EXPECT_LT(placedOnALargePage, smaller.size());
}
