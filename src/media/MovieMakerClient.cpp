#include <media/MovieChannel.hpp>
#include <media/MovieMakerClient.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieProcess.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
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

// The longest a maker may take to greet, in its own time.
constexpr double greetingSeconds = 1;
// The longest the game waits, as it gives up a copy's making, for the hellos of the copies the
// maker made: in all but a moment, any copy has said it before the maker is reaped.
constexpr double strayHelloSeconds = 1;
// A first answer later than this (wall time) is said in the log: the movie it is for starts late.
constexpr double slowFirstAnswer = 1;
// The most processes asked for that a missed program sits out.
constexpr int mostSkipped = 31;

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

// Now, in the clock ticks since the system's boot that /proc/<pid>/stat gives a process's start
// in: the system counts a start in nanoseconds since the boot and rounds it down to a tick, as
// this does, so a process started at this moment or after has a start no earlier than it (one
// started within the same tick before it may have the same).
std::uint64_t bootTicksNow() {
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    auto const hertz = std::uint64_t(::sysconf(_SC_CLK_TCK));
    return std::uint64_t(now.tv_sec) * hertz + std::uint64_t(now.tv_nsec) / (1000000000 / hertz);
}

// A process's parent and start (in clock ticks since the boot), as the system records them.
struct ProcessStart {
    pid_t parent {0};
    std::uint64_t ticks {0};
};

std::optional<ProcessStart> processStart(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The fields after the name, which may hold anything but ends with the last ')': the state
    // (field 3), the parent (4), ... the start (22).
    auto const name = line.rfind(')');
    if (name == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(name + 1));
    std::string state;
    ProcessStart start;
    if (!(fields >> state >> start.parent))
        return std::nullopt;
    std::string skipped;
    for (int field = 5; field < 22; ++field)
        fields >> skipped;
    if (!(fields >> start.ticks))
        return std::nullopt;
    return start;
}

// Ends a copy the client took as made for its request, with its group, and reaps it.
void endCopy(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

}

// A request's turn at the maker, taken as it is made and given back as it goes: one at a time.
// The maker's records dropped while it runs go with it, the lock free.
class MovieMakerClient::Turn {
public:
    explicit Turn(MovieMakerClient& client)
        : client_(client) {
        std::unique_lock lock(client_.mutex_);
        client_.turnOver_.wait(lock, [this] { return !client_.busy_; });
        client_.busy_ = true;
    }

    ~Turn() {
        Record ended;
        {
            std::lock_guard lock(client_.mutex_);
            client_.busy_ = false;
            // What waited for the turn's end: the last hold let go, or a linger over, meanwhile.
            ended = client_.settle();
            client_.wakeThread();
        }
        client_.turnOver_.notify_one();
    }

    Turn(Turn const&) = delete;
    Turn& operator=(Turn const&) = delete;

private:
    MovieMakerClient& client_;
};

MovieMakerClient& MovieMakerClient::shared() {
    // Never destroyed: its maker is ended at the exit with the other groups.
    static auto* client = [] {
        auto* made = new MovieMakerClient;
        made->linger_ = MovieMakerHold::lingerSeconds;
        return made;
    }();
    return *client;
}

bool MovieMakerClient::usable() {
    return makerUsable;
}

void MovieMakerClient::hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
    endAt_.reset();
}

void MovieMakerClient::release() {
    Record ended;
    std::lock_guard lock(mutex_);
    --holds_;
    ended = settle();
}

int MovieMakerClient::holds() const {
    std::lock_guard lock(mutex_);
    return holds_;
}

void MovieMakerClient::setLinger(double seconds) {
    Record ended;
    std::lock_guard lock(mutex_);
    linger_ = seconds;
    if (holds_ > 0)
        return;
    if (seconds <= 0) {
        endAt_.reset();
        ended = settle();
    } else if (endAt_) {
        endAt_ = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    wakeThread();
}

// With no hold left and no turn running, the maker's linger starts (or it ends at once, with no
// linger or no thread to end it later): the maker's record when it ended. Under the lock.
MovieMakerClient::Record MovieMakerClient::settle() {
    if (holds_ > 0 || !process_ || busy_)
        return nullptr;
    if (linger_ <= 0 || lingeringIn_ != ::getpid())
        return endLocked();
    if (!endAt_)
        endAt_ = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(linger_));
    wakeThread();
    return nullptr;
}

void MovieMakerClient::wakeThread() const {
    std::uint64_t const one = 1;
    if (wake_ >= 0 && lingeringIn_ == ::getpid())
        (void)!::write(wake_, &one, sizeof one);
}

