#include <media/MemoryPages.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieProcess.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <set>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace media {

namespace {

constexpr char const* programName = "quillaby-movie-decoder";

std::string runningProgram() {
    char path[4096];
    ssize_t const length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// The memory a picture's rows are handed over in (MovieChannel.hpp): a memory file of
// moviechannel::rowsBytes, sealed at that size so that the decoding process, which writes
// in it, can neither shrink it under the reader's mapping nor grow it. It holds no page yet: they
// are made as far as the pictures asked for need (Process::makeRows), once the process is handed
// its movie, so that a process started ahead holds none while it waits.
int rowsFile() {
    int const file = ::memfd_create("movie rows", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0)
        return -1;
    if (::ftruncate(file, off_t(moviechannel::rowsBytes)) != 0
        || ::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

// Runs start on a thread that lasts as long as the program and answers what it returned, or
// EAGAIN where no thread can be started. A decoding process asks the system to kill it once the
// thread that started it ends (its parent-death signal follows the thread, not the program), and
// an open may run on a worker thread that ends as soon as the open is done: the processes are
// started from this thread instead. A child forked from the program starts one of its own.
struct LastingThread {
    struct Request {
        std::function<int()> const* start {nullptr};
        int result {0};
        bool done {false};
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request*> requests;
    bool running {false};

    void serve() {
        keepSignalsFromThisThread();
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !requests.empty(); });
            Request* request = requests.front();
            requests.pop_front();
            lock.unlock();
            int const result = (*request->start)();
            lock.lock();
            request->result = result;
            request->done = true;
            changed.notify_all();
        }
    }
};

int onLastingThread(std::function<int()> const& start) {
    // Never destroyed: its thread waits on it until the program ends. A forked child, in which
    // the thread does not run, makes another.
    static LastingThread* lasting = [] {
        ::pthread_atfork(nullptr, nullptr, [] { lasting = new LastingThread; });
        return new LastingThread;
    }();
    LastingThread& thread = *lasting;
    LastingThread::Request request;
    request.start = &start;
    std::unique_lock lock(thread.mutex);
    if (!thread.running) {
        try {
            std::thread([&thread] { thread.serve(); }).detach();
        } catch (std::system_error const&) {
            return EAGAIN;
        }
        thread.running = true;
    }
    thread.requests.push_back(&request);
    thread.changed.notify_all();
    thread.changed.wait(lock, [&request] { return request.done; });
    return request.result;
}

// The process groups of the decoding processes this program started and has not ended yet,
// each with the program that started it (a forked copy of the program inherits the list, and
// must not end its parent's). At the program's exit every one still there is ended, so that no
// decoding process, nor any process it started, outlives the game, even one stopped or one a
// thread of the game still waited for. A group leaves the list as it is killed, before its
// leader is reaped: a group's id is the leader's, which no other process can take while the
// leader is unreaped, so no group is signalled once its id may name another.
struct RunningGroups {
    struct Group {
        pid_t group;
        pid_t owner;
        // A decoding process's (not the maker's): counted by processesRunning.
        bool decoding;
    };
    std::mutex mutex;
    std::vector<Group> groups;
};

RunningGroups& runningGroups() {
    // Never destroyed: the exit's handler may run after the program's statics are gone.
    static auto* groups = new RunningGroups;
    return *groups;
}

void endGroupsAtExit() {
    auto& running = runningGroups();
    // A thread of the exiting program may hold the lock for a moment; a forked copy may
    // have inherited it held, and then never gets it.
    std::unique_lock lock(running.mutex, std::defer_lock);
    for (int tries = 0; tries < 100 && !lock.try_lock(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!lock.owns_lock())
        return;
    pid_t const self = ::getpid();
    for (auto const& entry : running.groups)
        if (entry.owner == self)
            ::kill(-entry.group, SIGKILL);
    running.groups.clear();
}

// The decoding processes this program has started, and the processes it started running the
// decoding program from its start (loading FFmpeg's libraries): makers, and decoding processes
// started where no maker makes them.
std::atomic<std::uint64_t> started {0};
std::atomic<std::uint64_t> programs {0};

// Kills the group, its leader unreaped, and takes it off the list. The leader is killed by its
// own id too: a copy of the maker may not have made its group yet. A leader alone (the maker,
// which starts nothing, and in whose group a copy it has just made may still be) is killed by its
// id only.
// With signal, kills it first; without, takes it off the list alone: its leader is reaped
// already, and its id may name another process.
void killGroup(pid_t group, bool leaderAlone = false, bool signal = true) {
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    if (signal && !leaderAlone)
        ::kill(-group, SIGKILL);
    if (signal)
        ::kill(group, SIGKILL);
    std::erase_if(running.groups, [group](auto const& entry) { return entry.group == group; });
}

}

void addGroup(pid_t group, bool decoding) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endGroupsAtExit); });
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    running.groups.push_back({group, ::getpid(), decoding});
}

