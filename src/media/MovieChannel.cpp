#include <media/MovieChannel.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace media::moviechannel {

namespace {

// How often a wait that may be stopped looks at its flag.
constexpr int stopPollMilliseconds = 10;

bool sendAll(int socket, iovec* parts, int count) {
    while (count > 0) {
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        ssize_t const sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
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

bool readable(int socket, std::atomic<bool> const* stop) {
    if (!stop)
        return true;
    for (;;) {
        if (stop->load(std::memory_order_relaxed))
            return false;
        pollfd waiting {socket, POLLIN, 0};
        int const ready = ::poll(&waiting, 1, stopPollMilliseconds);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

}

bool send(int socket, Header const& header, void const* payload) {
    iovec parts[2] = {{const_cast<Header*>(&header), sizeof header},
        {const_cast<void*>(payload), payload ? std::size_t(header.payload) : 0}};
    return sendAll(socket, parts, parts[1].iov_len ? 2 : 1);
}

bool sendBytes(int socket, void const* bytes, std::size_t size) {
    iovec part {const_cast<void*>(bytes), size};
    return sendAll(socket, &part, 1);
}

bool receive(int socket, void* buffer, std::size_t size, std::atomic<bool> const* stop) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        if (!readable(socket, stop))
            return false;
        ssize_t const got = ::recv(socket, at, size, 0);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

}
