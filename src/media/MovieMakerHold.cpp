#include <media/MovieChannel.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieProcess.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace media {

namespace {

// Whether decoding processes may be copies of a maker (MovieMaker.hpp). Not under
// ThreadSanitizer, whose runtime runs a thread of its own in the maker: a copy made while it
// held one of the runtime's locks would wait on it for ever.
#if defined(__SANITIZE_THREAD__)
constexpr bool makerUsable = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool makerUsable = false;
#else
constexpr bool makerUsable = true;
#endif
#else
constexpr bool makerUsable = true;
#endif

// The state letter of process pid ('T' stopped, 'R' running, ...); 0 when it cannot be read.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    auto const name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : 0;
}

// Seconds as the log says them, to a tenth.
std::string tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The maker of this program's decoding processes: started at the first process asked for while
// it is held (MovieMakerHold), it lasts until the last hold has been gone for its linger (its
// group is among those ended at the exit meanwhile), and is started again if it ends while held.
// One that could not be started, missed a bound (its greeting, a copy's making), said what no
// maker says or ended before it made its first process is a miss: it is ended at once, said in the
// log, and started again after the next 0, 1, 3, 7, 15, then 31 processes asked for of its
// program as its misses follow one another (each started anew meanwhile), so that a busy moment
// costs the maker no more than a movie or two, and a program that is no maker costs the movies a
// bound only now and then. One request at a time.
//
// The maker's word is not taken for the copy it made: the copy says its hello on its own socket as
// it leads its group, and the game takes the id the system gives as the hello's writer, one that
// is its child, leads its own group, is neither the maker nor a process it holds already, and is
// the one the maker named. A copy the game does not take as its own is ended with the maker: those
// still in the maker's group with it, the rest by their hellos, all reaped; nothing else is
// signalled. A maker that ends is reaped at once by the thread of its linger, which watches it.
struct Maker {
    using Clock = std::chrono::steady_clock;
    // The longest a maker may take to greet, in its own time.
    static constexpr double greetingSeconds = 1;
    // The longest the game waits, as it gives up a copy's making, for the hellos of the copies the
    // maker made: in all but a moment, any copy has said it before the maker is reaped.
    static constexpr double strayHelloSeconds = 1;
    // A first answer later than this (wall time) is said in the log: the movie it is for starts
    // late.
    static constexpr double slowFirstAnswer = 1;
    // The most processes asked for that a missed program sits out.
    static constexpr int mostSkipped = 31;
    std::mutex mutex;
    std::unique_ptr<MovieReader::Process> process;
    std::string program;
    bool madeOne {false};
    int holds {0};
    double linger {MovieMakerHold::lingerSeconds};
    // When the maker ends unless held again meanwhile; none while held or when there is none.
    std::optional<Clock::time_point> endAt;
    pid_t lingeringIn {0}; // the process whose thread ends the maker when its linger is over
    // The thread's wake (an event counter), the maker's process descriptor it watches (-1 for
    // none), and the count of the makers started, by which it knows the one it watches.
    int wake {-1};
    int watch {-1};
    std::uint64_t generation {0};
    // Each program's misses in a row, and the processes asked for it still sits out.
    struct Misses {
        int count {0};
        int skip {0};
    };
    std::map<std::string, Misses> misses;

    void hold() {
        std::lock_guard lock(mutex);
        ++holds;
        endAt.reset();
    }

