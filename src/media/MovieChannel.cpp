#include <media/MovieChannel.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <seccomp.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace media::moviechannel {

namespace {

// How often a wait that may be stopped looks at its flag.
constexpr int stopPollMilliseconds = 10;

// Reads the start of a small file of /proc into text, ended by a null; its length, or 0 when it
// cannot be read.
template<std::size_t size> std::size_t readProcFile(char const* path, char (&text)[size]) {
    int const file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    ssize_t got;
    while ((got = ::read(file, text, size - 1)) < 0 && errno == EINTR) { }
    ::close(file);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    return std::size_t(got);
}

// Reads the numbers of a schedstat file: a task's time on a processor and in the run queue, in
// nanoseconds, and the times it was put on a processor; false when it cannot be read.
bool readSchedstat(char const* path, std::int64_t* ran, std::int64_t* waited, std::int64_t* runs) {
    char text[128];
    if (readProcFile(path, text) == 0)
        return false;
    long long numbers[3] = {};
    if (std::sscanf(text, "%lld %lld %lld", &numbers[0], &numbers[1], &numbers[2]) != 3
        || numbers[0] < 0 || numbers[1] < 0 || numbers[2] < 0)
        return false;
    *ran = numbers[0];
    *waited = numbers[1];
    *runs = numbers[2];
    return true;
}

// Whether the process is runnable now (its state in /proc/<pid>/stat is R): on a processor, or
// waiting in the run queue for one.
bool runnable(int pid) {
    auto const path = "/proc/" + std::to_string(pid) + "/stat";
    char text[512];
    auto const got = readProcFile(path.c_str(), text);
    if (got == 0)
        return false;
    std::string_view const stat(text, got);
    // The state follows the name, which is in brackets and may hold anything.
    auto const nameEnd = stat.rfind(')');
    return nameEnd != std::string_view::npos && nameEnd + 2 < stat.size()
        && stat[nameEnd + 2] == 'R';
}

// The longest a wait sleeps between two looks at its deadline's counts.
constexpr auto lookInterval = std::chrono::milliseconds(250);
// A look this much later than its thread's sleep and work explain is a leap: the thread was not
// running (stopped, or the machine suspended). Below it, the lateness of a timer.
constexpr double leapSlackSeconds = 0.02;

double secondsOf(std::int64_t nanoseconds) {
    return double(nanoseconds) * 1e-9;
}

// Takes the descriptors riding in rights: the first max (counted from *count) in descriptors, the
// rest closed at once; *count grows by how many came.
void takeDescriptors(cmsghdr* rights, int* descriptors, int max, int* count) {
    std::size_t const bytes = rights->cmsg_len - CMSG_LEN(0);
    for (std::size_t i = 0; i < bytes / sizeof(int); ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(rights) + i * sizeof(int), sizeof received);
        if (*count < max)
            descriptors[*count] = received;
        else
            ::close(received);
        ++*count;
    }
}

// Waits until the socket is ready for events, the deadline passes or *stop is set; false
// unless ready. The stop flag is looked at every stopPollMilliseconds. A deadline that passes
// while the answer is there already (the thread woke for its timeout, and took its time to run)
// lets the answer in.
bool ready(int socket, short events, std::atomic<bool> const* stop, Deadline const& deadline) {
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        int wait = deadline.sleepMilliseconds();
        if (wait == 0) {
            pollfd waiting {socket, events, 0};
            while (::poll(&waiting, 1, 0) < 0 && errno == EINTR) { }
            return (waiting.revents & (events | POLLHUP | POLLERR)) != 0;
        }
        if (stop)
            wait = wait < 0 ? stopPollMilliseconds : std::min(wait, stopPollMilliseconds);
        pollfd waiting {socket, events, 0};
        int const got = ::poll(&waiting, 1, wait);
        if (got > 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
    }
}

// Without a deadline a send blocks until the other end takes it (the decoding process's way);
// with one, it waits for room only until the deadline.
bool sendAll(int socket, iovec* parts, int count, Deadline const& deadline = noDeadline) {
    bool const bounded = deadline.bounded();
    while (count > 0) {
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        ssize_t const sent
            = ::sendmsg(socket, &message, MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (bounded && (errno == EAGAIN || errno == EWOULDBLOCK)
                && ready(socket, POLLOUT, nullptr, deadline))
                continue;
            return false;
        }
        auto left = std::size_t(sent);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

}

Deadline::Deadline(double seconds, int pid)
    : seconds_(std::max(0.0, seconds))
    , pid_(pid)
    , start_(Clock::now())
    , lastLook_(start_)
    , nextLook_(start_
          + std::min<Clock::duration>(lookInterval,
              std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(seconds_)))) {
}

