#include <media/MovieProcess.hpp>
#include <media/MovieTeardown.hpp>

#include <base/Log.hpp>
#include <foundation/AwaitedWork.hpp>

#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace media {

namespace {

struct Shared {
    std::mutex mutex;
    MovieTeardown* teardown {nullptr};
    // The program whose teardown it is: a forked copy, in which its thread does not run, makes
    // another.
    pid_t owner {0};
};

// Never destroyed: the exit's handler ends the teardown after the program's statics may be gone.
Shared& theShared() {
    static auto* const shared = new Shared;
    return *shared;
}

}

MovieTeardown::~MovieTeardown() {
    end();
}

MovieTeardown& MovieTeardown::shared() {
    auto& shared = theShared();
    std::lock_guard lock(shared.mutex);
    if (!shared.teardown || shared.owner != ::getpid()) {
        // A forked copy's inherited one is left as it is: its thread is its parent's.
        shared.teardown = new MovieTeardown;
        shared.teardown->shared_ = true;
        shared.owner = ::getpid();
    }
    return *shared.teardown;
}

void MovieTeardown::endSharedForExit() {
    auto& shared = theShared();
    MovieTeardown* teardown = nullptr;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.owner == ::getpid())
            teardown = shared.teardown;
    }
    if (teardown)
        teardown->end();
}

void MovieTeardown::give(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (!ending_ && !thread_.joinable()) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (std::system_error const&) {
                base::logLine("No thread could be started to tear movies down on");
            }
            // Registered once the thread runs, after whatever the work's objects were made
            // with: it runs at exit before their clean-up.
            if (thread_.joinable() && shared_) {
                static bool const registered = std::atexit(endSharedForExit) == 0;
                (void)registered;
            }
        }
        if (thread_.joinable() && !ending_) {
            work_.push_back({std::move(work), {}});
            given_.notify_one();
            return;
        }
    }
    work();
}

void MovieTeardown::serve() {
    // Signals are for the program's other threads, as on the threads that start decoding
    // processes: this one ends and reaps them.
    keepSignalsFromThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        given_.wait(lock, [this] { return !work_.empty() || ending_; });
        if (work_.empty())
            return;
        auto next = std::move(work_.front());
        work_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            next.run();
        } catch (std::exception const& error) {
            base::logLine(std::string("A movie's teardown failed: ") + error.what());
        }
        // What the work holds goes here too, before its mark ends.
        next.run = nullptr;
        next.mark.finish();
        lock.lock();
        busy_ = false;
        done_.notify_all();
    }
}

void MovieTeardown::waitUntilDone() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return work_.empty() && !busy_; });
}

void MovieTeardown::end() {
    std::thread thread;
    {
        std::unique_lock lock(mutex_);
        if (ending_) {
            // Another thread ends it: it has ended once that one returns.
            done_.wait(lock, [this] { return ended_; });
            return;
        }
        ending_ = true;
        given_.notify_all();
        thread = std::move(thread_);
    }
    // The thread runs what was given before it ends.
    if (thread.joinable())
        thread.join();
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    done_.notify_all();
}

}
