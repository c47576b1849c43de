#include <base/Allocator.hpp>
#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In a child with the program's thresholds: blocks of blockSize, each followed by a small
// block that stays, are written and freed, leaving holes in the heap. Exits 0 when the
// holes stayed resident until returnFreeMemory and at least 3/4 of them left after it,
// 1 when they did not stay, 2 when they did not leave, 3 when the thresholds were refused.
[[noreturn]] void holesChild(std::size_t blockSize, std::size_t blocks) {
    if (!base::pinAllocatorThresholds())
        std::_Exit(3);
    std::vector<char*> freed(blocks);
    std::vector<char*> kept(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        freed[i] = static_cast<char*>(std::malloc(blockSize));
        kept[i] = static_cast<char*>(std::malloc(64));
        std::memset(freed[i], 0x5a, blockSize);
        std::memset(kept[i], 0x5a, 64);
    }
    std::size_t const full = test::residentBytes();
    for (char* block : freed)
        std::free(block);
    std::size_t const holes = test::residentBytes();
    bool const returned = base::returnFreeMemory();
    std::size_t const after = test::residentBytes();
    for (char* block : kept)
        std::free(block);
    std::size_t const total = blockSize * blocks;
    if (holes + total / 4 < full)
        std::_Exit(1);
    if (!returned || after + total * 3 / 4 > holes)
        std::_Exit(2);
    std::_Exit(0);
}

}

TEST(Allocator, FreedBlocksBetweenKeptOnesGoBackToTheSystemWhenAsked) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator is its own";
    struct Case {
        std::size_t blockSize;
        std::size_t blocks;
    };
    // Pictures and sounds decoded in passing: a few large buffers, many middling ones.
    for (Case const c : {Case {std::size_t(4) << 20, 8}, Case {std::size_t(256) << 10, 128},
             Case {std::size_t(64) << 10, 512}}) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks of " << c.blockSize);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            holesChild(c.blockSize, c.blocks);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: the holes did not stay resident, 2: they stayed after the return";
    }
}