// The thread that ends the maker once its linger is over, and reaps it as soon as it ends: one a
// process, started with its first maker (never as the program exits, when the last hold may go),
// waiting for as long as the program lasts; its waits are for the maker's ends, never for its
// work. Where none can be started, the maker ends as its last hold goes, and one that ended is
// reaped as the next process is asked for. Under the lock.
void MovieMakerClient::startLingering() {
    if (lingeringIn_ == ::getpid())
        return;
    int const woken = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (woken < 0)
        return;
    try {
        std::thread([this, woken] { watchMaker(woken); }).detach();
        lingeringIn_ = ::getpid();
        wake_ = woken;
    } catch (std::system_error const&) {
        ::close(woken);
    }
}

void MovieMakerClient::watchMaker(int woken) {
    keepSignalsFromThisThread();
    std::unique_lock lock(mutex_);
    // Its own copy of the watched maker's descriptor, which endLocked may close meanwhile.
    Descriptor watched;
    std::uint64_t watching = generation_ - 1;
    // The sockets of requests given up, this thread's alone once taken.
    std::vector<Stray> strays;
    for (;;) {
        if (watching != generation_) {
            watched.close();
            watched.fd = watch_ < 0 ? -1 : ::fcntl(watch_, F_DUPFD_CLOEXEC, 0);
            watching = generation_;
        }
        strays.insert(strays.end(), strays_.begin(), strays_.end());
        strays_.clear();
        // While a turn runs the maker is the turn's: it is looked at again once the turn is over.
        bool const looking = !busy_;
        int timeout = -1;
        if (endAt_ && looking) {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(*endAt_ - Clock::now());
            timeout = int(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
        }
        lock.unlock();
        std::vector<pollfd> looked {{woken, POLLIN, 0}, {looking ? watched.fd : -1, POLLIN, 0}};
        for (auto const& stray : strays)
            looked.push_back({stray.socket, POLLIN, 0});
        while (::poll(looked.data(), looked.size(), timeout) < 0 && errno == EINTR) { }
        std::uint64_t count;
        (void)!::read(woken, &count, sizeof count);
        // A late copy's hello: the copy is ended and reaped when it is one made for the request
        // given up (its maker is gone: any process of the program's own that leads its group
        // is listed by now). Anything else, or the other end's end, ends the listening.
        for (std::size_t at = strays.size(); at-- > 0;) {
            if (looked[at + 2].revents == 0)
                continue;
            pid_t writer = 0;
            if (moviechannel::receiveCopyHello(
                    strays[at].socket, &writer, movieDeadlineAfter(strayHelloSeconds, 0))) {
                endStray(writer, 0, strays[at].since);
            } else {
                ::close(strays[at].socket);
                strays.erase(strays.begin() + std::ptrdiff_t(at));
            }
        }
        Record ended;
        lock.lock();
        if (busy_)
            continue;
        if (looking && watching == generation_ && watched.fd >= 0 && looked[1].revents != 0)
            ended = lost(groupListed(process_->pid));
        else if (endAt_ && Clock::now() >= *endAt_)
            ended = endLocked();
        if (ended) {
            lock.unlock();
            ended.reset();
            lock.lock();
        }
    }
}

// The maker's record taken out, to be dropped (ended and reaped) once the lock is free; none
// when this program did not start it (a forked copy's, inherited). Under the lock.
MovieMakerClient::Record MovieMakerClient::endLocked() {
    endAt_.reset();
    Record ended = std::move(process_);
    if (ended && ended->owner != ::getpid())
        (void)ended.release();
    if (watch_ >= 0)
        ::close(std::exchange(watch_, -1));
    ++generation_;
    wakeThread();
    madeOne_ = false;
    return ended;
}

// The maker ended: its record, and, when it ended of itself (not by the program's exit, which
// takes its group off the list as it ends it), a miss if it had made no process yet.
MovieMakerClient::Record MovieMakerClient::lost(bool ofItself) {
    bool const early = !madeOne_;
    std::string const ended = program_;
    auto record = endLocked();
    if (!ofItself)
        return record;
    if (early)
        miss(ended, "ended before it made a process");
    else
        base::logLine("The maker of decoding processes " + ended
            + " ended; it is started again for the next process asked for");
    return record;
}

// Notes a miss of program's maker, and says it in the log. Under the lock.
void MovieMakerClient::miss(std::string const& wanted, std::string const& why) {
    auto& missed = misses_[wanted];
    ++missed.count;
    missed.skip = std::min((1 << std::min(missed.count - 1, 5)) - 1, mostSkipped);
    base::logLine("The maker of decoding processes " + wanted + " " + why
        + "; its decoding processes are started anew, and it is started again "
        + (missed.skip == 0 ? std::string("for the next one asked for")
                            : "after " + std::to_string(missed.skip) + " more"));
}

// Starts the maker of wanted into *started: empty, or why it could not be. The lock free.
std::string MovieMakerClient::start(std::string const& wanted, Record* started) {
    Descriptor theirs;
    auto made = newProcessRecord(&theirs);
    if (!made)
        return "could not be started (no socket)";
    if (int const error
        = spawnProgram(wanted, moviechannel::makerArgument, theirs.fd, -1, &made->pid, false);
        error != 0) {
        made->pid = -1;
        return std::string("could not be started (") + std::strerror(error) + ")";
    }
    made->owner = ::getpid();
    made->leaderAlone = true;
    theirs.close();
    // A maker greets at once, before its libraries load: a program that is no maker (says
    // something else, nothing, or stops) is told within a second of its own time.
    moviechannel::MadeAnswer hello;
    auto const deadline = movieDeadlineAfter(greetingSeconds, made->pid);
    if (!moviechannel::receive(made->channel, &hello, sizeof hello, nullptr, deadline))
        return deadline.passed() ? "did not greet within its bound" : "ended before it greeted";
    if (hello.mark != moviechannel::madeAnswerMark || hello.pid != 0)
        return "greeted as no maker does";
    *started = std::move(made);
    return {};
}

bool MovieMakerClient::ready(std::unique_lock<std::mutex>& lock, std::string const& wanted) {
    if (!makerUsable || wanted.empty() || holds_ == 0)
        return false;
    Record ended;
    if (process_ && (program_ != wanted || process_->owner != ::getpid()))
        ended = endLocked();
    if (process_) {
        bool const listed = groupListed(process_->pid);
        if (!process_->running())
            ended = lost(listed);
    }
    if (process_)
        return true;
    if (ended) {
        lock.unlock();
        ended.reset();
        lock.lock();
    }
    auto& missed = misses_[wanted];
    if (missed.skip > 0) {
        --missed.skip;
        return false;
    }
    lock.unlock();
    Record started;
    auto const why = start(wanted, &started);
    lock.lock();
    if (!why.empty()) {
        miss(wanted, why);
        // Dropped (ended and reaped) with the lock free.
        lock.unlock();
        started.reset();
        lock.lock();
        return false;
    }
    process_ = std::move(started);
    program_ = wanted;
    madeOne_ = false;
    startLingering();
    watch_ = int(::syscall(SYS_pidfd_open, process_->pid, 0));
    ++generation_;
    wakeThread();
    return true;
}

void MovieMakerClient::startAhead(std::string const& program) {
    Turn turn(*this);
    std::unique_lock lock(mutex_);
    ready(lock, program);
}

std::string MovieMakerClient::whyNoCopy(pid_t pid, pid_t maker, std::uint64_t since) {
    if (pid <= 1)
        return "is no process the game made";
    if (pid == maker)
        return "is the maker";
    if (groupListed(pid))
        return "is a process the game holds already";
    // Its unreaped child first: its id then names it until the game reaps it.
    siginfo_t ended {};
    int looked;
    while ((looked = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT)) < 0
        && errno == EINTR) { }
    auto const start = looked == 0 ? processStart(pid) : std::nullopt;
    if (!start || start->parent != ::getpid())
        return "is not the game's child";
    if (::getpgid(pid) != pid)
        return "leads no process group of its own";
    if (start->ticks < since)
        return "started before the game asked for it";
    return {};
}

