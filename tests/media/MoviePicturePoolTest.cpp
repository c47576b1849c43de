#include <media/MemoryPages.hpp>
#include <media/MoviePicturePool.hpp>

#include <base/Allocator.hpp>
#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using media::MoviePicturePool;

namespace {

std::vector<std::uint8_t> buffer(std::size_t size) {
    return std::vector<std::uint8_t>(size, 7);
}

// The flags of the mapping of this process that holds address (/proc/self/smaps "VmFlags"),
// each with a space on either side; empty when none holds it.
std::string mappingFlags(void const* address) {
    auto const at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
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
        if (within && line.starts_with("VmFlags:"))
            return line.substr(8) + " ";
    }
    return {};
}

// Where the first large page that lies wholly within bytes from begin starts.
std::uint8_t const* firstLargePage(std::uint8_t const* begin) {
    auto const page = media::largePageBytes;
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

// A released buffer is left empty; one without memory is released without harm.
TEST(MoviePicturePool, ReleasedBuffersAreLeftEmpty) {
    std::vector<std::uint8_t> empty;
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
        std::vector<std::uint8_t> picture;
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

// A picture's buffer takes the system's large pages where the picture covers one whole (a fault
// for each rather than 512), and, released, leaves its memory to small pages again, so that the
// heap's next blocks there never fill a large page around a few bytes.
TEST(MoviePicturePool, APictureTakesTheLargePagesItCoversWholeAndReleasesThem) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "the system has no large pages for a process's memory";
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory its own way";
    auto const kept = test::inChild([]() -> std::optional<std::size_t> {
        base::pinAllocatorThresholds();
        std::size_t const bytes = 2 * media::largePageBytes;
        std::vector<std::uint8_t> picture;
        picture.reserve(bytes);
        auto const* large = firstLargePage(picture.data());
        auto const* small = picture.data() + bytes - 1; // past the last whole large page
        media::MoviePicturePool::makeRoom(picture, bytes);
        bool const taken = mappingFlags(large).find(" hg ") != std::string::npos
            && mappingFlags(small).find(" hg ") == std::string::npos;
        media::MoviePicturePool::release(picture);
        // The heap's memory stays mapped (the allocator keeps it): small pages again.
        bool const left = mappingFlags(large).find(" nh ") != std::string::npos;
        return std::size_t(taken) + 2 * std::size_t(left);
    });
    ASSERT_TRUE(kept);
    EXPECT_TRUE(*kept & 1) << "the whole large page within the picture was not taken as one";
    EXPECT_TRUE(*kept & 2) << "the released memory was left to large pages";
}