bool groupListed(pid_t group) {
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    return std::any_of(running.groups.begin(), running.groups.end(),
        [group](auto const& entry) { return entry.group == group; });
}

void keepSignalsFromThisThread() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void Descriptor::close() {
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

MovieReader::Process::~Process() {
    end();
    if (channel >= 0)
        ::close(channel);
    if (rows)
        ::munmap(const_cast<std::uint8_t*>(rows), moviechannel::rowsBytes);
    if (rowsFile >= 0)
        ::close(rowsFile);
}

std::size_t MovieReader::Process::makeRows(std::size_t bytes) {
    static std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t const from = rowsMade;
    std::size_t const to
        = std::min((std::min(bytes, moviechannel::rowsBytes) + page - 1) / page * page,
            moviechannel::rowsBytes);
    // Made by a write of zeros rather than by the mappings' faults: a page the file holds is
    // mapped by the fault of a neighbour (the system maps a page's neighbours with it), one that
    // is not yet made costs a fault of its own, on either side. One that cannot be made so is
    // made by the fault that first touches it: those bytes are never written here again, the
    // process may have written rows there since.
    // The last page, once the process may have written its report there, is left out.
    std::size_t const zeroTo = hasMovie ? std::min(to, moviechannel::rowsBytes - page) : to;
    if (zeroTo > from && rowsFile >= 0)
        (void)writeZeros(rowsFile, from, zeroTo);
    rowsMade = std::max(from, to);
    return from;
}

void MovieReader::Process::makeReportPage(std::size_t bytes) {
    static std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t const last = moviechannel::rowsBytes - page;
    if (hasMovie || reportPageMade || rowsMade > last || bytes <= last || rowsFile < 0)
        return;
    reportPageMade = writeZeros(rowsFile, last, moviechannel::rowsBytes);
}

void MovieReader::Process::mapRows(std::size_t from) const {
    if (rows && rowsMade > from)
        touchPages(rows + from, rowsMade - from);
}

void MovieReader::Process::killLocked() {
    if (pid > 0 && !reaped && !killed) {
        killGroup(pid, leaderAlone);
        killed = true;
    }
}

void MovieReader::Process::end() {
    std::lock_guard lock(mutex);
    if (pid <= 0 || reaped || owner != ::getpid())
        return;
    killLocked();
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    reaped = true;
}

void MovieReader::Process::endWithGroup() {
    std::lock_guard lock(mutex);
    if (pid <= 0 || reaped || owner != ::getpid())
        return;
    if (!killed)
        killGroup(pid);
    killed = true;
    // Its group's id is its own, which no other group can take while a member is unreaped.
    siginfo_t ended {};
    while (::waitid(P_PGID, id_t(pid), &ended, WEXITED) == 0 || errno == EINTR) { }
    reaped = true;
}

void MovieReader::Process::stop() {
    std::lock_guard lock(mutex);
    stopped = true;
    if (owner == ::getpid())
        killLocked();
    if (channel >= 0)
        ::shutdown(channel, SHUT_RDWR);
}

bool MovieReader::Process::running() {
    std::lock_guard lock(mutex);
    if (pid <= 0 || reaped || owner != ::getpid())
        return false;
    // Looked at without reaping: while the ended leader is unreaped its id names its group
    // alone, so the group (which may hold what it started) is ended first, then the leader
    // reaped.
    siginfo_t ended {};
    int looked;
    while ((looked = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT)) < 0
        && errno == EINTR) { }
    if (looked < 0) {
        // No such child (reaped already): the id may name another process now, which is never
        // signalled.
        killGroup(pid, false, false);
        killed = true;
        reaped = true;
        return false;
    }
    if (ended.si_pid == 0)
        return true;
    killLocked();
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    reaped = true;
    return false;
}