std::string MovieMakerClient::takeCopy(pid_t pid, pid_t maker, std::uint64_t since) {
    auto settled = childrenSettled();
    auto why = whyNoCopy(pid, maker, since);
    if (why.empty())
        addGroup(pid);
    return why;
}

bool MovieMakerClient::endStray(pid_t pid, pid_t maker, std::uint64_t since) {
    {
        auto settled = childrenSettled();
        if (!whyNoCopy(pid, maker, since).empty())
            return false;
    }
    endCopy(pid);
    return true;
}

// Gives up the request whose copy's socket the game holds at ours: the maker is ended with what
// is left in its group, reaped with them; then each copy that says its hello meanwhile (writer, a
// copy that said it already, among them) is ended and reaped. A miss. The lock free, as it comes
// and goes.
void MovieMakerClient::giveUp(std::unique_lock<std::mutex>& lock, MovieReader::Process& maker,
    std::uint64_t since, std::string const& wanted, int ours, std::string why, pid_t writer) {
    // A maker stopped or starving looks the same to the wait: said, before its end.
    if (char const state = processState(maker.pid); state == 'T' || state == 't')
        why += ", stopped";
    else if (state == 'Z' || state == 0)
        why += ", ended";
    maker.endWithGroup();
    if (writer > 0)
        endStray(writer, maker.pid, since);
    // Only copies made hold the other end now: it ends once they have gone.
    auto const deadline = movieDeadlineAfter(strayHelloSeconds, 0);
    bool over = false;
    for (pid_t stray = 0; !over; stray = 0) {
        over = !moviechannel::receiveCopyHello(ours, &stray, deadline);
        if (!over)
            endStray(stray, maker.pid, since);
    }
    // A copy that says its hello later still (stopped, or starved of a processor) is ended and
    // reaped by the linger's thread, which listens on the socket until its other end goes.
    Descriptor listened;
    if (deadline.passed())
        listened.fd = ::fcntl(ours, F_DUPFD_CLOEXEC, 0);
    lock.lock();
    Record ended = endLocked();
    miss(wanted, why);
    if (listened.fd >= 0 && lingeringIn_ == ::getpid()) {
        strays_.push_back({std::exchange(listened.fd, -1), since});
        wakeThread();
    }
    lock.unlock();
}