Deadline::Counts Deadline::read() const {
    Counts counts;
    std::int64_t ran = 0;
    std::int64_t waited = 0;
    std::int64_t runs = 0;
    if (pid_ > 0) {
        auto const path = "/proc/" + std::to_string(pid_) + "/schedstat";
        if (readSchedstat(path.c_str(), &ran, &waited, &runs)) {
            counts.processRan = ran;
            counts.processWaited = waited;
            counts.processRuns = runs;
            counts.processRunnable = runnable(pid_);
        }
    }
    if (readSchedstat("/proc/thread-self/schedstat", &ran, &waited, &runs)) {
        counts.threadRan = ran;
        counts.threadWaited = waited;
    }
    return counts;
}

int Deadline::sleepMilliseconds() const {
    if (!bounded())
        return -1;
    if (passed_)
        return 0;
    auto const now = Clock::now();
    auto const untilLook = std::chrono::ceil<std::chrono::milliseconds>(nextLook_ - now).count();
    if (untilLook > 0)
        return int(untilLook);
    // A look: what of the time since the last is taken off.
    auto const counts = read();
    double const gap = std::chrono::duration<double>(now - lastLook_).count();
    // The waiting thread's absence: its run-queue wait, and its leap. The thread slept until this
    // look was due at the latest, and ran or waited to run for the rest; what is left it was not
    // running at all. Before the first look its counts are unread: the whole of the rest is its
    // leap then (the waiting thread runs for moments only).
    double const slept = std::chrono::duration<double>(nextLook_ - lastLook_).count();
    bool const threadRead = looked_ && counts.threadRan >= 0 && last_.threadRan >= 0;
    double threadWaited = 0;
    double threadRan = 0;
    if (threadRead) {
        threadWaited = secondsOf(counts.threadWaited - last_.threadWaited);
        threadRan = secondsOf(counts.threadRan - last_.threadRan);
    }
    double leap = gap - slept - threadRan - threadWaited;
    if (leap <= leapSlackSeconds || (looked_ && !threadRead))
        leap = 0;
    // The system adds a run-queue wait to the process's count once the wait ends: a process
    // runnable at both looks and not put on a processor in between waited all the time between
    // them but what it ran, which is counted until its count takes the wait in. The count and
    // that estimate together grow as the process waits.
    bool const processRead = counts.processRan >= 0 && last_.processRan >= 0;
    double const waitedBefore = processRead ? secondsOf(last_.processWaited) + waitingNow_ : 0;
    double const processRan = processRead ? secondsOf(counts.processRan - last_.processRan) : 0;
    if (looked_ && processRead && counts.processRuns == last_.processRuns && counts.processRunnable
        && last_.processRunnable)
        waitingNow_ += std::max(0.0, gap - processRan);
    else
        waitingNow_ = 0;
    // Without the process's counts, wall time. Before the first look, the thread's leap; from it
    // on, the process's run-queue wait, and the thread's absence as far as the process was idle
    // (neither running nor waiting to run) meanwhile: the time the process ran always counts.
    // A wait the count takes in at a later look than the one it began before makes the time
    // between the looks it began in look idle, and the time it is taken in more than full: what
    // of its running and waiting is past the time between the looks is held against the idle
    // that follows, so that the idle of a run of looks is overcounted by no more than a wait.
    if (!looked_ && counts.processRan >= 0) {
        taken_ += leap;
    } else if (looked_ && processRead) {
        double const waited
            = std::max(0.0, secondsOf(counts.processWaited) + waitingNow_ - waitedBefore);
        double const unexplained = gap - processRan - waited;
        double const idle = std::max(0.0, unexplained - overfull_);
        overfull_ = std::max(0.0, overfull_ - unexplained);
        taken_ += waited + std::min(threadWaited + leap, idle);
    }
    looked_ = true;
    last_ = counts;
    lastLook_ = now;
    double const left = seconds_ - (std::chrono::duration<double>(now - start_).count() - taken_);
    if (left <= 0) {
        passed_ = true;
        return 0;
    }
    nextLook_ = now
        + std::min<Clock::duration>(lookInterval,
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(left)));
    return int(std::max<std::chrono::milliseconds::rep>(
        1, std::chrono::ceil<std::chrono::milliseconds>(nextLook_ - now).count()));
}

bool send(int socket, Header const& header, void const* payload, Deadline const& deadline) {
    iovec parts[2] = {{const_cast<Header*>(&header), sizeof header},
        {const_cast<void*>(payload), payload ? std::size_t(header.payload) : 0}};
    return sendAll(socket, parts, parts[1].iov_len ? 2 : 1, deadline);
}

bool sendBytes(int socket, void const* bytes, std::size_t size) {
    iovec part {const_cast<void*>(bytes), size};
    return sendAll(socket, &part, 1);
}

