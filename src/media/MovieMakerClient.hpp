#pragma once

#include <media/MovieProcess.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace media {

// The game's side of its maker of decoding processes (MovieMaker.hpp): it starts the maker at the
// first process asked for while the maker is held (MovieMakerHold), asks it for each decoding
// process, checks the copy it says it made, and ends it once the last hold has been gone for its
// linger (its group is among those ended at the exit meanwhile); a maker that ends while held is
// started again. One client a program (shared); any thread.
//
// A maker that could not be started, missed a bound (its greeting, a copy's making), said what no
// maker says or ended before it made its first process is a miss: it is ended at once, said in the
// log, and started again after the next 0, 1, 3, 7, 15, then 31 processes asked for of its
// program as its misses follow one another (each started anew meanwhile), so that a busy moment
// costs the maker no more than a movie or two, and a program that is no maker costs the movies a
// bound only now and then.
//
// The maker's word is not taken for the copy it made: the copy says its hello on its own socket as
// it leads its group, and the client takes the id the system gives as the hello's writer, one that
// is the game's child (its parent by the system's record too), leads its own group, started no
// earlier than the request (/proc/<pid>/stat's start, in clock ticks since the boot, against the
// request's time in the same ticks), is neither the maker nor a process the game holds already,
// and is the one the maker named. The credentials alone are not taken: a maker running as root
// may write any process's. A copy the client does not take as its own is ended with the maker:
// those still in the maker's group with it, the rest by their hellos, all reaped, however late a
// hello comes (past the client's wait for them, the linger's thread listens on the request's socket
// until its other end goes); nothing else is signalled. A maker that ends is reaped at once by the
// thread of its linger, which watches it.
//
// Requests (a start ahead, a process's making) take their turn, one at a time. The waits of a turn
// (the maker's greeting, its answer, the copy's hello, the end of what it made) run with the
// client's lock free: a hold taken or let go, the linger's end and the count of holds never wait
// for a maker. While a turn runs the maker is the turn's alone: a linger that ends meanwhile, or
// the last hold let go, ends it once the turn is over.
class MovieMakerClient {
public:
    // The program's client. Never destroyed: its maker is ended at the exit with the other groups.
    static MovieMakerClient& shared();
    // Whether decoding processes may be copies of a maker in this build.
    static bool usable();

    MovieMakerClient(MovieMakerClient const&) = delete;
    MovieMakerClient& operator=(MovieMakerClient const&) = delete;

    // A hold taken (the maker's linger called off) or let go (the linger starts with the last).
    void hold();
    void release();
    int holds() const;
    // How long the maker outlives its last hold from now on (MovieMakerHold::setLinger).
    void setLinger(double seconds);

    // Starts the maker of program now if none runs while held, and waits for its greeting.
    void startAhead(std::string const& program);
    // A decoding process of program made by the maker (makeMovieProcess in MovieProcess.hpp).
    pid_t make(
        std::string const& program, int ours, Descriptor* channel, Descriptor* rows, bool ahead);

private:
    using Clock = std::chrono::steady_clock;
    using Record = std::unique_ptr<MovieReader::Process>;
    class Turn;

    // Each program's misses in a row, and the processes asked for it still sits out.
    struct Misses {
        int count {0};
        int skip {0};
    };

    MovieMakerClient() = default;

    // Under the lock.
    Record settle();
    Record endLocked();
    Record lost(bool ofItself);
    void miss(std::string const& program, std::string const& why);
    void wakeThread() const;
    void startLingering();
    // The maker of program, running (started now if it was not) while held; false when there is
    // none. In a turn, the lock held, and free while the maker greets.
    bool ready(std::unique_lock<std::mutex>& lock, std::string const& program);
    // In a turn, the lock free.
    std::string start(std::string const& program, Record* started);
    // Why pid is no copy made for a request asked at since (in ticks since the boot) of the
    // maker: empty when it is this program's child (its parent, by the system's record), leads
    // its own group, started no earlier than the request and is neither the maker nor a process
    // the program holds already. Under childrenSettled.
    static std::string whyNoCopy(pid_t pid, pid_t maker, std::uint64_t since);
    // pid taken as the request's copy, its group listed: empty, or why it is not.
    static std::string takeCopy(pid_t pid, pid_t maker, std::uint64_t since);
    // pid ended and reaped when it is a copy made for the request given up: whether it was.
    static bool endStray(pid_t pid, pid_t maker, std::uint64_t since);
    void giveUp(std::unique_lock<std::mutex>& lock, MovieReader::Process& maker,
        std::uint64_t since, std::string const& program, int ours, std::string why,
        pid_t writer = 0);
    // The linger's thread.
    void watchMaker(int woken);

    mutable std::mutex mutex_;
    std::condition_variable turnOver_;
    // A turn runs.
    bool busy_ {false};
    // The maker, written under the lock; read without it by the turn, whose alone it is then.
    Record process_;
    std::string program_;
    bool madeOne_ {false};
    int holds_ {0};
    double linger_;
    // When the maker ends unless held again meanwhile; none while held or when there is none.
    std::optional<Clock::time_point> endAt_;
    // The process whose thread ends the maker when its linger is over.
    pid_t lingeringIn_ {0};
    // The thread's wake (an event counter), the maker's process descriptor it watches (-1 for
    // none), and the count of the makers started, by which it knows the one it watches.
    int wake_ {-1};
    int watch_ {-1};
    std::uint64_t generation_ {0};
    std::map<std::string, Misses> misses_;
    // The sockets of requests given up whose copies may still say their hellos, each with the
    // request's time (in ticks since the boot), handed to the linger's thread, which ends and
    // reaps each such copy and closes the socket once its other end has gone.
    struct Stray {
        int socket;
        std::uint64_t since;
    };
    std::vector<Stray> strays_;
};

}
