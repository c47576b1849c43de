#include <media/MovieChannel.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace media::moviechannel {

namespace {

// How often a wait that may be stopped looks at its flag.
constexpr int stopPollMilliseconds = 10;

// Waits until the socket is ready for events, the deadline passes or *stop is set; false
// unless ready. The stop flag is looked at every stopPollMilliseconds.
bool ready(int socket, short events, std::atomic<bool> const* stop, Deadline deadline) {
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        int wait = -1;
        if (deadline != noDeadline) {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            wait = int(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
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
bool sendAll(int socket, iovec* parts, int count, Deadline deadline = noDeadline) {
    bool const bounded = deadline != noDeadline;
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

bool send(int socket, Header const& header, void const* payload, Deadline deadline) {
    iovec parts[2] = {{const_cast<Header*>(&header), sizeof header},
        {const_cast<void*>(payload), payload ? std::size_t(header.payload) : 0}};
    return sendAll(socket, parts, parts[1].iov_len ? 2 : 1, deadline);
}

bool sendBytes(int socket, void const* bytes, std::size_t size) {
    iovec part {const_cast<void*>(bytes), size};
    return sendAll(socket, &part, 1);
}

bool receive(
    int socket, void* buffer, std::size_t size, std::atomic<bool> const* stop, Deadline deadline) {
    bool const bounded = stop || deadline != noDeadline;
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

bool sendMovie(int socket, int movie, Deadline deadline, bool ahead) {
    Header header;
    header.kind = ahead ? Kind::MovieAhead : Kind::Movie;
    iovec part {&header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof movie)] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof movie);
    std::memcpy(CMSG_DATA(rights), &movie, sizeof movie);
    // The descriptor goes with the message's first byte: a part sent after it carries none.
    for (;;) {
        ssize_t const sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            iovec rest {reinterpret_cast<char*>(&header) + sent, sizeof header - std::size_t(sent)};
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

bool takeMovie(int socket, bool* ahead) {
    ::close(movieDescriptor);
    Header header;
    header.kind = Kind::Ready;
    if (!send(socket, header))
        return false;
    // Room for more than one, so that a message with more is seen whole and refused.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    iovec part {&header, sizeof header};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) { }
    int movie = -1;
    int count = 0;
    for (cmsghdr* rights = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; rights;
         rights = CMSG_NXTHDR(&message, rights)) {
        if (rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS)
            continue;
        std::size_t const bytes = rights->cmsg_len - CMSG_LEN(0);
        for (std::size_t i = 0; i < bytes / sizeof(int); ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(rights) + i * sizeof(int), sizeof received);
            if (count++ == 0)
                movie = received;
            else
                ::close(received);
        }
    }
    // The rest of the header, if it came in parts, carries no descriptors.
    if (got <= 0 || (message.msg_flags & MSG_CTRUNC) != 0 || count != 1 || movie != movieDescriptor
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
