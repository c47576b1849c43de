#include <foundation/AwaitedWork.hpp>
#include <foundation/RunLoop.hpp>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>
#include <utility>

using foundation::AwaitedWork;

TEST(AwaitedWork, AMarkCountsUntilItIsFinishedOrDestroyedAndMovesWithoutCountingTwice) {
    auto before = AwaitedWork::pending();
    {
        AwaitedWork first;
        AwaitedWork second;
        EXPECT_EQ(AwaitedWork::pending(), before + 2);
        first.finish();
        first.finish();
        EXPECT_EQ(AwaitedWork::pending(), before + 1);
        AwaitedWork moved(std::move(second));
        EXPECT_EQ(AwaitedWork::pending(), before + 1);
        AwaitedWork assigned;
        assigned = std::move(moved);
        EXPECT_EQ(AwaitedWork::pending(), before + 1);
    }
    EXPECT_EQ(AwaitedWork::pending(), before);
}

TEST(AwaitedWork, WaitingReturnsAtOnceWithNoMarkAndOnceAnotherThreadFinishesItsMark) {
    EXPECT_TRUE(AwaitedWork::waitForPending(60));
    std::promise<void> started;
    std::promise<void> release;
    auto go = release.get_future();
    std::thread worker([&started, go = std::move(go), mark = AwaitedWork()]() mutable {
        started.set_value();
        go.wait();
        mark.finish();
    });
    started.get_future().wait();
    EXPECT_EQ(AwaitedWork::pending(), 1u);
    release.set_value();
    EXPECT_TRUE(AwaitedWork::waitForPending(60));
    EXPECT_EQ(AwaitedWork::pending(), 0u);
    worker.join();
}

TEST(AwaitedWork, AMarkOlderThanTheLimitIsGivenUpOnceAndHoldsNothingBackAfterwards) {
    AwaitedWork stuck;
    // Long enough that a loaded machine does not age the mark past the limit before the wait
    // begins, which would let it go without waiting.
    EXPECT_FALSE(AwaitedWork::waitForPending(0.5));
    EXPECT_TRUE(AwaitedWork::waitForPending(0.5));
    EXPECT_EQ(AwaitedWork::pending(), 1u);
}

TEST(AwaitedWork, WaitingOnTheMainThreadTurnsTheMainLoopsPollersThatDriveTheWork) {
    // Work that only a poller of the main loop moves on (another library's event loop): the
    // wait keeps polling, so the mark ends long before the limit, and the wait ends with it,
    // polling no more.
    auto& loop = foundation::RunLoop::main();
    std::optional<AwaitedWork> mark(std::in_place);
    int polls = 0;
    auto id = loop.addPoller([&] {
        if (++polls == 3)
            mark.reset();
    });
    EXPECT_TRUE(AwaitedWork::waitForPending(30));
    loop.removePoller(id);
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(mark);
}

TEST(AwaitedWork, AMarkThatAnObjectMadeBeforeAnyOtherMarkEndsAtExitEndsCleanly) {
    // Exit is for the whole process: it runs in a child of its own, where no mark was made
    // before this one. A static made before the first mark is destroyed after the statics
    // that first mark brought about.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::optional<AwaitedWork> held;
            held.emplace();
            std::exit(AwaitedWork::pending() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