bool MovieReader::Process::killedByAnother() {
    std::unique_lock lock(mutex);
    if (pid <= 0 || reaped || killed || owner != ::getpid())
        return false;
    // Its socket's end comes as it exits, a moment before its end can be waited for: looked at
    // without reaping for up to a moment of its own time.
    auto const deadline = movieDeadlineAfter(0.5, pid);
    siginfo_t ended {};
    for (;;) {
        int const looked = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (looked < 0 && errno == EINTR)
            continue;
        if (looked < 0 || ended.si_pid != 0 || deadline.passed() || killed || reaped)
            break;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
    bool const byAnother = !killed && !reaped && ended.si_pid != 0 && ended.si_code == CLD_KILLED
        && ended.si_status == SIGKILL;
    lock.unlock();
    end();
    return byAnother;
}

std::string MovieReader::Process::ending(bool late) {
    end();
    if (stopped)
        return "The movie's decoding was stopped";
    if (late)
        return lateError;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return "The movie needs more time to decode than the game gives a movie";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        return "The movie's decoder tried to write to a file";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
        // The call it made, as it wrote it in the rows' memory as it ended: its word, trusted for
        // no more than the call's name in the error and the log.
        moviechannel::ForbiddenCall said;
        if (rows)
            std::memcpy(&said, rows + moviechannel::forbiddenCallOffset, sizeof said);
        auto const call = moviechannel::forbiddenCallName(said);
        if (call.empty())
            return confinedError;
        base::logLine("The movie's decoding process was ended at a system call its allow-list "
                      "refuses: "
            + call + " (" + std::to_string(said.number)
            + "), as the process's own report names it (its word, which the game cannot check)");
        return std::string(confinedError) + " (" + call + ", by the process's own report)";
    }
    return "The movie's decoding failed";
}

std::uint64_t MovieReader::processesStarted() {
    return started.load();
}

int MovieReader::processesRunning() {
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    pid_t const self = ::getpid();
    return int(std::count_if(running.groups.begin(), running.groups.end(),
        [self](auto const& entry) { return entry.decoding && entry.owner == self; }));
}

std::uint64_t MovieReader::programsStarted() {
    return programs.load();
}

std::string MovieReader::decodingProgram() {
    if (char const* set = std::getenv("QUILLABY_MOVIE_DECODER"); set && *set)
        return set;
    auto const running = runningProgram();
    if (running.empty())
        return {};
    return std::filesystem::path(running).replace_filename(programName).string();
}

std::unique_lock<std::mutex> childrenSettled() {
    // Never destroyed: a thread may start a process as the program exits.
    static auto* settling = new std::mutex;
    return std::unique_lock(*settling);
}

