#include <base/LargePages.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

bool onLargePage(void const* block) {
    return reinterpret_cast<std::uintptr_t>(block) % base::largePageAlignment == 0;
}

}

// A block of a large page or more starts on a large page, whatever the heap held before it; a
// smaller one is placed as std::allocator places it. Growing across the bound keeps the bytes.
TEST(LargePageAllocator, StartsABlockOfALargePageOrMoreOnALargePage) {
    constexpr std::size_t large = base::largePageAlignment;
    struct Case {
        std::size_t bytes;
        bool aligned;
    };
    std::size_t smallOnALargePage = 0;
    for (auto const c : {Case {1, false}, Case {4096, false}, Case {large / 2, false},
             Case {large - 1, false}, Case {large, true}, Case {large + 1, true},
             Case {3 * large / 2, true}, Case {8 * large, true}}) {
        SCOPED_TRACE(c.bytes);
        // Something small allocated first, so that the heap's next byte is not on a large page.
        base::PictureBytes before(100, 1);
        base::PictureBytes block(c.bytes, 7);
        if (c.aligned) {
            EXPECT_TRUE(onLargePage(block.data()));
        } else {
            smallOnALargePage += onLargePage(block.data());
        }
        EXPECT_EQ(block.front(), 7);
        EXPECT_EQ(block.back(), 7);
    }
    EXPECT_LT(smallOnALargePage, 4u) << "every smaller block placed on a large page";
    base::PictureBytes grown(1000);
    std::iota(grown.begin(), grown.end(), std::uint8_t(0));
    grown.resize(2 * large, 9);
    EXPECT_TRUE(onLargePage(grown.data()));
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(grown[i], std::uint8_t(i)) << i;
    EXPECT_EQ(grown.back(), 9);
    grown.resize(10);
    grown.shrink_to_fit();
    EXPECT_EQ(grown[9], 9);
}
