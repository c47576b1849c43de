#include <media/MovieChannel.hpp>
#include <media/MovieMaker.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace media::moviemaker {

namespace {

constexpr int control = moviechannel::channelDescriptor;

// Where the descriptors a request brings are kept until a copy takes them: out of the way of
// the places the copy moves them to.
constexpr int highDescriptor = 16;

// Takes the next request and its two descriptors, moved high; false when the game hung up or
// sent anything else (nothing received is left open then).
bool receiveRequest(moviechannel::MakeRequest* request, int* channel, int* rows) {
    int received[2];
    int count = 0;
    bool truncated = false;
    ssize_t const got = moviechannel::receiveDescriptors(
        control, request, sizeof *request, MSG_WAITALL, received, 2, &count, &truncated);
    auto closeReceived = [&] {
        for (int i = 0; i < count && i < 2; ++i)
            ::close(received[i]);
    };
    if (got != ssize_t(sizeof *request) || truncated || count != 2
        || request->mark != moviechannel::makeRequestMark) {
        closeReceived();
        return false;
    }
    *channel = ::fcntl(received[0], F_DUPFD_CLOEXEC, highDescriptor);
    *rows = ::fcntl(received[1], F_DUPFD_CLOEXEC, highDescriptor);
    closeReceived();
    if (*channel < 0 || *rows < 0) {
        if (*channel >= 0)
            ::close(*channel);
        if (*rows >= 0)
            ::close(*rows);
        return false;
    }
    return true;
}

// Unmaps the pages of the files this process maps that it has not written (its code, FFmpeg's
// libraries' code and read-only data): they stay in the system's cache of files, and a copy
// faults in those it runs as it would have anyway (a copy is not handed the maker's mappings of
// files, only their pages it wrote). So the maker, which waits all day, holds no more than what
// loading the libraries wrote: their relocated data and its heap.
void unmapUnwrittenFilePages() {
    int const smaps = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (smaps < 0)
        return;
    // Read a buffer at a time and taken line by line: the whole text (half a megabyte) would
    // cost the maker as many pages again, faulted in only to be given back.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> unwritten;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool file = false;
    // Each mapping: its first line ("start-end perms offset device inode path"), then its
    // fields, "Anonymous:" among them.
    auto take = [&](std::string_view line) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0]))
            && line.find('-') != std::string_view::npos && line.find(':') > line.find(' ')) {
            char* rest = nullptr;
            start = std::strtoull(line.data(), &rest, 16);
            end = std::strtoull(rest + 1, nullptr, 16);
            // A file's mapping names its path; the kernel's own ([vdso]...) and memory do not.
            auto const path = line.find(" /");
            file = path != std::string_view::npos && line.find("/memfd:") == std::string_view::npos;
        } else if (file && line.starts_with("Anonymous:")) {
            if (std::strtoull(line.data() + 10, nullptr, 10) == 0 && end > start)
                unwritten.emplace_back(start, end);
            file = false;
        }
    };
    // A line is a few hundred bytes at most (a path's): one that fills the buffer is dropped.
    char buffer[65536];
    std::size_t held = 0;
    for (;;) {
        ssize_t const got = ::read(smaps, buffer + held, sizeof buffer - 1 - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += std::size_t(got);
        // The lines whole so far, each ended by '\n' (strtoull stops at it).
        buffer[held] = '\0';
        std::size_t at = 0;
        for (char const* newline;
             (newline = static_cast<char const*>(std::memchr(buffer + at, '\n', held - at)));) {
            std::size_t const lineEnd = std::size_t(newline - buffer);
            take(std::string_view(buffer + at, lineEnd - at));
            at = lineEnd + 1;
        }
        if (at == 0 && held == sizeof buffer - 1)
            at = held;
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
    ::close(smaps);
    for (auto const& [from, to] : unwritten)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    unwritten = {};
    // What the reading took goes back too.
    ::malloc_trim(0);
}

}

bool greet() {
    moviechannel::MadeAnswer hello;
    hello.mark = moviechannel::madeAnswerMark;
    return moviechannel::sendBytes(control, &hello, sizeof hello);
}

std::optional<bool> serve(char* argument) {
    unmapUnwrittenFilePages();
    for (;;) {
        moviechannel::MakeRequest request;
        int channel = -1;
        int rows = -1;
        if (!receiveRequest(&request, &channel, &rows))
            return std::nullopt;
        // A copy of this process, the game's child: the maker runs one thread, so the copy
        // finds nothing half-done in the C library (no lock another thread held).
        long const made = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0);
        if (made == 0) {
            // Its command line says what it is now, before it leads a group: a copy, not the
            // maker.
            std::memset(argument, 0, std::strlen(argument));
            std::memcpy(argument, "copy", 4);
            // A group of its own, which the game ends whole with it.
            ::setpgid(0, 0);
            // Its first words, once it leads its group: the game takes its id from the system's
            // credentials on them, not from the maker's answer.
            moviechannel::sayCopyHello(channel);
            // Its socket replaces the maker's in its place.
            ::dup2(channel, moviechannel::channelDescriptor);
            ::dup2(rows, moviechannel::rowsDescriptor);
            ::close_range(moviechannel::rowsDescriptor + 1, ~0u, 0);
            return request.ahead != 0;
        }
        moviechannel::MadeAnswer answer;
        answer.mark = moviechannel::madeAnswerMark;
        if (made > 0)
            answer.pid = std::int32_t(made);
        else
            answer.error = errno;
        ::close(channel);
        ::close(rows);
        if (!moviechannel::sendBytes(control, &answer, sizeof answer))
            return std::nullopt;
    }
}

}
