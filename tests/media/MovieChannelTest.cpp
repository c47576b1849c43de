// How long a wait for a decoding process lasts (moviechannel::Deadline): a bound counted in the
// time the process could have run. A process that sleeps, stops itself or spins is waited for its
// bound; one kept from its processor is waited for longer, by the time it was kept, and so is one
// whose waiting thread is kept from its own processor or stopped while the process is idle. The
// time the process runs always counts: one that spins among a crowd is ended once it has run for
// its bound, however long its waiting thread is kept from running.
#include <media/MovieChannel.hpp>

#include "ProcessorCrowd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using media::moviechannel::Deadline;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How long a peer, or a forked waiter, lives at most (its alarm): far past any wait the deadline
// allows here, even on a machine busy with other work, so that a wait that does not end at its
// bound ends at this guard and fails its judgement rather than hanging the test.
constexpr unsigned guardSeconds = 120;

// A process holding the other end of a socket that never answers on it, doing what it is told
// instead: sleeping, stopping itself or spinning. Ended and reaped with the object.
struct Peer {
    enum class Does { Sleep, StopItself, Spin };
    pid_t pid {-1};
    int socket {-1};

    explicit Peer(Does does) {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::alarm(guardSeconds);
            if (does == Does::StopItself)
                ::raise(SIGSTOP);
            if (does == Does::Spin) {
                std::atomic<unsigned long> turns {0};
                for (;;)
                    turns.fetch_add(1, std::memory_order_relaxed);
            }
            for (;;)
                ::pause();
        }
        ::close(sockets[1]);
        socket = sockets[0];
    }
    ~Peer() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (socket >= 0)
            ::close(socket);
    }
};

// What /proc says of a task (a process's first, or a thread) at a look: its time on a processor and
// in a run queue (the first two fields of its schedstat), the times it was put on a processor (the
// third) and whether it is runnable (R in its stat).
struct TaskLook {
    bool read {false};
    double ran {0};
    double waited {0};
    unsigned long long runs {0};
    bool runnable {false};
};

