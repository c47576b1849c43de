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

enum class Freed { BetweenKeptBlocks, AtTheTop };

// In a child with the program's thresholds: blocks of blockSize, each followed by a small
// block that stays (or, at the top, none), are written and freed. Exits 0 when at least 3/4
// of what was freed stayed resident, 1 when it went back to the system, 3 when the
// thresholds were refused.
[[noreturn]] void freeingChild(std::size_t blockSize, std::size_t blocks, Freed where) {
    if (!base::pinAllocatorThresholds())
        std::_Exit(3);
    std::vector<char*> freed(blocks);
    std::vector<char*> kept;
    for (std::size_t i = 0; i < blocks; ++i) {
        freed[i] = static_cast<char*>(std::malloc(blockSize));
        std::memset(freed[i], 0x5a, blockSize);
        if (where == Freed::BetweenKeptBlocks) {
            kept.push_back(static_cast<char*>(std::malloc(64)));
            std::memset(kept.back(), 0x5a, 64);
        }
    }
    std::size_t const full = test::residentBytes();
    for (auto it = freed.rbegin(); it != freed.rend(); ++it)
        std::free(*it);
    std::size_t const after = test::residentBytes();
    for (char* block : kept)
        std::free(block);
    std::size_t const total = blockSize * blocks;
    std::_Exit(after + total / 4 < full ? 1 : 0);
}

}

TEST(Allocator, WithItsThresholdsPinnedTheHeapKeepsWhatItFreed) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator is its own";
    struct Case {
        std::size_t blockSize;
        std::size_t blocks;
        Freed where;
    };
    // Pictures and sounds decoded in passing: a few large buffers, many middling ones. By
    // default the C library would map the large ones on their own and unmap them when freed,
    // and give back a top of the heap over 128 KiB.
    for (Case const c : {Case {std::size_t(4) << 20, 8, Freed::BetweenKeptBlocks},
             Case {std::size_t(256) << 10, 128, Freed::BetweenKeptBlocks},
             Case {std::size_t(64) << 10, 512, Freed::BetweenKeptBlocks},
             Case {std::size_t(4) << 20, 8, Freed::AtTheTop},
             Case {std::size_t(1) << 20, 16, Freed::AtTheTop}}) {
        SCOPED_TRACE(testing::Message()
            << c.blocks << " blocks of " << c.blockSize
            << (c.where == Freed::AtTheTop ? " at the top" : " between kept ones"));
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            freeingChild(c.blockSize, c.blocks, c.where);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: the freed memory went back to the system, 3: the thresholds were refused";
    }
}