    void release() {
        std::lock_guard lock(mutex);
        if (--holds > 0 || !process)
            return;
        if (linger <= 0 || lingeringIn != ::getpid()) {
            end();
            return;
        }
        endAt = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(linger));
        wakeThread();
    }

    void wakeThread() const {
        std::uint64_t const one = 1;
        if (wake >= 0 && lingeringIn == ::getpid())
            (void)!::write(wake, &one, sizeof one);
    }

    // The thread that ends the maker once its linger is over, and reaps it as soon as it ends: one
    // a process, started with its first maker (never as the program exits, when the last hold may
    // go), waiting for as long as the program lasts; its waits are for the maker's ends, never for
    // its work. Where none can be started, the maker ends as its last hold goes, and one that
    // ended is reaped as the next process is asked for. Under the lock.
    void startLingering() {
        if (lingeringIn == ::getpid())
            return;
        int const woken = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (woken < 0)
            return;
        try {
            std::thread([this, woken] { endLingering(woken); }).detach();
            lingeringIn = ::getpid();
            wake = woken;
        } catch (std::system_error const&) {
            ::close(woken);
        }
    }

    void endLingering(int woken) {
        keepSignalsFromThisThread();
        std::unique_lock lock(mutex);
        // Its own copy of the watched maker's descriptor, which end() may close meanwhile.
        Descriptor watched;
        std::uint64_t watching = generation - 1;
        for (;;) {
            if (watching != generation) {
                watched.close();
                watched.fd = watch < 0 ? -1 : ::fcntl(watch, F_DUPFD_CLOEXEC, 0);
                watching = generation;
            }
            int timeout = -1;
            if (endAt) {
                auto const left
                    = std::chrono::ceil<std::chrono::milliseconds>(*endAt - Clock::now());
                timeout = int(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
            }
            lock.unlock();
            pollfd looked[2] {{woken, POLLIN, 0}, {watched.fd, POLLIN, 0}};
            while (::poll(looked, 2, timeout) < 0 && errno == EINTR) { }
            std::uint64_t count;
            (void)!::read(woken, &count, sizeof count);
            lock.lock();
            if (watching == generation && watched.fd >= 0 && looked[1].revents != 0)
                lost(groupListed(process->pid));
            else if (endAt && Clock::now() >= *endAt)
                end();
        }
    }

    void end() {
        endAt.reset();
        if (process && process->owner == ::getpid())
            process.reset();
        else
            (void)process.release();
        if (watch >= 0)
            ::close(std::exchange(watch, -1));
        ++generation;
        wakeThread();
        madeOne = false;
    }

    // The maker ended: reaped, and, when it ended of itself (not by the program's exit, which
    // takes its group off the list as it ends it), a miss if it had made no process yet.
    void lost(bool ofItself) {
        bool const early = !madeOne;
        std::string const ended = program;
        end();
        if (!ofItself)
            return;
        if (early)
            miss(ended, "ended before it made a process");
        else
            base::logLine("The maker of decoding processes " + ended
                + " ended; it is started again for the next process asked for");
    }

    // Notes a miss of program's maker, and says it in the log.
    void miss(std::string const& wanted, std::string const& why) {
        auto& missed = misses[wanted];
        ++missed.count;
        missed.skip = std::min((1 << std::min(missed.count - 1, 5)) - 1, mostSkipped);
        base::logLine("The maker of decoding processes " + wanted + " " + why
            + "; its decoding processes are started anew, and it is started again "
            + (missed.skip == 0 ? std::string("for the next one asked for")
                                : "after " + std::to_string(missed.skip) + " more"));
    }

    // Starts the maker of wanted: empty, or why it could not be.
    std::string start(std::string const& wanted) {
        Descriptor theirs;
        auto made = newProcessRecord(&theirs);
        if (!made)
            return "could not be started (no socket)";
        if (int const error
            = spawnProgram(wanted, moviechannel::makerArgument, theirs.fd, -1, &made->pid);
            error != 0) {
            made->pid = -1;
            return std::string("could not be started (") + std::strerror(error) + ")";
        }
        made->owner = ::getpid();
        made->leaderAlone = true;
        addGroup(made->pid, false);
        theirs.close();
        // A maker greets at once, before its libraries load: a program that is no maker (says
        // something else, nothing, or stops) is told within a second of its own time.
        moviechannel::MadeAnswer hello;
        auto const deadline = movieDeadlineAfter(greetingSeconds, made->pid);
        if (!moviechannel::receive(made->channel, &hello, sizeof hello, nullptr, deadline))
            return deadline.passed() ? "did not greet within its bound" : "ended before it greeted";
        if (hello.mark != moviechannel::madeAnswerMark || hello.pid != 0)
            return "greeted as no maker does";
        process = std::move(made);
        program = wanted;
        madeOne = false;
        startLingering();
        watch = int(::syscall(SYS_pidfd_open, process->pid, 0));
        ++generation;
        wakeThread();
        return {};
    }

    // The maker of program, running (started now if it was not) while held: false when there is
    // none. Under the lock.
    bool ready(std::string const& wanted) {
        if (!makerUsable || wanted.empty() || holds == 0)
            return false;
        if (process && (program != wanted || process->owner != ::getpid()))
            end();
        if (process) {
            bool const listed = groupListed(process->pid);
            if (!process->running())
                lost(listed);
        }
        if (process)
            return true;
        auto& missed = misses[wanted];
        if (missed.skip > 0) {
            --missed.skip;
            return false;
        }
        if (auto const why = start(wanted); !why.empty()) {
            miss(wanted, why);
            return false;
        }
        return true;
    }

    // Whether pid may be taken as a copy made by the maker: this program's child, leading its own
    // group, neither the maker nor a process this program holds already.
    bool mayBeCopy(pid_t pid) const {
        if (pid <= 1 || pid == process->pid || groupListed(pid))
            return false;
        siginfo_t ended {};
        int looked;
        while ((looked = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT)) < 0
            && errno == EINTR) { }
        return looked == 0 && ::getpgid(pid) == pid;
    }

    // Ends the copy, which mayBeCopy allowed, with its group, and reaps it.
    static void endCopy(pid_t pid) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }

    // Gives up the request whose copy's socket the game holds at ours: the maker is ended with
    // what is left in its group, reaped with them; then each copy that says its hello meanwhile
    // (writer, a copy that said it already, among them) is ended and reaped. A miss.
    void giveUp(std::string const& wanted, int ours, std::string why, pid_t writer = 0) {
        // A maker stopped or starving looks the same to the wait: said, before its end.
        if (char const state = processState(process->pid); state == 'T' || state == 't')
            why += ", stopped";
        else if (state == 'Z' || state == 0)
            why += ", ended";
        process->endWithGroup();
        if (writer > 0 && mayBeCopy(writer))
            endCopy(writer);
        // Only copies made hold the other end now: it ends once they have gone.
        auto const deadline = movieDeadlineAfter(strayHelloSeconds, 0);
        for (pid_t stray = 0; moviechannel::receiveCopyHello(ours, &stray, deadline); stray = 0) {
            if (mayBeCopy(stray))
                endCopy(stray);
        }
        end();
        miss(wanted, why);
    }

    // A decoding process of program made by the maker, handed channel and rows: its id; 0 when
    // no maker was asked, negative when the one asked made none the game takes.
    pid_t make(
        std::string const& wanted, int ours, Descriptor* channel, Descriptor* rows, bool ahead) {
        std::lock_guard lock(mutex);
        if (!ready(wanted))
            return 0;
        int const passed = 1;
        if (::setsockopt(ours, SOL_SOCKET, SO_PASSCRED, &passed, sizeof passed) != 0)
            return 0;
        moviechannel::MakeRequest request;
        request.mark = moviechannel::makeRequestMark;
        request.ahead = ahead ? 1 : 0;
        int const descriptors[2] = {channel->fd, rows->fd};
        auto const deadline = movieDeadlineAfter(MovieReader::openSeconds, process->pid);
        bool const sent = moviechannel::sendWithDescriptors(
            process->channel, &request, sizeof request, descriptors, 2, deadline);
        // Only the maker and what it makes hold them now: the socket ends once they have gone.
        channel->close();
        rows->close();
        if (!sent) {
            giveUp(wanted, ours,
                deadline.passed() ? "did not take a request within its bound"
                                  : "ended before it took a request");
            return -1;
        }
        // The first answer waits for the maker's libraries to load, in the maker's own time.
        moviechannel::MadeAnswer answer;
        auto const asked = Clock::now();
        bool const answered
            = moviechannel::receive(process->channel, &answer, sizeof answer, nullptr, deadline);
        double const waited = std::chrono::duration<double>(Clock::now() - asked).count();
        if (!answered) {
            giveUp(wanted, ours,
                deadline.passed() ? "answered nothing within its bound ("
                        + std::to_string(int(MovieReader::openSeconds)) + " s of its own time)"
                                  : "ended before it answered a request");
            return -1;
        }
        // A movie that waited for the maker's libraries says why it started late.
        if (!madeOne && waited >= slowFirstAnswer)
            base::logLine("The maker of decoding processes " + wanted + " made its first process "
                + tenths(waited) + " s after it was asked: its libraries were loading");
        if (answer.mark != moviechannel::madeAnswerMark) {
            giveUp(wanted, ours, "answered as no maker does");
            return -1;
        }
        if (answer.pid <= 0) {
            giveUp(
                wanted, ours, "made no process (" + std::string(std::strerror(answer.error)) + ")");
            return -1;
        }
        // The copy's hello, in the time of the process the maker named.
        pid_t writer = 0;
        if (!moviechannel::receiveCopyHello(
                ours, &writer, movieDeadlineAfter(MovieReader::openSeconds, answer.pid))) {
            giveUp(wanted, ours, "named a process that said no copy's hello");
            return -1;
        }
        if (writer != answer.pid || !mayBeCopy(writer)) {
            giveUp(wanted, ours,
                "named process " + std::to_string(answer.pid) + " for a copy that process "
                    + std::to_string(writer) + " said it was",
                writer);
            return -1;
        }
        int const unpassed = 0;
        ::setsockopt(ours, SOL_SOCKET, SO_PASSCRED, &unpassed, sizeof unpassed);
        madeOne = true;
        misses.erase(wanted);
        return writer;
    }
};