// Looks at the task whose directory of /proc is task ("/proc/<pid>", "/proc/self/task/<tid>").
TaskLook lookAt(std::string const& task) {
    TaskLook look;
    std::ifstream schedstat(task + "/schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(schedstat >> ran >> waited >> look.runs))
        return look;
    std::ifstream statFile(task + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    auto const nameEnd = stat.rfind(')');
    look.runnable
        = nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'R';
    look.ran = double(ran) / 1e9;
    look.waited = double(waited) / 1e9;
    look.read = true;
    return look;
}

// A task's time on a processor and in a run queue between looks. Its schedstat takes a run-queue
// wait in only once the wait ends: the wait under way, between looks that find the task runnable
// and not put on a processor since, is the time between them less what it ran, and is added until
// the count takes it in (the two together grow as the wait does).
class TaskTimes {
public:
    explicit TaskTimes(std::string task)
        : task_(std::move(task)) { }

    struct Between {
        double ran {0};
        double waited {0};
        // The times it was put on a processor so far.
        unsigned long long runs {0};
    };
    // What the task ran and waited since the last look, gap seconds ago (nothing at the first).
    Between look(double gap) {
        auto const now = lookAt(task_);
        if (!now.read || !last_.read) {
            last_ = now;
            waitingNow_ = 0;
            return {0, 0, now.runs};
        }
        double const ran = now.ran - last_.ran;
        double const waitedBefore = last_.waited + waitingNow_;
        if (now.runs == last_.runs && now.runnable && last_.runnable)
            waitingNow_ += std::max(0.0, gap - ran);
        else
            waitingNow_ = 0;
        last_ = now;
        return {
            std::max(0.0, ran), std::max(0.0, now.waited + waitingNow_ - waitedBefore), now.runs};
    }

private:
    std::string task_;
    TaskLook last_;
    double waitingNow_ {0};
};

// How long a wait lasted in wall time, and how much of it the deadline must not count
// (UncountedTime, and any time the waiter was stopped).
struct Waited {
    double wall {-1};
    double uncounted {0};
};

// The time a deadline on the peer must not count, as a thread beside the wait reads it every few
// tens of milliseconds: between each two looks, the peer's run-queue wait, and the waiting thread's
// run-queue wait as far as the peer was idle then (neither running nor waiting to run). The time
// the peer ran always counts. A wait of the peer's taken in at a later look than it began before
// makes the time it began in look idle and the time it is taken in more than full: what is past
// full is held against the idle that follows. Until the deadline's own first look (the waiter's
// first run a quarter of a second or more into the wait, when it wakes from its sleep) the deadline
// has read no counts: the waiter's run-queue wait counts whole then, and nothing of the peer's,
// whose counts are read from that look on. Any time the waiter was stopped the thread does not see
// (it is stopped with it); the case that stops it adds that time.
class UncountedTime {
public:
    UncountedTime(pid_t peer, pid_t waiter)
        : peer_("/proc/" + std::to_string(peer))
        , waiter_("/proc/self/task/" + std::to_string(waiter))
        , looking_([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                std::lock_guard const lock(mutex_);
                if (done_)
                    return;
                if (begun_)
                    look();
            }
        }) { }
    ~UncountedTime() { stop(); }
    UncountedTime(UncountedTime const&) = delete;
    UncountedTime& operator=(UncountedTime const&) = delete;

    // The first look, as the wait begins.
    void begin() {
        std::lock_guard const lock(mutex_);
        first_ = lastLook_ = Clock::now();
        runsBeforeFirstLook_ = waiter_.look(0).runs;
        begun_ = true;
    }
    // The last look, as the wait has ended: the wall time since the first, and the time in it not
    // to count.
    Waited finish() {
        Waited waited;
        {
            std::lock_guard const lock(mutex_);
            look();
            waited = {std::chrono::duration<double>(lastLook_ - first_).count(), uncounted_};
            done_ = true;
        }
        stop();
        return waited;
    }

private:
    void stop() {
        {
            std::lock_guard const lock(mutex_);
            done_ = true;
        }
        if (looking_.joinable())
            looking_.join();
    }
    void look() {
        auto const now = Clock::now();
        double const gap = std::chrono::duration<double>(now - lastLook_).count();
        lastLook_ = now;
        auto const waiter = waiter_.look(gap);
        if (!deadlineLooked_) {
            uncounted_ += waiter.waited;
            if (now - first_ < firstLook) {
                runsBeforeFirstLook_ = waiter.runs;
            } else if (waiter.runs != runsBeforeFirstLook_) {
                deadlineLooked_ = true;
                peer_.look(0);
            }
            return;
        }
        auto const peer = peer_.look(gap);
        double const unexplained = gap - peer.ran - peer.waited;
        double const idle = std::max(0.0, unexplained - overfull_);
        overfull_ = std::max(0.0, overfull_ - unexplained);
        uncounted_ += peer.waited + std::min(waiter.waited, idle);
    }

    TaskTimes peer_;
    TaskTimes waiter_;
    std::mutex mutex_;
    Clock::time_point first_;
    Clock::time_point lastLook_;
    double uncounted_ {0};
    double overfull_ {0};
    // When the deadline's first look is due, whether the waiter has run since, and the times it was
    // put on a processor before.
    static constexpr auto firstLook = std::chrono::milliseconds(250);
    bool deadlineLooked_ {false};
    unsigned long long runsBeforeFirstLook_ {0};
    bool begun_ {false};
    bool done_ {false};
    std::thread looking_;
};

// Waits on peer's socket for an answer that never comes, within a deadline of seconds in the peer's
// time, from the first look at the time not to count to the last; wall is -1 when the wait ended
// otherwise, or keep, which is called once the looks at that time have started (so that their
// thread is not kept with the caller) and before the deadline is made, failed.
Waited waitFor(Peer const& peer, double seconds, std::function<bool()> const& keep = {}) {
    UncountedTime uncounted(peer.pid, ::gettid());
    if (keep && !keep())
        return {};
    Deadline const deadline(seconds, int(peer.pid));
    uncounted.begin();
    char byte;
    bool const answered = media::moviechannel::receive(peer.socket, &byte, 1, nullptr, deadline);
    auto const waited = uncounted.finish();
    return answered ? Waited {} : waited;
}

constexpr double bound = 1;
// How long a task is kept from its processor, or stopped.
constexpr double held = 3;
// The look at the deadline's counts comes every quarter of a second: a wait kept or stopped
// is caught to within that, and to within the first look, a quarter of a second in (a wall
// clock's bound would pass as the task kept runs again, some held seconds in).
constexpr double lookSlack = 0.6;
// A wait ends at its bound counted in the time the peer could have run, to within a look at the
// deadline's counts (a quarter of a second) and the scheduler's last slices: on a machine busy with
// other work it lasts longer in wall time, by the time not to count, which the test reads from the
// same counts beside the wait (UncountedTime) and takes off before it judges.
constexpr double countedRoom = 0.6;

// Judges a wait: it lasted at least least seconds, and in the time its peer could have run, its
// bound.
void expectWaited(Waited const& waited, double least) {
    EXPECT_GE(waited.wall, least);
    double const counted = waited.wall - waited.uncounted;
    EXPECT_GE(counted, bound - countedRoom)
        << "waited " << waited.wall << " s, of which " << waited.uncounted << " s not counted";
    EXPECT_LE(counted, bound + countedRoom)
        << "waited " << waited.wall << " s, of which " << waited.uncounted << " s not counted";
}

}

