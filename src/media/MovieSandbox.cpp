#include <media/MemoryPages.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieSandbox.hpp>
#include <media/SanitizedAllocator.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Last: from here on FFmpeg's names stand for its loaded functions.
#include <media/FFmpegFunctions.hpp>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define QUILLABY_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLABY_LEAK_CHECK_AT_EXIT 1
#endif
#endif

#ifdef QUILLABY_LEAK_CHECK_AT_EXIT
// LeakSanitizer's check at the process's end stops its threads with a process of its own that
// traces them and reads its maps: calls the confined process may not make. The decoding
// process's leaks are the reader's (FFmpegMovieReader), which the tests check where they read
// movies in their own process; all this process holds goes back to the system at its end.
extern "C" char const* __lsan_default_options();
extern "C" char const* __lsan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace media::moviesandbox {

namespace {

// A filter as libseccomp builds it; any failure to build or load it leaves the process
// unconfined, which confine() and narrow() report.
class Filter {
public:
    enum class Kind {
        // The allow-list: any call not listed is refused. It sets no_new_privs and holds every
        // thread of the process.
        AllowList,
        // A filter stacked on the allow-list, which refuses the calls it lists and leaves the
        // others to the allow-list. The allow-list set no_new_privs already (a call this one may
        // not make again), and the process runs one thread.
        Stacked,
    };

    // A filter that refuses each of the calls listed, and any other call too when it is the
    // allow-list (which lists what it allows afterwards). A call refused is not made: the system
    // raises SIGSYS in the process instead, with the call's number (SCMP_ACT_TRAP), whose handler
    // (reportForbiddenCall) ends it.
    explicit Filter(Kind kind, std::initializer_list<int> refused = {})
        : context_(seccomp_init(kind == Kind::AllowList ? SCMP_ACT_TRAP : SCMP_ACT_ALLOW)) {
        failed_ = context_ == nullptr;
        // A call of another architecture's table (x32's, i386's through int 0x80) ends the
        // process at once, unnamed: its number would name another table's call.
        set(SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
        bool const allowList = kind == Kind::AllowList;
        set(SCMP_FLTATR_CTL_NNP, allowList);
        set(SCMP_FLTATR_CTL_TSYNC, allowList);
        for (int call : refused)
            refuse(call);
    }
    ~Filter() {
        if (context_)
            seccomp_release(context_);
    }
    Filter(Filter const&) = delete;
    Filter& operator=(Filter const&) = delete;

    void allow(int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        add(SCMP_ACT_ALLOW, call, conditions);
    }
    // A call answered with an error rather than ending the process: one the C library tries
    // and falls back from.
    void fail(int call, int error) { add(SCMP_ACT_ERRNO(std::uint32_t(error)), call, {}); }
    void refuse(int call) { add(SCMP_ACT_TRAP, call, {}); }

    bool failed() const { return failed_; }
    bool load() { return !failed_ && seccomp_load(context_) == 0; }

private:
    void set(scmp_filter_attr attribute, std::uint32_t value) {
        if (!failed_ && seccomp_attr_set(context_, attribute, value) != 0)
            failed_ = true;
    }
    void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions) {
        if (failed_)
            return;
        if (seccomp_rule_add_array(context_, action, call, unsigned(conditions.size()),
                conditions.size() ? conditions.begin() : nullptr)
            != 0)
            failed_ = true;
    }

    scmp_filter_ctx context_;
    bool failed_ {false};
};

// The code of a SIGSYS the allow-list raised (the kernel's SYS_SECCOMP, which the C library's
// headers do not name).
constexpr int seccompSignalCode = 1;

// Where the handler of SIGSYS writes the call refused: the rows' memory's last bytes.
std::atomic<std::uint8_t*> forbiddenCallReport {nullptr};

// SIGSYS's handler: the call the allow-list refused (the system's report of it, not a SIGSYS
// sent by a process) written where the reader looks once the process has ended, then the process
// ended by the signal, its handler reset to the default as it ran (SA_RESETHAND), so that its
// status says why.
void reportForbiddenCall(int, siginfo_t* info, void*) {
    std::uint8_t* const report = forbiddenCallReport.load(std::memory_order_relaxed);
    if (report && info && info->si_code == seccompSignalCode) {
        moviechannel::ForbiddenCall call;
        call.mark = moviechannel::forbiddenCallMark;
        call.architecture = info->si_arch;
        call.number = info->si_syscall;
        std::memcpy(report, &call, sizeof call);
    }
    ::raise(SIGSYS);
    ::_exit(128 + SIGSYS);
}

// Installs SIGSYS's handler, before the allow-list, which refuses to change it afterwards.
bool handleForbiddenCalls(std::uint8_t* rowsMemory) {
    forbiddenCallReport = rowsMemory ? rowsMemory + moviechannel::forbiddenCallOffset : nullptr;
    struct sigaction action { };
    action.sa_sigaction = reportForbiddenCall;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGSYS, &action, nullptr) == 0;
}

// The calls decoding makes once the libraries are loaded and the process's descriptors and
// mappings are in place, as measured on the tests' movies: its descriptors (the movie, the
// channel, its status, standard error) read and written, anonymous memory for the heap, the
// clock, its own signals (an abort), its end.
#ifdef QUILLABY_SANITIZED_ALLOCATOR
// What the sanitizers' runtimes call in a build with them (the dev and tsan presets), and only
// there: UndefinedBehaviorSanitizer tests whether memory may be read (before it reads an
// object's type) by writing it into a pipe it makes and closes.
void allowSanitizers(Filter& filter) {
    filter.allow(SCMP_SYS(pipe2));
    // AddressSanitizer takes down a thread's alternate signal stack as the thread ends, and
    // asks for its process's settings (prctl) as it reports and exits.
    filter.allow(SCMP_SYS(sigaltstack));
    filter.allow(SCMP_SYS(prctl));
}
#endif

// The flags of a mapping the allow-list checks, of which MAP_PRIVATE and MAP_ANONYMOUS are to be
// set and no other: every flag, as measured on the tests' movies (the C library's heap maps each
// large block, and its heap when it cannot grow, with those two alone).
#ifndef QUILLABY_SANITIZED_ALLOCATOR
constexpr std::uint64_t mappingFlagsChecked = ~std::uint64_t(0);
#else
// A sanitizer's runtime maps its own memory with flags of its own (at places it chose, reserving
// more than it touches): only those that make a mapping shared, of a file or growing down are
// checked there.
constexpr std::uint64_t mappingFlagsChecked = MAP_TYPE | MAP_ANONYMOUS | MAP_GROWSDOWN;
#endif

// The advice on its memory the process gives, as measured on the tests' movies: the C library's
// heap asks for large pages (MADV_HUGEPAGE, the setting the process is started with), and the
// heap's large blocks are taken whole (populateForWriting, MovieHeap.cpp). A sanitizer's runtime
// gives its own advice on its own memory.
void allowAdvice(Filter& filter) {
#ifndef QUILLABY_SANITIZED_ALLOCATOR
    for (int advice : {MADV_HUGEPAGE, populateForWriting})
        filter.allow(SCMP_SYS(madvise), {SCMP_A2(SCMP_CMP_EQ, std::uint64_t(advice))});
#else
    filter.allow(SCMP_SYS(madvise));
#endif
}

void allowDecoding(Filter& filter, std::uint8_t const* rowsMemory) {
    // Its descriptors: the movie read, its status read again, standard error written (a
    // sanitizer's report, the C library's last words).
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(write),
             SCMP_SYS(writev), SCMP_SYS(fstat), SCMP_SYS(close)})
        filter.allow(call);
    // The channel's messages, sent and received as moviechannel's calls do in this process
    // (without a deadline: a send that may not raise SIGPIPE, a receive that waits), and in no
    // other way: no out-of-band data, no peeking.
    filter.allow(SCMP_SYS(sendmsg), {SCMP_A2(SCMP_CMP_EQ, MSG_NOSIGNAL)});
    filter.allow(SCMP_SYS(recvfrom), {SCMP_A3(SCMP_CMP_EQ, 0)});
    // The C library asks how the movie's descriptor was opened (fdopen), and its size for a
    // buffer: the second through a call that would tell of any path, answered with an error
    // (the C library then takes a buffer of its default size).
    filter.allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_GETFL)});
    filter.fail(SCMP_SYS(newfstatat), EACCES);
    // Memory: private and anonymous only, never executable, with no flag besides those the heap
    // maps with: none shared (which no bound on the process's data counts) nor growing down (a
    // stack, which none counts either). The rows' memory is mapped before.
    filter.allow(SCMP_SYS(mmap),
        {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0),
            SCMP_A3(SCMP_CMP_MASKED_EQ, mappingFlagsChecked, MAP_PRIVATE | MAP_ANONYMOUS)});
    filter.allow(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(brk)})
        filter.allow(call);
    // The C library grows its own large blocks (realloc), each a private mapping of its own, by
    // moving the mapping where it fits (MREMAP_MAYMOVE, the one flag it passes); a mapping that
    // starts in the rows' memory (the one shared mapping the process holds) is never grown,
    // moved or copied. What a private mapping grows by, the bounds on the data segment and the
    // address space count.
    auto const rowsStart = reinterpret_cast<std::uintptr_t>(rowsMemory);
    filter.allow(
        SCMP_SYS(mremap), {SCMP_A0(SCMP_CMP_LT, rowsStart), SCMP_A3(SCMP_CMP_EQ, MREMAP_MAYMOVE)});
    filter.allow(SCMP_SYS(mremap),
        {SCMP_A0(SCMP_CMP_GE, rowsStart + moviechannel::rowsBytes),
            SCMP_A3(SCMP_CMP_EQ, MREMAP_MAYMOVE)});
    allowAdvice(filter);
    // Waits and the clock (outside the vDSO).
    for (int call : {SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
             SCMP_SYS(nanosleep), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid)})
        filter.allow(call);
    // Signals: its own mask and handlers, but for SIGSYS's, whose handler says which call was
    // refused; and a signal to itself only (abort raises one, and so does that handler).
    for (int call : {SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(restart_syscall)})
        filter.allow(call);
    filter.allow(SCMP_SYS(rt_sigaction), {SCMP_A0(SCMP_CMP_NE, SIGSYS)});
    filter.allow(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, std::uint64_t(::getpid()))});
    for (int call : {SCMP_SYS(exit), SCMP_SYS(exit_group)})
        filter.allow(call);