bool receive(int socket, void* buffer, std::size_t size, std::atomic<bool> const* stop,
    Deadline const& deadline) {
    bool const bounded = stop || deadline.bounded();
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        if (bounded && !ready(socket, POLLIN, stop, deadline))
            return false;
        ssize_t const got = ::recv(socket, at, size, bounded ? MSG_DONTWAIT : 0);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR || (bounded && (errno == EAGAIN || errno == EWOULDBLOCK)))
                continue;
            return false;
        }
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

bool sayCopyHello(int socket) {
    CopyHello hello;
    hello.mark = copyHelloMark;
    return sendBytes(socket, &hello, sizeof hello);
}

bool receiveCopyHello(int socket, pid_t* writer, Deadline const& deadline) {
    for (;;) {
        if (!ready(socket, POLLIN, nullptr, deadline))
            return false;
        CopyHello hello;
        iovec part {&hello, sizeof hello};
        // Room for the credentials and a few descriptors, which are closed and refused.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(4 * sizeof(int))] = {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t const got = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        bool credited = false;
        bool descriptors = false;
        for (cmsghdr* item = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; item;
             item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level != SOL_SOCKET)
                continue;
            if (item->cmsg_type == SCM_CREDENTIALS && item->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                ucred said;
                std::memcpy(&said, CMSG_DATA(item), sizeof said);
                *writer = said.pid;
                credited = true;
            } else if (item->cmsg_type == SCM_RIGHTS) {
                int count = 0;
                takeDescriptors(item, nullptr, 0, &count);
                descriptors = true;
            }
        }
        return got == ssize_t(sizeof hello) && credited && !descriptors
            && (message.msg_flags & MSG_CTRUNC) == 0 && hello.mark == copyHelloMark;
    }
}

bool sendMovie(int socket, int movie, Deadline const& deadline, bool ahead) {
    Header header;
    header.kind = ahead ? Kind::MovieAhead : Kind::Movie;
    return sendWithDescriptors(socket, &header, sizeof header, &movie, 1, deadline);
}

bool sendWithDescriptors(int socket, void const* bytes, std::size_t size, int const* descriptors,
    int count, Deadline const& deadline) {
    constexpr int most = 4;
    if (count < 1 || count > most || size == 0)
        return false;
    iovec part {const_cast<void*>(bytes), size};
    alignas(cmsghdr) char control[CMSG_SPACE(most * sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(std::size_t(count) * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(std::size_t(count) * sizeof(int));
    std::memcpy(CMSG_DATA(rights), descriptors, std::size_t(count) * sizeof(int));
    // The descriptors go with the message's first byte: a part sent after it carries none.
    for (;;) {
        ssize_t const sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            iovec rest {
                static_cast<char*>(const_cast<void*>(bytes)) + sent, size - std::size_t(sent)};
            return rest.iov_len == 0 || sendAll(socket, &rest, 1, deadline);
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && ready(socket, POLLOUT, nullptr, deadline))
            continue;
        return false;
    }
}

ssize_t receiveDescriptors(int socket, void* buffer, std::size_t size, int flags, int* descriptors,
    int max, int* count, bool* truncated) {
    // Room for more than a message should bring, so that one with more is seen whole and refused.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    iovec part {buffer, size};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags)) < 0 && errno == EINTR) { }
    *count = 0;
    for (cmsghdr* rights = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; rights;
         rights = CMSG_NXTHDR(&message, rights)) {
        if (rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS)
            takeDescriptors(rights, descriptors, max, count);
    }
    *truncated = got > 0 && (message.msg_flags & MSG_CTRUNC) != 0;
    return got;
}

bool takeMovie(int socket, bool* ahead) {
    ::close(movieDescriptor);
    Header header;
    header.kind = Kind::Ready;
    if (!send(socket, header))
        return false;
    int movie = -1;
    int count = 0;
    bool truncated = false;
    ssize_t const got
        = receiveDescriptors(socket, &header, sizeof header, 0, &movie, 1, &count, &truncated);
    // The rest of the header, if it came in parts, carries no descriptors.
    if (got <= 0 || truncated || count != 1 || movie != movieDescriptor
        || !receive(
            socket, reinterpret_cast<char*>(&header) + got, sizeof header - std::size_t(got))
        || (header.kind != Kind::Movie && header.kind != Kind::MovieAhead)) {
        if (movie >= 0)
            ::close(movie);
        return false;
    }
    if (ahead)
        *ahead = header.kind == Kind::MovieAhead;
    return true;
}

std::string forbiddenCallName(ForbiddenCall const& report) {
    // Far past any table's last call (some 460 on x86-64), and short to print.
    constexpr std::int32_t maxCallNumber = 4096;
    if (report.mark != forbiddenCallMark || report.architecture != seccomp_arch_native()
        || report.number < 0 || report.number >= maxCallNumber)
        return {};
    char* const name = seccomp_syscall_resolve_num_arch(report.architecture, report.number);
    std::string named = name ? std::string(name) : "system call " + std::to_string(report.number);
    std::free(name);
    return named;
}

}
