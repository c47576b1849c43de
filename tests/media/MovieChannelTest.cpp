// How long a wait for a decoding process lasts (moviechannel::Deadline): a bound counted in the
// time the process could have run. A process that sleeps, stops itself or spins is waited for
// its bound; one kept from its processor, or a waiting thread kept from its own or stopped, is
// waited for longer, by the time it was kept.
#include <media/MovieChannel.hpp>

#include "ProcessorCrowd.hpp"

#include <gtest/gtest.h>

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
#include <vector>

using media::moviechannel::Deadline;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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
            ::alarm(60);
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

// The seconds a task has waited in a run queue so far (its schedstat's second field), from the
// file /proc gives for it; 0 where it cannot be read.
double runQueueSeconds(std::string const& schedstat) {
    std::ifstream in(schedstat);
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(in >> ran >> waited))
        return 0;
    return double(waited) / 1e9;
}

// How long a wait lasted in wall time, and how much of it neither the peer nor the waiting
// thread could have run (their run-queue waits, and any time the waiter was stopped): the time
// the deadline must not count.
struct Waited {
    double wall {-1};
    double uncounted {0};
};

// Waits on peer's socket for an answer that never comes, within a deadline of seconds in the
// peer's time; wall is -1 when the wait ended otherwise.
Waited waitFor(Peer const& peer, double seconds) {
    auto const peerQueue = "/proc/" + std::to_string(peer.pid) + "/schedstat";
    auto const ownQueue = "/proc/thread-self/schedstat";
    double const queuedBefore = runQueueSeconds(peerQueue) + runQueueSeconds(ownQueue);
    auto const start = Clock::now();
    char byte;
    if (media::moviechannel::receive(
            peer.socket, &byte, 1, nullptr, Deadline(seconds, int(peer.pid))))
        return {};
    double const wall = secondsSince(start);
    return {wall, runQueueSeconds(peerQueue) + runQueueSeconds(ownQueue) - queuedBefore};
}

constexpr double bound = 1;
// How long a task is kept from its processor, or stopped.
constexpr double held = 3;
// The look at the deadline's counts comes every quarter of a second: a wait kept or stopped
// is caught to within that, and to within the first look, a quarter of a second in (a wall
// clock's bound would pass as the task kept runs again, some held seconds in).
constexpr double lookSlack = 0.6;
// A wait ends at its bound counted in the time the peer and its waiter could have run, to within
// a look at the deadline's counts (a quarter of a second) and the scheduler's last slices: on a
// machine busy with other work it lasts longer in wall time, by the time they waited for a
// processor, which the test reads from the same counts and takes off before it judges.
constexpr double countedRoom = 0.6;

// Judges a wait: it lasted at least least seconds, and in the time its peer and waiter could
// have run, its bound.
void expectWaited(Waited const& waited, double least) {
    EXPECT_GE(waited.wall, least);
    double const counted = waited.wall - waited.uncounted;
    EXPECT_GE(counted, bound - countedRoom)
        << "waited " << waited.wall << " s, of which " << waited.uncounted
        << " s neither the peer nor its waiter could run";
    EXPECT_LE(counted, bound + countedRoom)
        << "waited " << waited.wall << " s, of which " << waited.uncounted
        << " s neither the peer nor its waiter could run";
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

// A process kept from its processor (behind busy threads there, for held seconds), the
// waiting thread kept from its own, or the waiting process stopped for held seconds: the
// wait lasts its bound beyond that time, where a wall clock's bound would have passed in it.
// The waiting thread kept still sleeps between its looks at the deadline whenever it is let
// run (a process may answer then): that time counts, and how much of it there is depends on the
// slices the scheduler gives an idle task, so that wait is judged in the time counted only.
TEST(MovieDeadline, TimeAProcessOrItsWaiterWasKeptFromRunningIsNotCounted) {
    int const processor = test::crowdedProcessor();
    struct Case {
        char const* name;
        double least;
        std::function<Waited()> wait;
    };
    Case const cases[] = {
        {"the process kept from its processor", held + bound - lookSlack,
            [&] {
                Peer const peer(Peer::Does::Spin);
                if (peer.pid <= 0 || !test::keepBehind(peer.pid, processor))
                    return Waited {};
                test::ProcessorCrowd crowd(processor);
                std::thread leaving([&crowd, &peer] {
                    std::this_thread::sleep_for(std::chrono::duration<double>(held));
                    crowd.leave();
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
                bool const kept = test::keepBehind(task, processor);
                test::ProcessorCrowd crowd(processor);
                std::this_thread::sleep_for(std::chrono::duration<double>(held));
                crowd.leave();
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
                    ::alarm(60);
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