// A process that sleeps, stops itself or spins on a processor it has waits in no run queue:
// its wait ends at the bound, as a wall clock's would.
TEST(MovieDeadline, AProcessThatSleepsStopsOrSpinsIsWaitedForItsBound) {
    struct Case {
        char const* name;
        Peer::Does does;
    };
    Case const cases[] = {
        {"sleeps", Peer::Does::Sleep},
        {"stops itself", Peer::Does::StopItself},
        {"spins", Peer::Does::Spin},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Peer const peer(c.does);
        ASSERT_GT(peer.pid, 0);
        expectWaited(waitFor(peer, bound), bound - 0.05);
    }
}

// A process kept from its processor (behind busy threads there, for held seconds), or, while it
// sleeps, the waiting thread kept from its own or the waiting process stopped for held seconds: the
// wait lasts its bound beyond that time, where a wall clock's bound would have passed in it. The
// waiting thread kept still sleeps between its looks at the deadline whenever it is let run (a
// process may answer then): that time counts, and how much of it there is depends on the slices the
// scheduler gives an idle task, so that wait is judged in the time counted only. A process that
// spins among busy threads on its processor, with its waiting thread among them at the least
// priority for the whole wait, waits in the run queue most of the time and its waiter for longer
// than the process runs: the time it runs still counts, and its wait ends once it has run for its
// bound (a count that took off both waits would count next to nothing, and wait on it for ever).
TEST(MovieDeadline, TimeAProcessOrItsWaiterWasKeptFromRunningIsNotCounted) {
    int const processor = test::crowdedProcessor();
    struct Case {
        char const* name;
        double least;
        std::function<Waited()> wait;
    };
    Case const cases[] = {
        {"the process spins among a crowd, its waiting thread kept among it at the least priority",
            bound - 0.05,
            [&] {
                // Both among eight busy threads at the ordinary policy, as below, the waiting
                // thread at nice 19 (it ends with the case, and need not be raised again), where it
                // still runs beside other work: at SCHED_IDLE it ran once in seconds, so that a
                // moment's preemption kept it away for seconds. At nice 19 it waits for a
                // processor for longer than the process runs, and a count that took off both waits
                // whole waited on the process until its guard; at the ordinary priority the thread
                // waits a few milliseconds a look, and that count ended the wait a tenth late.
                Peer const peer(Peer::Does::Spin);
                if (peer.pid <= 0 || !test::placeOn(peer.pid, processor))
                    return Waited {};
                test::ProcessorCrowd crowd(processor);
                test::ProcessorCrowd more(processor);
                Waited waited;
                std::thread waiter([&] {
                    waited = waitFor(peer, bound, [&] { return test::placeLowOn(0, processor); });
                });
                waiter.join();
                return waited;
            }},
        {"the process kept from its processor", held + bound - lookSlack,
            [&] {
                // Among eight busy threads at the ordinary policy, where it gets about a ninth of
                // the processor: a peer put at SCHED_IDLE could not be let run again by a user
                // who is not root, and beside other work would never run again.
                Peer const peer(Peer::Does::Spin);
                if (peer.pid <= 0 || !test::placeOn(peer.pid, processor))
                    return Waited {};
                test::ProcessorCrowd crowd(processor);
                test::ProcessorCrowd more(processor);
                std::thread leaving([&crowd, &more, &peer] {
                    std::this_thread::sleep_for(std::chrono::duration<double>(held));
                    crowd.leave();
                    more.leave();
                    test::letRun(peer.pid);
                });
                auto const waited = waitFor(peer, bound);
                leaving.join();
                return waited;
            }},
        {"the waiting thread kept from its processor", bound - 0.05,
            [&] {
                Peer const peer(Peer::Does::Sleep);
                if (peer.pid <= 0)
                    return Waited {};
                // Kept behind the crowd once its wait has begun.
                std::atomic<pid_t> task {0};
                Waited waited;
                std::thread waiter([&] {
                    task = ::gettid();
                    waited = waitFor(peer, bound);
                });
                while (task == 0)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // Among eight busy threads at the ordinary policy, as the peer above: a thread put
                // at SCHED_IDLE by a user who is not root could not be let run again.
                bool const kept = test::placeOn(task, processor);
                test::ProcessorCrowd crowd(processor);
                test::ProcessorCrowd more(processor);
                std::this_thread::sleep_for(std::chrono::duration<double>(held));
                crowd.leave();
                more.leave();
                test::letRun(task);
                waiter.join();
                return kept ? waited : Waited {};
            }},
        {"the waiting process stopped", held + bound - lookSlack,
            [&] {
                Peer const peer(Peer::Does::Sleep);
                int said[2];
                if (peer.pid <= 0 || ::pipe(said) != 0)
                    return Waited {};
                pid_t const waiter = ::fork();
                if (waiter == 0) {
                    ::alarm(guardSeconds);
                    auto const waited = waitFor(peer, bound);
                    (void)!::write(said[1], &waited, sizeof waited);
                    ::_exit(0);
                }
                ::close(said[1]);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(waiter, SIGSTOP);
                auto const stopped = Clock::now();
                std::this_thread::sleep_for(std::chrono::duration<double>(held));
                ::kill(waiter, SIGCONT);
                // The time it was stopped is the waiter's own not to count.
                double const stoppedFor = secondsSince(stopped);
                Waited waited;
                if (::read(said[0], &waited, sizeof waited) != sizeof waited)
                    waited = {};
                else
                    waited.uncounted += stoppedFor;
                ::close(said[0]);
                ::waitpid(waiter, nullptr, 0);
                return waited;
            }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        expectWaited(c.wait(), c.least);
    }
}

// A wait without a bound has none, and one whose bound is 0 has passed at once.
TEST(MovieDeadline, NoBoundOrABoundOfNothing) {
    Deadline const none;
    EXPECT_FALSE(none.bounded());
    EXPECT_FALSE(none.passed());
    EXPECT_EQ(none.sleepMilliseconds(), -1);
    Deadline const nothing(0, 0);
    EXPECT_TRUE(nothing.bounded());
    EXPECT_TRUE(nothing.passed());
}

// A message's descriptors ride on its first byte and come with it, the rest of its bytes after;
// a message with no descriptor, more than four or no bytes is not sent.
TEST(MovieChannel, DescriptorsRideOnAMessagesFirstByte) {
    using namespace media::moviechannel;
    struct Case {
        char const* name;
        int descriptors;
        std::size_t size;
        bool sent;
    };
    Case const cases[] = {
        {"one", 1, 24, true},
        {"two, as the maker is asked", 2, 24, true},
        {"four", 4, 1, true},
        {"none", 0, 24, false},
        {"five", 5, 24, false},
        {"no bytes", 1, 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int sockets[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        std::vector<int> handed;
        for (int i = 0; i < c.descriptors; ++i)
            handed.push_back(::dup(sockets[0]));
        std::vector<char> bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + i % 26);
        EXPECT_EQ(sendWithDescriptors(sockets[0], bytes.data(), bytes.size(), handed.data(),
                      c.descriptors, noDeadline),
            c.sent);
        if (c.sent) {
            std::vector<char> got(c.size);
            int received[4] = {-1, -1, -1, -1};
            int count = 0;
            bool truncated = false;
            ASSERT_EQ(
                receiveDescriptors(sockets[1], got.data(), 1, 0, received, 4, &count, &truncated),
                1);
            EXPECT_EQ(count, c.descriptors);
            EXPECT_FALSE(truncated);
            if (c.size > 1) {
                ASSERT_TRUE(receive(sockets[1], got.data() + 1, c.size - 1));
            }
            EXPECT_EQ(got, bytes);
            for (int i = 0; i < count && i < 4; ++i) {
                EXPECT_GE(received[i], 0);
                ::close(received[i]);
            }
        }
        for (int descriptor : handed)
            ::close(descriptor);
        ::close(sockets[0]);
        ::close(sockets[1]);
    }
}
