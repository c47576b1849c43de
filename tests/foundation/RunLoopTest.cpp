/*
 * Pins the order and timing rules of the main run loop for posted work, timers, pollers, stop and
 * reset. Most tests run under a manual clock, where runFor steps the time from one fire date to
 * the next without sleeping, while runUntil measures its timeout in real time. Work, stops and
 * timers may also come from another thread through RunLoop::main(), but their callbacks run on the
 * thread that turns the loop. A pass runs the pollers first and then the work that was queued when
 * it began.
 */
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Timer.hpp>

#include "MainLoopFixture.hpp"
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using foundation::RunLoop;
using foundation::Timer;

namespace {

class RunLoopTest : public test::MainLoopTest { };

// Reads real time apart from the loop's own clock, so that a test can measure a true wait while
// the manual clock stands still.
double realNow() {
    return foundation::RealClock().monotonic();
}

}

TEST_F(RunLoopTest, PerformedWorkRunsOnTheNextPassInPostingOrder) {
    std::vector<int> ran;
    loop().perform([&] { ran.push_back(1); });
    loop().perform([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());

    EXPECT_TRUE(loop().runPending());
    EXPECT_EQ(ran, (std::vector<int> {1, 2}));
    // The return value tells whether the pass ran anything: true for the two items above, false
    // now that the queue is empty.
    EXPECT_FALSE(loop().runPending());
}

TEST_F(RunLoopTest, WorkPostedDuringAPassWaitsForTheNextPass) {
    std::vector<std::string> ran;
    loop().perform([&] {
        ran.push_back("outer");
        loop().perform([&] { ran.push_back("inner"); });
    });
    // A pass takes only the work queued when it starts. Running "inner" in the same pass would let
    // work that posts itself again keep the pass from ending.
    loop().runPending();
    EXPECT_EQ(ran, (std::vector<std::string> {"outer"}));
    loop().runPending();
    EXPECT_EQ(ran, (std::vector<std::string> {"outer", "inner"}));
}

TEST_F(RunLoopTest, RunForStepsTheManualClockToEachFireDateAndEndsAtTheSpan) {
    double start = now();
    std::vector<double> seen;
    Timer::scheduledTimer(
        1.5, [&](Timer&) { seen.push_back(now() - start); }, false);
    Timer::scheduledTimer(
        0.5, [&](Timer&) { seen.push_back(now() - start); }, false);
    Timer::scheduledTimer(
        9.0, [&](Timer&) { seen.push_back(now() - start); }, false);

    // The timers were added out of order, so the order of the results comes from the fire dates:
    // 0.5, then 1.5. The one at 9.0 lies past the span.
    loop().runFor(2.0);

    EXPECT_EQ(seen, (std::vector<double> {0.5, 1.5}));
    // The clock ends at the full span of 2.0 and not at the last fire date, 1.5.
    EXPECT_DOUBLE_EQ(now(), start + 2.0);
    EXPECT_EQ(loop().timerCount(), 1u);
}

TEST_F(RunLoopTest, RunForFiresTimersThatCallbacksScheduleWithinTheSpan) {
    double start = now();
    std::vector<double> seen;
    Timer::scheduledTimer(
        1.0,
        [&](Timer&) {
            seen.push_back(now() - start);
            // Counts its second from the moment the outer timer fires, so it is due at 1.0 + 1.0 =
            // 2.0. runFor has to look for the next fire date again after each callback to find it.
            Timer::scheduledTimer(
                1.0, [&](Timer&) { seen.push_back(now() - start); }, false);
        },
        false);
    loop().runFor(3.0);
    EXPECT_EQ(seen, (std::vector<double> {1.0, 2.0}));
}

TEST_F(RunLoopTest, RunForOfZeroRunsWhatIsDueNowAndWhatThatDefersToNow) {
    double start = now();
    int ran = 0;
    loop().perform([&] {
        ++ran;
        loop().perform([&] { ++ran; });
    });
    // A span of zero still takes more than one pass: the outer work runs in the first and the
    // inner in the next, with the clock unmoved.
    loop().runFor(0);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(now(), start);
}

TEST_F(RunLoopTest, RunForMovesTheClockOnWhenWorkDefersItselfForEver) {
    test::LogCapture log;
    // Captures itself by reference, so each run queues the work again and the queue is never
    // empty.
    std::function<void()> again = [&] { loop().perform(again); };
    loop().perform(again);
    double start = now();

    // There must be a limit on the passes made at one moment; without it the clock would never
    // move on to start + 1.0.
    loop().runFor(1.0);

    EXPECT_DOUBLE_EQ(now(), start + 1.0);
    EXPECT_TRUE(log.contains("work keeps deferring itself"));
    // The queue still holds work that refers to the local function, so it is dropped before that
    // function goes.
    loop().reset();
}

TEST_F(RunLoopTest, RunUntilReturnsOnceDoneWithWorkPostedFromAnotherThread) {
    std::atomic<bool> done = false;
    std::thread poster([&] { RunLoop::main().perform([&] { done = true; }); });

    double began = realNow();
    EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, 30.0));
    // Shows that the condition ended the wait and not the 30-second timeout.
    EXPECT_LT(realNow() - began, 30.0);
    poster.join();
}

TEST_F(RunLoopTest, RunUntilTimesOutInRealTimeWhileTheManualClockStandsStill) {
    double start = now();
    double began = realNow();
    // The timeout has to run on real time: nothing moves the manual clock here, so a timeout
    // measured on it would never come.
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
    EXPECT_GE(realNow() - began, 0.05);
    EXPECT_EQ(now(), start);
}

