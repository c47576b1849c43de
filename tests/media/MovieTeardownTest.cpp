#include <media/MovieTeardown.hpp>

#include <foundation/AwaitedWork.hpp>
#include <support/Child.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using media::MovieTeardown;

namespace {

// A gate a piece of work waits at until the test opens it: a teardown slow to end.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ {false};
};

// What a piece of work saw: the order it ran in and the thread it ran on.
struct Runs {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;

    std::function<void()> work(int number) {
        return [this, number] {
            std::lock_guard lock(mutex);
            order.push_back(number);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// An object that says on which thread it was destroyed.
struct Held {
    std::thread::id* destroyedOn {nullptr};
    ~Held() { *destroyedOn = std::this_thread::get_id(); }
};

}

// Work given while the thread is held up by earlier work returns at once, and runs after it in
// the order given, off the thread that gave it; an object handed over is destroyed there, and a
// null one is nothing given. The work is awaited until it is done.
TEST(MovieTeardown, RunsWorkInOrderOffTheGivingThreadWithoutHoldingIt) {
    MovieTeardown teardown;
    Gate gate;
    Runs runs;
    std::size_t const awaited = foundation::AwaitedWork::pending();
    teardown.give([&gate] { gate.wait(); });
    teardown.give(runs.work(1));
    std::thread::id destroyedOn;
    auto held = std::make_unique<Held>();
    held->destroyedOn = &destroyedOn;
    teardown.tearDown(std::move(held));
    teardown.tearDown(std::unique_ptr<Held>());
    teardown.give(runs.work(2));
    // Given, none of it ran: the thread waits at the gate.
    {
        std::lock_guard lock(runs.mutex);
        EXPECT_TRUE(runs.order.empty());
    }
    EXPECT_EQ(destroyedOn, std::thread::id());
    EXPECT_EQ(foundation::AwaitedWork::pending(), awaited + 4);
    gate.open();
    teardown.waitUntilDone();
    EXPECT_EQ(runs.order, (std::vector<int> {1, 2}));
    ASSERT_EQ(runs.threads.size(), 2u);
    EXPECT_NE(runs.threads[0], std::this_thread::get_id());
    EXPECT_EQ(runs.threads[1], runs.threads[0]);
    EXPECT_EQ(destroyedOn, runs.threads[0]);
    EXPECT_EQ(foundation::AwaitedWork::pending(), awaited);
}

// Ended by end() or by its destruction, the object runs every piece given before, held up as
// the thread was when its end began, and ends its thread; work given after end() runs at once
// on the thread that gives it.
TEST(MovieTeardown, ItsEndRunsWhatWasGivenAndLaterWorkRunsAtOnce) {
    for (bool const destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "end()");
        auto teardown = std::make_unique<MovieTeardown>();
        Gate gate;
        Runs runs;
        teardown->give([&gate] { gate.wait(); });
        teardown->give(runs.work(1));
        teardown->give(runs.work(2));
        // The gate opens from another thread once the end has begun (or soon before it).
        std::thread opener([&gate] { gate.open(); });
        if (destroyed)
            teardown.reset();
        else
            teardown->end();
        opener.join();
        EXPECT_EQ(runs.order, (std::vector<int> {1, 2}));
        if (destroyed)
            continue;
        teardown->give(runs.work(3));
        ASSERT_EQ(runs.order, (std::vector<int> {1, 2, 3}));
        EXPECT_EQ(runs.threads[2], std::this_thread::get_id());
        // Again, nothing to do.
        teardown->end();
    }
}

// A program that exits while the shared teardown is held up by slow work, with more given after
// it (here the test program, run afresh, whose test gives the work and returns, the program then
// leaving main with nothing of its own ended): every piece completes before the program is gone.
TEST(MovieTeardown, AProgramExitingCompletesTheTeardownsUnderWay) {
    constexpr char const* variable = "QUILLABY_TEST_TORN_DOWN";
    if (test::inAFreshProcess()) {
        auto& teardown = MovieTeardown::shared();
        teardown.give([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
        teardown.give([written = std::string(std::getenv(variable))] {
            std::ofstream(written) << "torn down";
        });
        return;
    }
    test::TempDir dir;
    auto const written = dir.path() / "written";
    ::setenv(variable, written.c_str(), 1);
    auto const run = test::runThisTestInAFreshProcess();
    ::unsetenv(variable);
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream file(written);
    std::string said;
    std::getline(file, said);
    EXPECT_EQ(said, "torn down");
}
