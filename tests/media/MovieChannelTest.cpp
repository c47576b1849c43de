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
// in a run queue (the first two fields of its schedstat), in seconds.
struct TaskLook {
    bool read {false};
    double ran {0};
    double waited {0};
};

// Looks at the task whose directory of /proc is task ("/proc/<pid>", "/proc/thread-self").
TaskLook lookAt(std::string const& task) {
    TaskLook look;
    std::ifstream schedstat(task + "/schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(schedstat >> ran >> waited))
        return look;
    look.ran = double(ran) / 1e9;
    look.waited = double(waited) / 1e9;
    look.read = true;
    return look;
}

// How long a wait lasted in wall time, how much of it the deadline must not count, and when it
// began and ended (on the steady clock, which every process reads alike: a case that stops the
// waiting process takes off the part of the stop that fell within the wait).
struct Waited {
    double wall {-1};
    double uncounted {0};
    Clock::time_point from;
    Clock::time_point to;
};

// The time a wait on the peer could have been counted in, from what the peer and the waiting
// thread did over the whole wait, read from their own counts as it begins and ends: the time the
// peer ran, and the time it was idle (neither running nor waiting to run) less the time the waiting
// thread waited in a run queue. Each peer here does one thing for the whole wait: one that spins
// is never idle, and is waited for the time it ran; one that sleeps or is stopped never runs, and
// is waited for the wall time less its waiter's run-queue waits. The deadline reads no counts
// before its first look (a quarter of a second in), and counts the time until then as the waiting
// thread slept in it, whatever the peer did: a peer that spins runs up to its share of that time
// more than the bound.
double uncountedOf(double wall, TaskLook const& peerBefore, TaskLook const& peerAfter,
    TaskLook const& waiterBefore, TaskLook const& waiterAfter) {
    double const ran = std::max(0.0, peerAfter.ran - peerBefore.ran);
    double const waited = std::max(0.0, peerAfter.waited - peerBefore.waited);
    double const idle = std::max(0.0, wall - ran - waited);
    double const away = std::max(0.0, waiterAfter.waited - waiterBefore.waited);
    return wall - ran - std::max(0.0, idle - away);
}

// Waits on peer's socket for an answer that never comes, within a deadline of seconds in the peer's
// time; wall is -1 when the wait ended otherwise, or keep, which is called before the deadline is
// made, failed. The counts are read once the deadline is made and as soon as the wait has ended,
// the waiting thread's last before the wait and first after it: a wait of the thread's for a
// processor while the counts are read is then taken off only when it falls within the wall time
// judged, and before the wait the deadline counts it (it sleeps until its first look, as far as
// it can tell).
Waited waitFor(Peer const& peer, double seconds, std::function<bool()> const& keep = {}) {
    if (keep && !keep())
        return {};
    std::string const peerTask = "/proc/" + std::to_string(peer.pid);
    std::string const waiterTask = "/proc/thread-self";
    Deadline const deadline(seconds, int(peer.pid));
    Waited waited;
    waited.from = Clock::now();
    auto const peerBefore = lookAt(peerTask);
    auto const waiterBefore = lookAt(waiterTask);
    char byte;
    bool const answered = media::moviechannel::receive(peer.socket, &byte, 1, nullptr, deadline);
    auto const waiterAfter = lookAt(waiterTask);
    waited.to = Clock::now();
    auto const peerAfter = lookAt(peerTask);
    if (answered || !peerBefore.read || !peerAfter.read || !waiterBefore.read || !waiterAfter.read)
        return {};
    waited.wall = std::chrono::duration<double>(waited.to - waited.from).count();
    waited.uncounted = uncountedOf(waited.wall, peerBefore, peerAfter, waiterBefore, waiterAfter);
    return waited;
}

constexpr double bound = 1;
// How long a task is kept from its processor, or stopped.
constexpr double held = 3;
// The look at the deadline's counts comes every quarter of a second: a wait kept or stopped
// is caught to within that, and to within the first look, a quarter of a second in (a wall
// clock's bound would pass as the task kept runs again, some held seconds in).
constexpr double lookSlack = 0.6;
// A wait ends at its bound counted in the time the peer could have run, to within a look at the
// deadline's counts (a quarter of a second), the scheduler's last slices and what a spinning peer
// ran before the deadline's first look: on a machine busy with other work it lasts longer in wall
// time, by the time not to count, which the test reads from the peer's and the waiting thread's
// own counts (uncountedOf) and takes off before it judges.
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
                if (peer.pid <= 0)
                    return Waited {};
                // began tells once the waiting process's wait begins, said what it waited.
                int began[2];
                int said[2];
                if (::pipe(began) != 0)
                    return Waited {};
                if (::pipe(said) != 0) {
                    ::close(began[0]);
                    ::close(began[1]);
                    return Waited {};
                }
                pid_t const waiter = ::fork();
                if (waiter == 0) {
                    ::alarm(guardSeconds);
                    auto const waited = waitFor(peer, bound, [&] {
                        char const begins = 1;
                        return ::write(began[1], &begins, 1) == 1;
                    });
                    (void)!::write(said[1], &waited, sizeof waited);
                    ::_exit(0);
                }
                ::close(began[1]);
                ::close(said[1]);
                Waited waited;
                char begins;
                if (waiter > 0 && ::read(began[0], &begins, 1) == 1) {
                    // Stopped past the deadline's first look, from the moment its parent is told
                    // it has stopped (it may wait to run before it stops, and that wait it counts
                    // itself) to the moment before it is let run again: the time it was stopped,
                    // to within its parent's own wait to be woken.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    ::kill(waiter, SIGSTOP);
                    int status = 0;
                    bool const stopped
                        = ::waitpid(waiter, &status, WUNTRACED) == waiter && WIFSTOPPED(status);
                    auto const stoppedFrom = Clock::now();
                    if (stopped)
                        std::this_thread::sleep_for(std::chrono::duration<double>(held));
                    auto const stoppedTo = Clock::now();
                    ::kill(waiter, SIGCONT);
                    if (stopped && ::read(said[0], &waited, sizeof waited) == sizeof waited
                        && waited.wall >= 0) {
                        // The part of the stop within the wait is the waiter's own not to count.
                        auto const from = std::max(stoppedFrom, waited.from);
                        auto const to = std::min(stoppedTo, waited.to);
                        if (to > from)
                            waited.uncounted += std::chrono::duration<double>(to - from).count();
                    } else {
                        waited = {};
                    }
                }
                ::close(began[0]);
                ::close(said[0]);
                if (waiter > 0)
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
