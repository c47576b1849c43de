/*
 * Drives one thread's work as a series of passes. runPassAt() polls the attached pollers, takes
 * the queued work and the due timers out under mutex_, then calls them with the mutex released.
 * run() and runUntil() alternate such a pass with waitForWork(), while runFor() on a manual clock
 * moves the clock instead of sleeping. Other threads reach a sleeping loop through wakeCount_,
 * which is raised under the same mutex that guards the work, the timers and the stop request. The
 * poller list has no lock and belongs to the loop's own thread.
 */
#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>
#include <foundation/Timer.hpp>

#include <algorithm>
#include <chrono>
#include <limits>

namespace foundation {

namespace {

// The longest single sleep; a loop with nothing due sleeps again after it.
constexpr double longestWait = 3600.0;

// How often runUntil() looks at its condition while nothing wakes the loop: the
// condition may be met by another thread that posts nothing to this loop.
constexpr double conditionCheckInterval = 0.01;

// Passes that runFor() makes at one instant of a manual clock before it moves
// the clock on anyway: work that keeps deferring itself with no delay would
// otherwise hold the simulated time still for ever.
constexpr int passesPerInstant = 10000;

// Holds one reference for the thread and drops it when the thread ends; a Ref kept elsewhere keeps
// the loop object alive beyond that.
thread_local base::Ref<RunLoop> threadLoop;

double realNow() {
    return RealClock().monotonic();
}

bool clockRunsByItself() {
    return dynamic_cast<RealClock*>(&Clock::current()) != nullptr;
}

}

RunLoop& RunLoop::main() {
    // Never destroyed: timers and work still held at exit may refer to other
    // process-wide objects that are already gone by then.
    static RunLoop* loop = base::make<RunLoop>().leak();
    return *loop;
}

RunLoop& RunLoop::current() {
    if (Thread::isMainThread())
        return main();
    if (!threadLoop)
        threadLoop = base::make<RunLoop>();
    return *threadLoop;
}

RunLoop::RunLoop() = default;

// A timer may outlive the loop that held it, so reset() clears each timer's pointer to this loop
// before the loop goes away.
RunLoop::~RunLoop() {
    reset();
}

// Empty work is dropped here because runPassAt() calls each item without checking it.
void RunLoop::perform(Work work) {
    if (!work)
        return;
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    wakeLocked();
}

std::size_t RunLoop::pendingWorkCount() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

void RunLoop::addTimer(base::Ref<Timer> timer) {
    if (!timer || !timer->isValid())
        return;
    std::lock_guard lock(mutex_);
    if (timer->loop_.load() == this)
        return;
    VERIFY_MSG(timer->loop_.load() == nullptr, "A timer can be scheduled on one run loop only.");
    // The order number breaks ties between equal fire dates in runPassAt(). It is set under the
    // lock, before the timer becomes visible in timers_.
    timer->order_ = nextOrder_++;
    timer->loop_.store(this);
    timers_.push_back(std::move(timer));
    wakeLocked();
}

bool RunLoop::containsTimer(Timer const& timer) const {
    std::lock_guard lock(mutex_);
    return timer.loop_.load() == this;
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void RunLoop::performAfterDelay(base::Object* target, Work work, double delay) {
    performAfterDelay(target, {}, nullptr, std::move(work), delay);
}

void RunLoop::performAfterDelay(
    base::Object* target, std::string selector, void const* argument, Work work, double delay) {
    base::Ref<base::Object> retainedTarget(target);
    auto timer = Timer::timer(
        delay,
        [retainedTarget, work = std::move(work)](Timer&) {
            if (work)
                work();
        },
        false);
    // The request keeps target as a bare pointer, used only for comparison; the reference captured
    // by the callback keeps the object alive. It must be filled in before addTimer(), since from
    // then on another thread's cancel may look at the timer.
    timer->request_ = Timer::PerformRequest {target, std::move(selector), argument};
    addTimer(std::move(timer));
}

void RunLoop::cancelPerformRequests(base::Object const* target) {
    if (!target)
        return;
    cancelMatching([target](Timer const& timer) {
        return timer.request_ && timer.request_->target == target;
    });
}

void RunLoop::cancelPerformRequests(
    base::Object const* target, std::string_view selector, void const* argument) {
    if (!target)
        return;
    cancelMatching([&](Timer const& timer) {
        auto const& request = timer.request_;
        return request && request->target == target && request->selector == selector
            && request->argument == argument;
    });
}

// Matching runs under mutex_, so matches must not call back into the loop. The references gathered
// in cancelled keep the timers alive until they are invalidated after the lock is released.
void RunLoop::cancelMatching(std::function<bool(Timer const&)> matches) {
    std::vector<base::Ref<Timer>> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (auto const& timer : timers_) {
            if (matches(*timer))
                cancelled.push_back(timer);
        }
    }
    for (auto const& timer : cancelled)
        timer->invalidate();
}

bool RunLoop::runUntil(std::function<bool()> done, double timeoutSeconds) {
    auto isDone = [&] { return done && done(); };
    // A negative timeout counts as 0, which still gives one full pass before the deadline is
    // checked.
    double deadline = realNow() + std::max(timeoutSeconds, 0.0);
    while (true) {
        if (isDone())
            return true;
        if (consumeStop())
            return false;
        runPassAt(Clock::current().monotonic());
        if (isDone())
            return true;
        if (consumeStop())
            return false;
        double remaining = deadline - realNow();
        // At the deadline the condition gets one last look; with a null done this answers false.
        if (remaining <= 0)
            return isDone();
        waitForWork(done ? std::min(remaining, conditionCheckInterval) : remaining);
    }
}

void RunLoop::runFor(double seconds) {
    // Written as a negated comparison so that NaN also becomes 0, as negative values do.
    if (!(seconds > 0))
        seconds = 0;
    auto* manual = dynamic_cast<ManualClock*>(&Clock::current());
    if (!manual) {
        runUntil(nullptr, seconds);
        return;
    }

    // With the clock at 10, seconds of 5 and timers at 12 and 20, passes run at 10, 12 and 15: the
    // clock advances by 2, then by 3 because 20 lies past the end, and the timer at 20 stays
    // scheduled.
    double end = manual->monotonic() + seconds;
    int passes = 0;
    bool warned = false;
    while (true) {
        if (consumeStop())
            return;
        runPassAt(manual->monotonic());
        // A callback may have moved the clock itself.
        double now = manual->monotonic();

        std::optional<double> next;
        bool dueNow;
        {
            std::lock_guard lock(mutex_);
            // Searching from minus infinity also finds overdue timers, which call for another pass
            // at this instant. The second search takes only dates strictly after now, so the clock
            // never advances by zero or backwards.
            auto earliest = earliestFireDateLocked(-std::numeric_limits<double>::infinity());
            dueNow = !work_.empty() || (earliest && *earliest <= now);
            next = earliestFireDateLocked(now);
        }
        if (dueNow) {
            // The 10000th pass at one instant falls through to the advance below. If the end is
            // already reached, runFor() returns there with the deferred work still queued.
            if (++passes < passesPerInstant)
                continue;
            if (!warned) {
                base::logLine("RunLoop: work keeps deferring itself at one instant; the clock "
                              "moves on");
                warned = true;
            }
        }
        passes = 0;
        if (now >= end)
            return;
        double target = next && *next <= end ? *next : end;
        manual->advance(target - now);
    }
}

bool RunLoop::runPending() {
    return runPassAt(Clock::current().monotonic());
}

void RunLoop::run() {
    while (true) {
        if (consumeStop())
            return;
        runPassAt(Clock::current().monotonic());
        if (consumeStop())
            return;
        waitForWork(longestWait);
    }
}

std::uint64_t RunLoop::addPoller(Work poll) {
    auto id = nextPollerId_++;
    pollers_.push_back({id, std::move(poll)});
    pollerCount_.store(pollers_.size());
    wake();
    return id;
}

void RunLoop::removePoller(std::uint64_t id) {
    auto it = std::find_if(
        pollers_.begin(), pollers_.end(), [id](Poller const& p) { return p.id == id; });
    if (it == pollers_.end())
        return;
    // Inside a poll the entry is only emptied, so the walk over the list stays valid.
    if (polling_)
        it->poll = nullptr;
    else
        pollers_.erase(it);
    // Entries emptied during a poll stay in the list until the walk ends, so only those that still
    // hold a function are counted. Otherwise waitForWork() would keep to the short poll interval
    // for pollers already removed.
    pollerCount_.store(std::count_if(
        pollers_.begin(), pollers_.end(), [](Poller const& p) { return bool(p.poll); }));
}

void RunLoop::runPollers() {
    // A poll that runs the loop again (a nested wait) does not poll again inside itself.
    if (polling_ || pollers_.empty())
        return;
    polling_ = true;
    // Needed on the normal and the throwing path alike: if polling_ stayed true, no poller would
    // run again.
    auto done = [this] {
        polling_ = false;
        std::erase_if(pollers_, [](Poller const& p) { return !p.poll; });
    };
    try {
        // Walks by index and calls a copy, because a poll may add a poller and reallocate the
        // list, or remove itself and empty its own entry. The size is read anew each time, so a
        // poller added during the walk is polled in it too.
        for (std::size_t i = 0; i < pollers_.size(); ++i) {
            if (pollers_[i].poll) {
                auto poll = pollers_[i].poll;
                poll();
            }
        }
    } catch (...) {
        done();
        throw;
    }
    done();
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wakeLocked();
}

void RunLoop::reset() {
    std::deque<Work> work;
    std::vector<base::Ref<Timer>> timers;
    {
        std::lock_guard lock(mutex_);
        // Swapping into locals lets the work and its captures be destroyed after the lock is
        // released.
        work.swap(work_);
        timers.swap(timers_);
        for (auto const& timer : timers)
            timer->loop_.store(nullptr);
        stopRequested_ = false;
    }
    // Outside the lock: releasing a callback may run destructors that use this loop.
    for (auto const& timer : timers)
        timer->invalidate();
}

bool RunLoop::runPassAt(double now) {
    struct Due {
        double date;
        std::uint64_t order;
        base::Ref<Timer> timer;
    };
    runPollers();
    std::deque<Work> work;
    std::vector<Due> due;
    {
        std::lock_guard lock(mutex_);
        work.swap(work_);
        for (auto const& timer : timers_) {
            double date = timer->fireDate();
            // A timer whose callback is still running is left out, so a nested pass cannot fire it
            // again.
            if (timer->isValid() && timer->firing_ == 0 && date <= now)
                due.push_back({date, timer->order_, timer});
        }
    }
    std::sort(due.begin(), due.end(), [](Due const& a, Due const& b) {
        return a.date != b.date ? a.date < b.date : a.order < b.order;
    });

    for (std::size_t i = 0; i < work.size(); ++i) {
        // Moved out so that the item and what it captured are destroyed before the next item runs.
        Work item = std::move(work[i]);
        try {
            item();
        } catch (...) {
            // The exception leaves the loop; the work queued behind it stays queued.
            std::lock_guard lock(mutex_);
            // If the second of three items throws, the third goes back to the front, ahead of
            // anything the first one posted. The due timers were never taken out of timers_, so a
            // later pass finds them again.
            work_.insert(work_.begin(), std::make_move_iterator(work.begin() + i + 1),
                std::make_move_iterator(work.end()));
            throw;
        }
    }

    bool fired = false;
    for (auto const& entry : due) {
        auto const& timer = entry.timer;
        // An earlier callback of this pass may have moved, invalidated or taken
        // the timer off this loop.
        if (timer->loop_.load() != this || timer->fireDate() > now)
            continue;
        timer->fireNow(true, now);
        fired = true;
    }
    // Items are moved from but not erased, so work still has its original size here and tells
    // whether anything was queued.
    return fired || !work.empty();
}

void RunLoop::waitForWork(double maxSeconds) {
    std::unique_lock lock(mutex_);
    // Checked under the same lock that the wait releases, so work posted after the last pass is
    // either seen here or raises wakeCount_ and ends the sleep.
    if (!work_.empty() || stopRequested_)
        return;
    double wait = maxSeconds;
    if (auto next = earliestFireDateLocked(-std::numeric_limits<double>::infinity())) {
        double now = Clock::current().monotonic();
        if (*next <= now)
            return;
        // A manual clock moves only when a test says so; nothing to wait for then.
        if (clockRunsByItself())
            wait = std::min(wait, *next - now);
    }
    // With a poller attached, a wait of 0.2 seconds is cut to 0.005; the callers loop, so a
    // shortened sleep only means an extra pass.
    wait = std::clamp(wait, 0.0, pollerCount_.load() > 0 ? pollInterval : longestWait);
    std::uint64_t seen = wakeCount_;
    wakeUp_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return wakeCount_ != seen; });
}

