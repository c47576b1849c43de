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
#include <functional>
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

// Waits on peer's socket for an answer that never comes, within a deadline of seconds in the
// peer's time; the seconds of wall time the wait lasted, or -1 when it ended otherwise.
double waitFor(Peer const& peer, double seconds) {
    auto const start = Clock::now();
    char byte;
    if (media::moviechannel::receive(
            peer.socket, &byte, 1, nullptr, Deadline(seconds, int(peer.pid))))
        return -1;
    return secondsSince(start);
}

constexpr double bound = 1;
// How long a task is kept from its processor, or stopped.
constexpr double held = 3;
// The look at the deadline's counts comes every quarter of a second: a wait kept or stopped
// is caught to within that, and to within the first look, a quarter of a second in (a wall
// clock's bound would pass as the task kept runs again, some held seconds in).
constexpr double lookSlack = 0.6;
// On a machine busy with other work, any wait may last longer: the bound counts the
// process's own time.
constexpr double busyRoom = 10;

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
        double const waited = waitFor(peer, bound);
        EXPECT_GE(waited, bound - 0.05);
        EXPECT_LE(waited, bound + busyRoom);
    }
}

// A process kept from its processor (behind busy threads there, for held seconds), the
// waiting thread kept from its own, or the waiting process stopped for held seconds: the
// wait lasts its bound beyond that time, where a wall clock's bound would have passed in it.
// The waiting thread kept still sleeps between its looks at the deadline whenever it is let
// run (a process may answer then): that time counts, and its wait lasts at least held.
TEST(MovieDeadline, TimeAProcessOrItsWaiterWasKeptFromRunningIsNotCounted) {
    int const processor = test::crowdedProcessor();
    struct Case {
        char const* name;
        double least;
        std::function<double()> wait;
    };
    Case const cases[] = {
        {"the process kept from its processor", held + bound - lookSlack,
            [&] {
                Peer const peer(Peer::Does::Spin);
                if (peer.pid <= 0 || !test::keepBehind(peer.pid, processor))
                    return -1.0;
                test::ProcessorCrowd crowd(processor);
                std::thread leaving([&crowd] {
                    std::this_thread::sleep_for(std::chrono::duration<double>(held));
                    crowd.leave();
                });
                double const waited = waitFor(peer, bound);
                leaving.join();
                return waited;
            }},
        {"the waiting thread kept from its processor", held,
            [&] {
                Peer const peer(Peer::Does::Sleep);
                if (peer.pid <= 0)
                    return -1.0;
                // Kept behind the crowd once its wait has begun.
                std::atomic<pid_t> task {0};
                double waited = -1;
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
                waiter.join();
                return kept ? waited : -1.0;
            }},
        {"the waiting process stopped", held + bound - lookSlack,
            [&] {
                Peer const peer(Peer::Does::Sleep);
                int said[2];
                if (peer.pid <= 0 || ::pipe(said) != 0)
                    return -1.0;
                pid_t const waiter = ::fork();
                if (waiter == 0) {
                    ::alarm(60);
                    double const waited = waitFor(peer, bound);
                    (void)!::write(said[1], &waited, sizeof waited);
                    ::_exit(0);
                }
                ::close(said[1]);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(waiter, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::duration<double>(held));
                ::kill(waiter, SIGCONT);
                double waited = -1;
                if (::read(said[0], &waited, sizeof waited) != sizeof waited)
                    waited = -1;
                ::close(said[0]);
                ::waitpid(waiter, nullptr, 0);
                return waited;
            }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        double const waited = c.wait();
        EXPECT_GE(waited, c.least);
        EXPECT_LE(waited, held + bound + busyRoom);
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
