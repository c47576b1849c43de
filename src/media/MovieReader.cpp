#include <media/MemoryPages.hpp>
#include <media/MovieChannel.hpp>
#include <media/MoviePicturePool.hpp>
#include <media/MovieReader.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace media {

namespace {

constexpr char const* programName = "quillaby-movie-decoder";

// Descriptors at or above this are out of the way of the ones the decoding process is
// started with, so that the moves that place them there never meet themselves.
constexpr int highDescriptor = 16;

using Clock = std::chrono::steady_clock;

moviechannel::Deadline after(double seconds) {
    return Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string runningProgram() {
    char path[4096];
    ssize_t const length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// The movie's bytes as a file the decoding process can read: a memory file holding them.
int memoryFile(std::vector<std::uint8_t> const& data) {
    int const file = ::memfd_create("movie", MFD_CLOEXEC);
    if (file < 0)
        return -1;
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t const n = ::write(file, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(file);
            return -1;
        }
        written += std::size_t(n);
    }
    if (::lseek(file, 0, SEEK_SET) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

// The memory a picture's rows are handed over in (MovieChannel.hpp): a memory file of
// moviechannel::rowsBytes, sealed at that size so that the decoding process, which writes
// in it, can neither shrink it under the reader's mapping nor grow it.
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
        // Signals are for the program's other threads.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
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

// Closes a descriptor when it goes, or when asked to.
struct Descriptor {
    int fd {-1};
    ~Descriptor() { close(); }
    void close() {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
};

// The process groups of the decoding processes this program started and has not ended yet,
// each with the program that started it (a forked copy of the program inherits the list, and
// must not end its parent's). At the program's exit every one still there is ended, so that no
// decoding process, nor any process it started, outlives the game, even one stopped or one a
// thread of the game still waited for. A group leaves the list as it is killed, before its
// leader is reaped: a group's id is the leader's, which no other process can take while the
// leader is unreaped, so no group is signalled once its id may name another.
struct RunningGroups {
    std::mutex mutex;
    std::vector<std::pair<pid_t, pid_t>> groups;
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
    for (auto const& [group, owner] : running.groups)
        if (owner == self)
            ::kill(-group, SIGKILL);
    running.groups.clear();
}

void addGroup(pid_t group) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endGroupsAtExit); });
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    running.groups.emplace_back(group, ::getpid());
}

// Kills the group, its leader unreaped, and takes it off the list.
void killGroup(pid_t group) {
    auto& running = runningGroups();
    std::lock_guard lock(running.mutex);
    ::kill(-group, SIGKILL);
    std::erase_if(running.groups, [group](auto const& entry) { return entry.first == group; });
}

}