TEST_F(RunLoopTest, RunReturnsAfterStopFromACallback) {
    int ran = 0;
    loop().perform([&] { ++ran; });
    loop().perform([&] { loop().stop(); });
    loop().run();
    EXPECT_EQ(ran, 1);
}

TEST_F(RunLoopTest, StopFromAnotherThreadWakesASleepingRun) {
    std::atomic<bool> running = false;
    // This work runs only once run() is turning the loop, so the other thread's stop comes after
    // the start. A stop made earlier is a different case, tested next.
    loop().perform([&] { running = true; });
    std::thread stopper([&] {
        while (!running)
            std::this_thread::yield();
        RunLoop::main().stop();
    });
    loop().run();
    stopper.join();
    EXPECT_TRUE(running);
}

TEST_F(RunLoopTest, StopWithNothingRunningMakesTheNextRunReturnAtOnce) {
    loop().stop();
    loop().run();
    // A stop with nothing running is remembered and used up by one run, so the second call needs a
    // stop of its own. runUntil then returns false, because its condition never held.
    loop().stop();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 30.0));
}

TEST_F(RunLoopTest, ResetInvalidatesTimersAndDropsQueuedWork) {
    int ran = 0;
    auto timer = Timer::scheduledTimer(
        1.0, [&](Timer&) { ++ran; }, true);
    loop().perform([&] { ++ran; });

    loop().reset();
    loop().runFor(5.0);

    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().timerCount(), 0u);
}

TEST_F(RunLoopTest, WorkThatThrowsLeavesTheWorkBehindItQueued) {
    std::vector<int> ran;
    loop().perform([] { throw std::runtime_error("failed"); });
    loop().perform([&] { ran.push_back(2); });

    // The throwing item has already left the queue when the exception reaches the caller, so the
    // next pass runs the second item and does not throw again.
    EXPECT_THROW(loop().runPending(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    loop().runPending();
    EXPECT_EQ(ran, (std::vector<int> {2}));
}

TEST_F(RunLoopTest, TimerCallbackThatThrowsLeavesItsTimerConsistent) {
    int calls = 0;
    auto timer = Timer::scheduledTimer(
        1.0,
        [&](Timer&) {
            ++calls;
            throw std::runtime_error("failed");
        },
        true);
    EXPECT_THROW(loop().runFor(1.0), std::runtime_error);
    EXPECT_TRUE(timer->isValid());
    // The repeating timer was set for its next date although its callback threw, so it fires once
    // more a second later and the count reaches 2.
    EXPECT_THROW(loop().runFor(1.0), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

// With the real clock the loop sleeps until the next timer rather than spinning.
TEST(RunLoopRealClock, RunSleepsUntilTheNextTimerIsDue) {
    RunLoop::main().reset();
    double began = realNow();
    auto timer = Timer::scheduledTimer(
        0.03, [](Timer&) { RunLoop::main().stop(); }, false);
    RunLoop::main().run();
    // Only a lower bound is checked, since a busy machine may wake the loop late.
    EXPECT_GE(realNow() - began, 0.03);
    EXPECT_FALSE(timer->isValid());

    began = realNow();
    RunLoop::main().runFor(0.03);
    EXPECT_GE(realNow() - began, 0.03);
    RunLoop::main().reset();
}

TEST_F(RunLoopTest, TimerAddedFromAnotherThreadFiresOnThisLoop) {
    std::thread::id firedOn;
    auto timer = Timer::timer(
        1.0, [&](Timer&) { firedOn = std::this_thread::get_id(); }, false);
    // Timer::timer only makes the timer; addTimer puts it on the loop. Joining at once makes sure
    // it is there before runFor looks for fire dates.
    std::thread([&] { RunLoop::main().addTimer(timer); }).join();

    loop().runFor(1.0);

    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST_F(RunLoopTest, PollersRunAtTheStartOfEveryPassUntilRemovedEvenFromWithinAPoll) {
    std::vector<std::string> order;
    // Declared ahead of the poller so that the lambda can refer to its own id, which is known only
    // after addPoller returns.
    std::uint64_t second = 0;
    auto first = loop().addPoller([&] { order.push_back("first"); });
    second = loop().addPoller([&] {
        order.push_back("second");
        // Removing itself and the other inside a poll: both stop from the next pass on.
        loop().removePoller(second);
    });
    loop().perform([&] { order.push_back("work"); });
    EXPECT_TRUE(loop().hasPollers());
    loop().runPending();
    EXPECT_EQ(order, (std::vector<std::string> {"first", "second", "work"}));
    order.clear();
    loop().runPending();
    // The second poller removed only itself, so the first is still called on this pass.
    EXPECT_EQ(order, (std::vector<std::string> {"first"}));
    loop().removePoller(first);
    // Removing an id that is already gone does nothing.
    loop().removePoller(first);
    EXPECT_FALSE(loop().hasPollers());
    loop().runPending();
    EXPECT_EQ(order, (std::vector<std::string> {"first"}));
}

TEST_F(RunLoopTest, WithAPollerTheLoopSleepsOnlyBrieflySoThePollerKeepsTurning) {
    int polls = 0;
    auto id = loop().addPoller([&] {
        if (++polls == 20)
            loop().stop();
    });
    // Nothing else is due: without the poller the loop would sleep an hour. The guard stops
    // it after five seconds; by then the poller has turned its twenty times only if the
    // loop slept briefly between them.
    std::atomic<bool> finished {false};
    std::thread guard([&] {
        // 500 waits of 10 ms make up the five seconds; checking the flag each time lets the join
        // below return soon after the loop ends.
        for (int i = 0; i < 500 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        loop().stop();
    });
    loop().run();
    finished = true;
    guard.join();
    loop().removePoller(id);
    EXPECT_EQ(polls, 20);
}