#ifdef QUILLABY_SANITIZED_ALLOCATOR
    allowSanitizers(filter);
#endif
    // FFmpeg's decoders run on one thread (FFmpegMovieReader): no thread is started, so none
    // may be (clone is not listed). clone3 says it does not exist, as on a kernel without it,
    // so that the C library would try clone.
    filter.fail(SCMP_SYS(clone3), ENOSYS);
}

// What the process needs, confined, until its movie is in its place, and then no more (the
// second filter, narrow(), ends the process at either): its movie taken from its channel, the
// one descriptor its reader sends, and that second filter installed.
void allowTakingTheMovie(Filter& filter) {
    filter.allow(SCMP_SYS(recvmsg),
        {SCMP_A0(SCMP_CMP_EQ, std::uint64_t(moviechannel::channelDescriptor)),
            SCMP_A2(SCMP_CMP_EQ, MSG_CMSG_CLOEXEC)});
    filter.allow(SCMP_SYS(seccomp), {SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER)});
}

// The filter narrow() loads, stacked on the allow-list: recvmsg and seccomp, which taking the
// movie needed, are refused from then on. Built on first use, which confine() makes before
// the allow-list holds the process: building one makes calls (the library's look at what the
// system supports) that the allow-list does not hold.
Filter& movieTakenFilter() {
    static Filter filter(Filter::Kind::Stacked, {SCMP_SYS(recvmsg), SCMP_SYS(seccomp)});
    return filter;
}