int spawnProgram(std::string const& program, char const* argument, int channel, int rows,
    pid_t* pid, bool decoding) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel, moviechannel::channelDescriptor);
    if (rows >= 0)
        posix_spawn_file_actions_adddup2(&actions, rows, moviechannel::rowsDescriptor);
    posix_spawn_file_actions_addclosefrom_np(
        &actions, (rows >= 0 ? moviechannel::rowsDescriptor : moviechannel::channelDescriptor) + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char* arguments[] = {const_cast<char*>(programName), const_cast<char*>(argument), nullptr};
    // Nothing of the game's: only the C library's setting that its heap take the system's large
    // pages where it may, so that a picture's buffers cost a fault per 2 MB rather than per 4 kB.
    char tunables[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    char* environment[] = {tunables, nullptr};
    auto settled = childrenSettled();
    int const spawned = program.empty() ? ENOENT : onLastingThread([&] {
        return ::posix_spawn(pid, program.c_str(), &actions, &attributes, arguments, environment);
    });
    if (spawned == 0)
        addGroup(*pid, decoding);
    settled.unlock();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0)
        programs.fetch_add(1);
    return spawned;
}

std::unique_ptr<MovieReader::Process> newProcessRecord(Descriptor* theirs) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;
    auto process = std::make_unique<MovieReader::Process>();
    process->channel = sockets[0];
    theirs->fd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, highDescriptor);
    ::close(sockets[1]);
    return theirs->fd < 0 ? nullptr : std::move(process);
}

namespace {

// A record for a process about to be started, its socket's other end in *theirs and its rows'
// memory, mapped in the record, in *rows (both out of the way of the descriptors the process is
// started with); null when any cannot be made.
std::unique_ptr<MovieReader::Process> newProcessWithRows(Descriptor* theirs, Descriptor* rows) {
    auto process = newProcessRecord(theirs);
    if (!process)
        return nullptr;
    Descriptor made {rowsFile()};
    rows->fd = made.fd < 0 ? -1 : ::fcntl(made.fd, F_DUPFD_CLOEXEC, highDescriptor);
    if (rows->fd < 0)
        return nullptr;
    process->rowsFile = ::fcntl(made.fd, F_DUPFD_CLOEXEC, highDescriptor);
    if (process->rowsFile < 0)
        return nullptr;
    // Mapped whole, its pages mapped as they are made (Process::mapRows).
    void* mapped = ::mmap(nullptr, moviechannel::rowsBytes, PROT_READ, MAP_SHARED, rows->fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    process->rows = static_cast<std::uint8_t const*>(mapped);
    return process;
}

}

std::unique_ptr<MovieReader::Process> startMovieProcess(
    std::string const& program, bool ahead, std::string* why) {
    *why = "The movie's decoder cannot be started";
    Descriptor theirs;
    Descriptor rowsAbove;
    auto process = newProcessWithRows(&theirs, &rowsAbove);
    if (!process)
        return nullptr;
    // A copy of the maker, its libraries loaded already; where there is none, the program
    // started anew. What was handed to a maker that made no copy the game takes is not handed
    // again: the spawn has a socket and memory of its own.
    int spawned = 0;
    process->pid = makeMovieProcess(program, process->channel, &theirs, &rowsAbove, ahead);
    if (process->pid < 0) {
        process = newProcessWithRows(&theirs, &rowsAbove);
        if (!process)
            return nullptr;
    }
    // Either way its group is listed already: a copy's as the maker's client took it.
    if (process->pid <= 0)
        spawned = spawnProgram(program, ahead ? moviechannel::aheadArgument : nullptr, theirs.fd,
            rowsAbove.fd, &process->pid, true);
    if (spawned != 0) {
        process->pid = -1;
        *why = std::string(MovieReader::cannotStartError) + ": "
            + (program.empty() ? std::string("none beside the game") : program) + ": "
            + std::strerror(spawned);
        // Said once a run: every movie after would say the same.
        static std::atomic<bool> logged {false};
        if (!logged.exchange(true))
            base::logLine(*why);
        return nullptr;
    }
    process->owner = ::getpid();
    started.fetch_add(1);
    // The process's copies are the process's alone: once the game holds none, the process's
    // end (at any moment, before its first answer or halfway through one) ends the socket.
    theirs.close();
    rowsAbove.close();
    why->clear();
    return process;
}

}