pid_t MovieMakerClient::make(
    std::string const& wanted, int ours, Descriptor* channel, Descriptor* rows, bool ahead) {
    Turn turn(*this);
    std::unique_lock lock(mutex_);
    if (!ready(lock, wanted))
        return 0;
    // The turn's alone until it is over: nothing else ends it meanwhile.
    MovieReader::Process& maker = *process_;
    bool const first = !madeOne_;
    lock.unlock();
    int const passed = 1;
    if (::setsockopt(ours, SOL_SOCKET, SO_PASSCRED, &passed, sizeof passed) != 0)
        return 0;
    moviechannel::MakeRequest request;
    request.mark = moviechannel::makeRequestMark;
    request.ahead = ahead ? 1 : 0;
    int const descriptors[2] = {channel->fd, rows->fd};
    // A copy made for this request starts after it.
    auto const since = bootTicksNow();
    auto const deadline = movieDeadlineAfter(MovieReader::openSeconds, maker.pid);
    bool const sent = moviechannel::sendWithDescriptors(
        maker.channel, &request, sizeof request, descriptors, 2, deadline);
    // Only the maker and what it makes hold them now: the socket ends once they have gone.
    channel->close();
    rows->close();
    if (!sent) {
        giveUp(lock, maker, since, wanted, ours,
            deadline.passed() ? "did not take a request within its bound"
                              : "ended before it took a request");
        return -1;
    }
    // The first answer waits for the maker's libraries to load, in the maker's own time.
    moviechannel::MadeAnswer answer;
    auto const asked = Clock::now();
    bool const answered
        = moviechannel::receive(maker.channel, &answer, sizeof answer, nullptr, deadline);
    double const waited = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!answered) {
        giveUp(lock, maker, since, wanted, ours,
            deadline.passed() ? "answered nothing within its bound ("
                    + std::to_string(int(MovieReader::openSeconds)) + " s of its own time)"
                              : "ended before it answered a request");
        return -1;
    }
    // A movie that waited for the maker's libraries says why it started late.
    if (first && waited >= slowFirstAnswer)
        base::logLine("The maker of decoding processes " + wanted + " made its first process "
            + tenths(waited) + " s after it was asked: its libraries were loading");
    if (answer.mark != moviechannel::madeAnswerMark) {
        giveUp(lock, maker, since, wanted, ours, "answered as no maker does");
        return -1;
    }
    if (answer.pid <= 0) {
        giveUp(lock, maker, since, wanted, ours,
            "made no process (" + std::string(std::strerror(answer.error)) + ")");
        return -1;
    }
    // The copy's hello, in the time of the process the maker named.
    pid_t writer = 0;
    if (!moviechannel::receiveCopyHello(
            ours, &writer, movieDeadlineAfter(MovieReader::openSeconds, answer.pid))) {
        giveUp(lock, maker, since, wanted, ours, "named a process that said no copy's hello");
        return -1;
    }
    if (writer != answer.pid) {
        giveUp(lock, maker, since, wanted, ours,
            "named process " + std::to_string(answer.pid) + " for a copy that process "
                + std::to_string(writer) + " said it was",
            writer);
        return -1;
    }
    // Taken, its group listed, only if it is one made for this request: nothing else is ever
    // signalled, whatever the hello's credentials say (a maker running as root may write them).
    if (auto const why = takeCopy(writer, maker.pid, since); !why.empty()) {
        giveUp(lock, maker, since, wanted, ours,
            "named process " + std::to_string(writer) + ", which " + why + ", for a copy");
        return -1;
    }
    int const unpassed = 0;
    ::setsockopt(ours, SOL_SOCKET, SO_PASSCRED, &unpassed, sizeof unpassed);
    lock.lock();
    madeOne_ = true;
    misses_.erase(wanted);
    return writer;
}

bool MovieReader::processesAreCopies() {
    return makerUsable;
}

pid_t makeMovieProcess(
    std::string const& program, int ours, Descriptor* channel, Descriptor* rows, bool ahead) {
    return MovieMakerClient::shared().make(program, ours, channel, rows, ahead);
}

}