bool RunLoop::consumeStop() {
    std::lock_guard lock(mutex_);
    // Reading the request clears it, so one stop() ends one running loop and an outer one carries
    // on.
    return std::exchange(stopRequested_, false);
}

std::optional<double> RunLoop::earliestFireDateLocked(double after) const {
    std::optional<double> earliest;
    for (auto const& timer : timers_) {
        // Timers that are firing must be skipped as in runPassAt(): a nested loop would otherwise
        // see one as due, refuse to fire it and spin without sleeping.
        if (!timer->isValid() || timer->firing_ > 0)
            continue;
        double date = timer->fireDate();
        if (date > after && (!earliest || date < *earliest))
            earliest = date;
    }
    return earliest;
}

void RunLoop::removeTimer(Timer& timer) {
    // Declared outside the locked block so that a last reference is released only after mutex_ is
    // free.
    base::Ref<Timer> removed;
    {
        std::lock_guard lock(mutex_);
        if (timer.loop_.load() != this)
            return;
        timer.loop_.store(nullptr);
        auto it = std::find(timers_.begin(), timers_.end(), &timer);
        if (it != timers_.end()) {
            removed = std::move(*it);
            timers_.erase(it);
        }
        wakeLocked();
    }
}

// The caller holds mutex_. A sleeper compares the counter with the value it saw before waiting, so
// a spurious wake-up does not end its sleep.
void RunLoop::wakeLocked() {
    ++wakeCount_;
    wakeUp_.notify_all();
}

void RunLoop::wake() {
    std::lock_guard lock(mutex_);
    wakeLocked();
}

}