// A user namespace of its own, in which the process holds no privilege over anything outside,
// and in it a network namespace with no way out (only a loopback of its own, down) and an IPC
// namespace with nothing of the game's. A PID namespace would only hold the process's children,
// and it may start none.
void enterNamespaces() {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWIPC) != 0) {
        // Where user namespaces are not allowed, a process with the privilege still takes
        // the others.
        (void)::unshare(CLONE_NEWNET | CLONE_NEWIPC);
    }
}

}

bool tieToStarter() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return true;
    // A starter gone before the signal was asked for: the end of the channel it held is
    // closed (it sends nothing before the process's first answer).
    pollfd channel {moviechannel::channelDescriptor, POLLRDHUP, 0};
    return !(::poll(&channel, 1, 0) == 1 && (channel.revents & (POLLRDHUP | POLLHUP)));
}

void forgetEnvironment() {
    for (char** entry = environ; entry && *entry; ++entry)
        std::memset(*entry, 0, std::strlen(*entry));
    ::clearenv();
}

bool loadLibraries() {
    std::string reason;
    return ffmpeg::load(&reason);
}

std::string prepare() {
    if (std::string reason; !ffmpeg::load(&reason))
        return "The movie decoders cannot be loaded: " + reason;
    enterNamespaces();
    return {};
}

std::string confine(std::uint8_t* rowsMemory) {
    if (movieTakenFilter().failed() || !handleForbiddenCalls(rowsMemory))
        return unconfinedError;
    Filter filter(Filter::Kind::AllowList);
    allowDecoding(filter, rowsMemory);
    allowTakingTheMovie(filter);
    if (!filter.load())
        return unconfinedError;
    return {};
}

bool narrow() {
    // On top of the allow-list: a call both allow is allowed.
    return movieTakenFilter().load();
}

}