Maker& maker() {
    // Never destroyed: its process is ended at the exit with the other groups.
    static auto* made = new Maker;
    return *made;
}

}

MovieMakerHold::MovieMakerHold() {
    maker().hold();
}

MovieMakerHold::~MovieMakerHold() {
    maker().release();
}

void MovieMakerHold::startAhead() {
    auto const program = MovieReader::decodingProgram();
    auto& made = maker();
    std::lock_guard lock(made.mutex);
    made.ready(program);
}

int MovieMakerHold::holds() {
    auto& made = maker();
    std::lock_guard lock(made.mutex);
    return made.holds;
}

void MovieMakerHold::setLinger(double seconds) {
    auto& made = maker();
    std::lock_guard lock(made.mutex);
    made.linger = seconds;
    if (made.holds == 0 && (seconds <= 0 || made.endAt)) {
        if (seconds <= 0)
            made.end();
        else
            made.endAt = Maker::Clock::now()
                + std::chrono::duration_cast<Maker::Clock::duration>(
                    std::chrono::duration<double>(seconds));
        made.wakeThread();
    }
}

bool MovieReader::processesAreCopies() {
    return makerUsable;
}

pid_t makeMovieProcess(
    std::string const& program, int ours, Descriptor* channel, Descriptor* rows, bool ahead) {
    return maker().make(program, ours, channel, rows, ahead);
}

}