namespace {

// A movie's file as the system knows it: the same file, unchanged since, is known the same.
struct MovieFile {
    dev_t device {0};
    ino_t inode {0};
    off_t size {0};
    std::int64_t modifiedSeconds {0};
    long modifiedNanoseconds {0};
    bool operator==(MovieFile const&) const = default;
};

// The file open at movie, when it is a regular file.
std::optional<MovieFile> movieFileOf(int movie) {
    struct stat file { };
    if (movie < 0 || ::fstat(movie, &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    return MovieFile {
        file.st_dev, file.st_ino, file.st_size, file.st_mtim.tv_sec, file.st_mtim.tv_nsec};
}

}

// The decoding process, leader of a process group of its own, and the reader's end of its
// socket. The group is ended (killed whole) and its leader reaped under the lock, so that no
// thread signals a group once its leader is reaped and its id may name another.
struct MovieReader::Process {
    pid_t pid {-1};
    int channel {-1};
    // The rows' memory, mapped for reading.
    std::uint8_t const* rows {nullptr};
    std::atomic<bool> stopped {false};
    std::mutex mutex;
    bool killed {false};
    bool reaped {false};
    int status {0};
    // The movie it was handed ahead of its play (prepareAhead with a path), which the open of
    // the same file does not hand again.
    std::optional<MovieFile> handed;

    ~Process() {
        end();
        if (channel >= 0)
            ::close(channel);
        if (rows)
            ::munmap(const_cast<std::uint8_t*>(rows), moviechannel::rowsBytes);
    }

    void killLocked() {
        if (pid > 0 && !reaped && !killed) {
            killGroup(pid);
            killed = true;
        }
    }

    // Ends the process and every process it started, however far they got (stopped ones
    // too), and reaps it.
    void end() {
        std::lock_guard lock(mutex);
        if (pid <= 0 || reaped)
            return;
        killLocked();
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        reaped = true;
    }

    // Ends the process without waiting for it, and wakes a wait for its answer, whoever
    // holds the socket's other end (a process it started may): any thread.
    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        killLocked();
        if (channel >= 0)
            ::shutdown(channel, SHUT_RDWR);
    }

    // Whether the process has not ended (reaping it if it has).
    bool running() {
        std::lock_guard lock(mutex);
        if (pid <= 0 || reaped)
            return false;
        pid_t got;
        while ((got = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) { }
        if (got == 0)
            return true;
        if (got == pid) {
            // Its group may hold what it started.
            killLocked();
            reaped = true;
        }
        return false;
    }

    // Why the process answered nothing more: it was stopped, took longer than late allowed, or
    // ended (or was ended).
    std::string ending(bool late = false) {
        end();
        if (stopped)
            return "The movie's decoding was stopped";
        if (late)
            return lateError;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
            return "The movie needs more time to decode than the game gives a movie";
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            return "The movie's decoder tried to write to a file";
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
            return confinedError;
        return "The movie's decoding failed";
    }
};

std::string MovieReader::decodingProgram() {
    if (char const* set = std::getenv("QUILLABY_MOVIE_DECODER"); set && *set)
        return set;
    auto const running = runningProgram();
    if (running.empty())
        return {};
    return std::filesystem::path(running).replace_filename(programName).string();
}

std::unique_ptr<MovieReader> MovieReader::openFile(
    std::string const& path, std::string* error, std::atomic<bool> const* stop) {
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (movie.fd < 0) {
        if (error)
            *error = "The movie file could not be opened";
        return nullptr;
    }
    return open(movie.fd, error, stop);
}

std::unique_ptr<MovieReader> MovieReader::openData(
    std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
    std::atomic<bool> const* stop) {
    if (!data || data->empty()) {
        if (error)
            *error = "The movie is empty";
        return nullptr;
    }
    Descriptor movie {memoryFile(*data)};
    if (movie.fd < 0) {
        if (error)
            *error = "The movie could not be handed to its decoder";
        return nullptr;
    }
    return open(movie.fd, error, stop);
}

namespace {

// Starts a decoding process of program, handed nothing of the game's: an environment holding
// only the C library's large-page setting, standard input, output and error /dev/null, and only
// its socket and the rows' memory in their places (every other descriptor closed; the movie
// comes later, on the socket, once the process says it is confined). It starts with no signal
// blocked and every signal as by default, in a process group of its own, which the game ends
// whole. With ahead, the process is told it is started ahead of its movie, and so has time to
// warm what its movie's open will use. Null with *why set when it cannot be started.
std::unique_ptr<MovieReader::Process> startProcess(
    std::string const& program, bool ahead, std::string* why) {
    *why = "The movie's decoder cannot be started";
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;
    auto process = std::make_unique<MovieReader::Process>();
    process->channel = sockets[0];
    Descriptor theirs {::fcntl(sockets[1], F_DUPFD_CLOEXEC, highDescriptor)};
    ::close(sockets[1]);
    Descriptor rows {rowsFile()};
    Descriptor rowsAbove {rows.fd < 0 ? -1 : ::fcntl(rows.fd, F_DUPFD_CLOEXEC, highDescriptor)};
    rows.close();
    if (theirs.fd < 0 || rowsAbove.fd < 0)
        return nullptr;
    // Its pages made and mapped at once, rather than each faulted in by the first picture.
    void* mapped = ::mmap(
        nullptr, moviechannel::rowsBytes, PROT_READ, MAP_SHARED | MAP_POPULATE, rowsAbove.fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    process->rows = static_cast<std::uint8_t const*>(mapped);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.fd, moviechannel::channelDescriptor);
    posix_spawn_file_actions_adddup2(&actions, rowsAbove.fd, moviechannel::rowsDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, moviechannel::rowsDescriptor + 1);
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
    char* arguments[] = {const_cast<char*>(programName),
        ahead ? const_cast<char*>(moviechannel::aheadArgument) : nullptr, nullptr};
    // Nothing of the game's: only the C library's setting that its heap take the system's large
    // pages where it may, so that a picture's buffers cost a fault per 2 MB rather than per 4 kB.
    char tunables[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    char* environment[] = {tunables, nullptr};
    int const spawned = program.empty() ? ENOENT : onLastingThread([&] {
        return ::posix_spawn(
            &process->pid, program.c_str(), &actions, &attributes, arguments, environment);
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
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
    addGroup(process->pid);
    // The process's copies are the process's alone: once the game holds none, the process's
    // end (at any moment, before its first answer or halfway through one) ends the socket.
    theirs.close();
    rowsAbove.close();
    // Started ahead, while it loads: the rows' pages are first read now rather than as its first
    // picture is copied out of them.
    if (ahead)
        touchPages(process->rows, moviechannel::rowsBytes);
    why->clear();
    return process;
}

// The decoding process started ahead of the next movie, with the program it runs and the
// process that started it (a forked copy of the program inherits it, and must neither use nor
// end its parent's). At most one.
struct Spare {
    std::mutex mutex;
    std::unique_ptr<MovieReader::Process> process;
    std::string program;
    pid_t owner {0};
};

Spare& spare() {
    // Never destroyed: the process in it is ended with the others at the program's exit.
    static auto* held = new Spare;
    return *held;
}

// The spare in held, when it is this program's, runs program and still runs; otherwise it is
// given up (ended and reaped, when it is this program's). Under held's lock.
std::unique_ptr<MovieReader::Process> takeLocked(Spare& held, std::string const& program) {
    auto process = std::move(held.process);
    if (!process)
        return nullptr;
    if (held.owner != ::getpid()) {
        // The parent's: neither signalled nor reaped here.
        (void)process.release();
        return nullptr;
    }
    if (held.program != program || !process->running())
        return nullptr;
    return process;
}

}

namespace {

// A process of program started ahead of its movie, as held's spare: under held's lock.
std::unique_ptr<MovieReader::Process> startSpareLocked(Spare& held, std::string const& program) {
    std::string why;
    held.program = program;
    held.owner = ::getpid();
    return startProcess(program, true, &why);
}

}

void MovieReader::prepareAhead() {
    auto const program = decodingProgram();
    if (program.empty())
        return;
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    auto process = takeLocked(held, program);
    held.process = process ? std::move(process) : startSpareLocked(held, program);
}

void MovieReader::prepareAhead(std::string const& path) {
    auto const program = decodingProgram();
    if (program.empty())
        return;
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    auto const file = movieFileOf(movie.fd);
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    auto process = takeLocked(held, program);
    // One handed another movie is of no use to this one: it is ended.
    if (process && process->handed && process->handed != file)
        process.reset();
    if (!process)
        process = startSpareLocked(held, program);
    // A movie that cannot be opened is not handed: its open says why.
    if (process && file && !process->handed) {
        if (moviechannel::sendMovie(process->channel, movie.fd, after(openSeconds), true))
            process->handed = file;
        else
            process.reset();
    }
    held.process = std::move(process);
}

void MovieReader::endSpare() {
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    // Ended and reaped as it goes, when it is this program's.
    (void)takeLocked(held, held.program);
}

int MovieReader::spareProcessId() {
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    return held.process && held.owner == ::getpid() ? held.process->pid : 0;
}

std::unique_ptr<MovieReader> MovieReader::open(
    int movie, std::string* error, std::atomic<bool> const* stop) {
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    auto const deadline = after(openSeconds);
    auto const program = decodingProgram();
    std::unique_ptr<Process> process;
    {
        auto& held = spare();
        std::lock_guard lock(held.mutex);
        process = takeLocked(held, program);
    }
    // A process handed this movie ahead has it already; one handed another is ended.
    bool handed = false;
    if (process && process->handed) {
        handed = process->handed == movieFileOf(movie);
        if (!handed)
            process.reset();
    }
    // A wait that ended: stopped, whichever part of an answer it waited for, past the open's
    // bound, or the process's end.
    auto unanswered = [&] {
        return fail(stop && stop->load() ? std::string(openStoppedError)
                                         : process->ending(Clock::now() >= deadline));
    };
    // The process says it is confined (Ready) before it is handed the movie; one that cannot
    // be says why instead, and never has it. A process started ahead that ended before (it
    // may have waited long) is replaced by one started now; the end of one started now is the
    // movie's failure.
    bool mayRetry = process != nullptr;
    moviechannel::Header header;
    for (;;) {
        if (!process) {
            std::string why;
            process = startProcess(program, false, &why);
            if (!process)
                return fail(std::move(why));
            handed = false;
        }
        if (moviechannel::receive(process->channel, &header, sizeof header, stop, deadline))
            break;
        if (!mayRetry || (stop && stop->load()) || Clock::now() >= deadline)
            return unanswered();
        mayRetry = false;
        process.reset();
    }
    if (header.kind == moviechannel::Kind::Ready) {
        if ((!handed && !moviechannel::sendMovie(process->channel, movie, deadline))
            || !moviechannel::receive(process->channel, &header, sizeof header, stop, deadline))
            return unanswered();
    }
    // A refusal, or a failure on the way to one.
    if ((header.kind == moviechannel::Kind::Refused || header.kind == moviechannel::Kind::Error)
        && header.payload <= moviechannel::maxTextBytes) {
        std::string why(header.payload, '\0');
        if (!moviechannel::receive(process->channel, why.data(), why.size(), stop, deadline))
            return unanswered();
        return fail(why.empty() ? std::string("The movie cannot be read") : why);
    }
    moviechannel::Info wire;
    if (header.kind != moviechannel::Kind::Opened || header.payload != sizeof wire)
        return fail(process->ending());
    if (!moviechannel::receive(process->channel, &wire, sizeof wire, stop, deadline))
        return unanswered();
    MovieInfo info;
    info.duration = wire.duration;
    info.frameRate = wire.frameRate;
    info.width = wire.width;
    info.height = wire.height;
    info.hasVideo = wire.hasVideo != 0;
    info.hasAudio = wire.hasAudio != 0;
    bool const sizeFits = info.width >= 0 && info.height >= 0
        && std::int64_t(info.width) * info.height <= maxPixels
        && (!info.hasVideo || (info.width > 0 && info.height > 0));
    if (!sizeFits || !(info.duration >= 0 && info.duration <= maxSeconds)
        || !(info.frameRate > 0 && info.frameRate <= 1000) || (!info.hasVideo && !info.hasAudio))
        return fail("The movie's decoding failed");
    std::unique_ptr<MovieReader> reader(new MovieReader(std::move(process), info));
    reader->notePeaks(header);
    return reader;
}

MovieReader::MovieReader(std::unique_ptr<Process> process, MovieInfo info)
    : process_(std::move(process))
    , info_(info) {
}

MovieReader::~MovieReader() = default;

void MovieReader::stop() {
    process_->stop();
}

void MovieReader::notePeaks(moviechannel::Header const& header) {
    // Only the thread that reads stores them.
    peakBytes_.store(std::max(peakBytes_.load(), std::size_t(header.peakBytes)));
    heapPeakBytes_.store(
        std::max(heapPeakBytes_.load(), std::size_t(header.heapPeakKilobytes) * 1024));
}

void MovieReader::setPictureSize(MovieSize size) {
    if (size.isEmpty() || !info_.hasVideo) {
        pictureSize_ = {};
        return;
    }
    pictureSize_ = {std::min(size.width, info_.width), std::min(size.height, info_.height)};
}

MovieReader::Step MovieReader::fail(std::string message) {
    error_ = std::move(message);
    // Nothing more is asked of a process that failed or answered what it may not.
    process_->end();
    return Step::Error;
}

MovieReader::Step MovieReader::next(MoviePicture* picture, MovieSound* sound) {
    if (!error_.empty())
        return Step::Error;
    int const channel = process_->channel;
    // The whole step, from the request to the last of its answer, within its bound.
    auto const deadline = after(stepSeconds);
    auto unanswered = [&] { return fail(process_->ending(Clock::now() >= deadline)); };
    moviechannel::Header header;
    // After a run of sound that the next step's answer follows, that answer is on its way.
    if (!std::exchange(answerFollows_, false)) {
        header.kind = moviechannel::Kind::Next;
        header.width = pictureSize_.width;
        header.height = pictureSize_.height;
        askedSize_ = pictureSize_;
        unasked_ = 0;
        if (!moviechannel::send(channel, header, nullptr, deadline))
            return unanswered();
    }
    if (!moviechannel::receive(channel, &header, sizeof header, nullptr, deadline))
        return unanswered();
    notePeaks(header);
    if (header.kind != moviechannel::Kind::More)
        emptySteps_ = 0;
    if (header.kind == moviechannel::Kind::SoundThenNext) {
        // No more in a row than the process may send: one that sends on for ever would keep a
        // seek from ever being answered.
        if (++unasked_ > moviechannel::maxSoundsUnasked)
            return fail("The movie's decoding failed");
        answerFollows_ = true;
    }
    switch (header.kind) {
    case moviechannel::Kind::Picture: {
        if (header.width <= 0 || header.height <= 0
            || std::int64_t(header.width) * header.height > maxPixels
            || header.payload != std::uint64_t(header.width) * std::uint64_t(header.height) * 4
            || !(header.time >= 0 && header.time <= maxSeconds)
            || (!askedSize_.isEmpty()
                && (header.width > askedSize_.width || header.height > askedSize_.height)))
            return fail("The movie's decoding failed");
        MoviePicture spare;
        if (!picture)
            picture = &spare;
        // Into the buffer the caller gave, written over: only one too small is made anew.
        auto const bytes = std::size_t(header.payload);
        MoviePicturePool::makeRoom(picture->rgba, bytes);
        if (auto const failed = receiveRows(picture->rgba, bytes, deadline); !failed.empty())
            return fail(failed);
        picture->width = header.width;
        picture->height = header.height;
        picture->time = header.time;
        return Step::Picture;
    }
    case moviechannel::Kind::Sound:
    case moviechannel::Kind::SoundThenNext: {
        if (header.payload == 0 || header.payload > moviechannel::maxSoundBytes
            || header.payload % (2 * sizeof(std::int16_t)) != 0
            || !(header.time >= 0 && header.time <= maxSeconds))
            return fail("The movie's decoding failed");
        MovieSound spare;
        if (!sound)
            sound = &spare;
        sound->samples.resize(std::size_t(header.payload) / sizeof(std::int16_t));
        if (!moviechannel::receive(
                channel, sound->samples.data(), std::size_t(header.payload), nullptr, deadline))
            return unanswered();
        sound->time = header.time;
        return Step::Sound;
    }
    case moviechannel::Kind::More:
        // A process that answers nothing for ever would hold the decoding thread in a loop.
        if (++emptySteps_ > maxEmptySteps)
            return fail(emptyError);
        return Step::More;
    case moviechannel::Kind::End:
        return Step::End;
    case moviechannel::Kind::Error: {
        if (header.payload > moviechannel::maxTextBytes)
            return fail("The movie's decoding failed");
        std::string why(header.payload, '\0');
        if (!moviechannel::receive(channel, why.data(), why.size(), nullptr, deadline))
            return unanswered();
        return fail(why.empty() ? std::string("The movie's decoding failed") : why);
    }
    default:
        return fail("The movie's decoding failed");
    }
}

std::string MovieReader::receiveRows(
    std::vector<std::uint8_t>& into, std::size_t bytes, moviechannel::Deadline deadline) {
    int const channel = process_->channel;
    // Each part as the decoding process hands it over, copied out of the rows' memory before
    // it may write there again: once the reader answers Copied, or after the last part, once
    // it asks for something else. What it wrote there is only pixels; how much is checked.
    while (bytes > 0) {
        moviechannel::Header header;
        if (!moviechannel::receive(channel, &header, sizeof header, nullptr, deadline))
            return process_->ending(Clock::now() >= deadline);
        // The picture's conversion failed partway (its memory refused): why, in place of rows.
        if (header.kind == moviechannel::Kind::Error && header.payload > 0
            && header.payload <= moviechannel::maxTextBytes) {
            std::string why(header.payload, '\0');
            if (!moviechannel::receive(channel, why.data(), why.size(), nullptr, deadline))
                return process_->ending(Clock::now() >= deadline);
            return why;
        }
        if (header.kind != moviechannel::Kind::Rows || header.payload == 0
            || header.payload > std::min<std::uint64_t>(bytes, moviechannel::rowsBytes))
            return "The movie's decoding failed";
        auto const part = std::size_t(header.payload);
        // Within the room made for the picture: appended, never moved.
        into.insert(into.end(), process_->rows, process_->rows + part);
        bytes -= part;
        if (bytes > 0) {
            header = {};
            header.kind = moviechannel::Kind::Copied;
            if (!moviechannel::send(channel, header, nullptr, deadline))
                return process_->ending(Clock::now() >= deadline);
        }
    }
    return {};
}

bool MovieReader::seek(double seconds) {
    // The answers still to come of the last request are taken first (and let go): the process
    // reads the seek only once it has sent them.
    while (answerFollows_ && error_.empty())
        next(nullptr, nullptr);
    if (!error_.empty())
        return false;
    emptySteps_ = 0;
    auto const deadline = after(stepSeconds);
    moviechannel::Header header;
    header.kind = moviechannel::Kind::Seek;
    header.time = seconds;
    if (!moviechannel::send(process_->channel, header, nullptr, deadline)
        || !moviechannel::receive(process_->channel, &header, sizeof header, nullptr, deadline)) {
        fail(process_->ending(Clock::now() >= deadline));
        return false;
    }
    if (header.kind == moviechannel::Kind::Sought)
        return true;
    if (header.kind != moviechannel::Kind::NotSought)
        fail("The movie's decoding failed");
    return false;
}

}
