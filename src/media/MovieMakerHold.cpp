#include <media/MovieChannel.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieProcess.hpp>

#include <base/Log.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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
// One that could not be started, or ended before it made its first process (its libraries would
// not load, say), is not tried again for its program: each movie then starts its own process,
// whose refusal says why. One request at a time.
struct Maker {
    using Clock = std::chrono::steady_clock;
    // The longest a maker may take to greet, in its own time.
    static constexpr double greetingSeconds = 1;
    // A first answer later than this (wall time) is said in the log: the movie it is for starts
    // late.
    static constexpr double slowFirstAnswer = 1;
    std::mutex mutex;
    std::condition_variable released;
    std::unique_ptr<MovieReader::Process> process;
    std::string program;
    bool madeOne {false};
    int holds {0};
    double linger {MovieMakerHold::lingerSeconds};
    // When the maker ends unless held again meanwhile; none while held or when there is none.
    std::optional<Clock::time_point> endAt;
    pid_t lingeringIn {0}; // the process whose thread ends the maker when its linger is over
    // The programs whose maker could not start or ended before it made a process.
    std::set<std::string> failedPrograms;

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
        released.notify_all();
    }

    // The thread that ends the maker once its linger is over: one a process, started with its
    // first maker (never as the program exits, when the last hold may go), waiting for as long as
    // the program lasts; its waits are for the maker's ends, never for its work. Where none can
    // be started, the maker ends as its last hold goes. Under the lock.
    void startLingering() {
        if (lingeringIn == ::getpid())
            return;
        try {
            std::thread([this] { endLingering(); }).detach();
            lingeringIn = ::getpid();
        } catch (std::system_error const&) { }
    }

    void endLingering() {
        keepSignalsFromThisThread();
        std::unique_lock lock(mutex);
        for (;;) {
            released.wait(lock, [this] { return endAt.has_value(); });
            auto const at = *endAt;
            if (!released.wait_until(lock, at, [this, at] { return endAt != at; })) {
                endAt.reset();
                end();
            }
        }
    }

    void end() {
        endAt.reset();
        if (process && process->owner == ::getpid())
            process.reset();
        else
            (void)process.release();
        madeOne = false;
    }

    bool start(std::string const& wanted) {
        Descriptor theirs;
        auto made = newProcessRecord(&theirs);
        if (!made)
            return false;
        if (spawnProgram(wanted, moviechannel::makerArgument, theirs.fd, -1, &made->pid) != 0) {
            made->pid = -1;
            return false;
        }
        made->owner = ::getpid();
        made->leaderAlone = true;
        addGroup(made->pid, false);
        // A maker greets at once, before its libraries load: a program that is no maker (says
        // something else, nothing, or stops) is told within a second of its own time, and each
        // movie then starts its process anew.
        moviechannel::MadeAnswer hello;
        if (!moviechannel::receive(made->channel, &hello, sizeof hello, nullptr,
                movieDeadlineAfter(greetingSeconds, made->pid))
            || hello.mark != moviechannel::madeAnswerMark || hello.pid != 0) {
            base::logLine("The decoding program " + wanted
                + " did not greet as a maker of decoding processes within its bound ("
                + std::to_string(int(greetingSeconds))
                + " s of its own time): each movie's decoding process is started anew");
            return false;
        }
        process = std::move(made);
        program = wanted;
        madeOne = false;
        startLingering();
        return true;
    }

    // The maker of program, running (started now if it was not) while held: false when there is
    // none. Under the lock.
    bool ready(std::string const& wanted) {
        if (!makerUsable || wanted.empty() || holds == 0)
            return false;
        if (process && (program != wanted || process->owner != ::getpid() || !process->running()))
            end();
        if (!process && (failedPrograms.contains(wanted) || !start(wanted))) {
            failedPrograms.insert(wanted);
            return false;
        }
        return true;
    }

    // A decoding process of program made by the maker, handed channel and rows; 0 when none.
    pid_t make(std::string const& wanted, int channel, int rows, bool ahead) {
        std::lock_guard lock(mutex);
        if (!ready(wanted))
            return 0;
        moviechannel::MakeRequest request;
        request.mark = moviechannel::makeRequestMark;
        request.ahead = ahead ? 1 : 0;
        int const descriptors[2] = {channel, rows};
        auto const deadline = movieDeadlineAfter(MovieReader::openSeconds, process->pid);
        bool const sent = moviechannel::sendWithDescriptors(
            process->channel, &request, sizeof request, descriptors, 2, deadline);
        moviechannel::MadeAnswer answer;
        // The first answer waits for the maker's libraries to load, in the maker's own time.
        auto const asked = Clock::now();
        bool const answered = sent
            && moviechannel::receive(process->channel, &answer, sizeof answer, nullptr, deadline);
        double const waited = std::chrono::duration<double>(Clock::now() - asked).count();
        // The process it names must be this program's child: a program that is no maker says
        // something else, and a maker says only what it made.
        bool const maker = answered && answer.mark == moviechannel::madeAnswerMark;
        siginfo_t ended {};
        bool const child = maker && answer.pid > 0
            && ::waitid(P_PID, id_t(answer.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0;
        if (!child) {
            bool const givenUp = !maker || !madeOne;
            if (givenUp)
                failedPrograms.insert(wanted);
            // Why, before its end: a maker stopped or starving looks the same to the wait.
            char const state = processState(process->pid);
            std::string why = !sent ? "took no request"
                : !answered         ? "answered nothing within its bound ("
                    + std::to_string(int(MovieReader::openSeconds)) + " s of its own time)"
                : !maker ? "answered what no maker says"
                         : "named a process that is not the game's child";
            if (state == 'T' || state == 't')
                why += ", stopped";
            else if (state == 'Z' || state == 0)
                why += ", ended";
            base::logLine("The maker of decoding processes " + wanted + " made no process after "
                + tenths(waited) + " s: it " + why + "; "
                + (givenUp ? "each movie's decoding process is started anew"
                           : "it is started again for the next"));
            end();
            return 0;
        }
        // A movie that waited for the maker's libraries says why it started late.
        if (!madeOne && waited >= slowFirstAnswer)
            base::logLine("The maker of decoding processes " + wanted + " made its first process "
                + tenths(waited) + " s after it was asked: its libraries were loading");
        madeOne = true;
        return pid_t(answer.pid);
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
        made.released.notify_all();
    }
}

bool MovieReader::processesAreCopies() {
    return makerUsable;
}

pid_t makeMovieProcess(std::string const& program, int channel, int rows, bool ahead) {
    return maker().make(program, channel, rows, ahead);
}

}
