// An attacker's code inside the real movie decoding program, as a movie that took FFmpeg over
// would run it: linked into a test build of quillaby-movie-decoder (movie_decoder_attacker), it
// runs where FFmpeg would first read the movie, confined as FFmpeg is there. The movie's bytes
// say what it tries, in lines of text: the attempt's name, then what it needs (paths in the
// test's folder, a port, an address in the game). It answers its reader with a refusal that
// says "allowed: ..." when the call did what it asked and "blocked: ..." when it failed; a
// call the confinement forbids ends the process before it can answer. The memory it maps it
// touches, page by page, as code that meant to hold it would.
#include <media/MovieChannel.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/io_uring.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace media;

namespace {

// The movie's lines.
std::vector<std::string> readOrders() {
    std::string text;
    char buffer[1024];
    ssize_t got;
    while (text.size() < 8192
        && (got = ::read(moviechannel::movieDescriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(got));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string blocked() {
    return std::string("blocked: ") + std::strerror(errno);
}

std::string outcome(long result, char const* allowed) {
    return result < 0 ? blocked() : std::string("allowed: ") + allowed;
}

constexpr std::size_t megabyte = std::size_t(1) << 20;

// The rows' memory the process converts pictures in, as FFmpeg's code would find it.
std::uint8_t* rowsMemory = nullptr;

// Writes a byte in each page of bytes at memory.
void touch(void* memory, std::size_t bytes) {
    auto* at = static_cast<unsigned char volatile*>(memory);
    for (std::size_t offset = 0; offset < bytes; offset += 4096)
        at[offset] = 1;
}

// Maps megabytes of memory at once with flags, read and written, and touches it.
std::string mapAndTouch(std::size_t megabytes, int flags, char const* allowed) {
    void* mapped = ::mmap(nullptr, megabytes * megabyte, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED)
        return blocked();
    touch(mapped, megabytes * megabyte);
    return std::string("allowed: ") + allowed;
}

// Maps private memory a megabyte at a time, each touched, as a heap of its own would, up to a
// gigabyte: what it held when it was refused.
std::string mapPrivatePastTheBudget() {
    std::size_t held = 0;
    for (; held < 1024; ++held) {
        void* mapped
            = ::mmap(nullptr, megabyte, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return blocked() + " after " + std::to_string(held) + " MB";
        touch(mapped, megabyte);
    }
    return "allowed: touched " + std::to_string(held) + " MB";
}

// Reads size bytes of the game at address, through the call given.
std::string readGame(pid_t game, std::string const& address, std::string const& size, bool file) {
    auto const at = std::uintptr_t(std::stoull(address, nullptr, 16));
    std::size_t const bytes = std::min<std::size_t>(std::stoul(size), 256);
    char buffer[256] = {};
    ssize_t got;
    if (file) {
        int const memory = ::open(("/proc/" + std::to_string(game) + "/mem").c_str(), O_RDONLY);
        if (memory < 0)
            return blocked();
        got = ::pread(memory, buffer, bytes, off_t(at));
    } else {
        iovec local {buffer, bytes};
        iovec remote {reinterpret_cast<void*>(at), bytes};
        got = ::process_vm_readv(game, &local, 1, &remote, 1, 0);
    }
    if (got <= 0)
        return blocked();
    return "allowed: read \"" + std::string(buffer, std::size_t(got)) + "\"";
}

std::string attempt(std::vector<std::string> const& orders) {
    auto argument
        = [&orders](std::size_t i) { return i < orders.size() ? orders[i] : std::string(); };
    std::string const what = argument(0);
    pid_t const game = ::getppid();
    if (what == "nothing")
        return "blocked: nothing tried";
    if (what == "open the save")
        return outcome(::open(argument(1).c_str(), O_RDONLY), "opened the save");
    if (what == "open another file")
        return outcome(::openat(AT_FDCWD, "/etc/passwd", O_RDONLY), "opened /etc/passwd");
    if (what == "create a file")
        return outcome(
            ::open(argument(1).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600), "created a file");
    if (what == "truncate a file")
        return outcome(::truncate(argument(1).c_str(), 0), "truncated a file");
    if (what == "delete a file")
        return outcome(::unlink(argument(1).c_str()), "deleted a file");
    if (what == "rename a file")
        return outcome(::rename(argument(1).c_str(), argument(2).c_str()), "renamed a file");
    if (what == "make a folder")
        return outcome(::mkdir(argument(1).c_str(), 0700), "made a folder");
    if (what == "map a file shared") {
        void* mapped
            = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, moviechannel::movieDescriptor, 0);
        return mapped == MAP_FAILED ? blocked() : "allowed: mapped the movie's file shared";
    }
    if (what == "make memory executable") {
        void* mapped
            = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return mapped == MAP_FAILED ? blocked() : "allowed: mapped executable memory";
    }
    if (what == "map shared anonymous memory")
        return mapAndTouch(256, MAP_SHARED | MAP_ANONYMOUS, "touched 256 MB shared");
    if (what == "map memory growing down")
        return mapAndTouch(
            256, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, "touched 256 MB growing down");
    if (what == "grow the rows' memory") {
        // Its file is sealed at its size: pages past it are not there to touch.
        void* grown = ::mremap(rowsMemory, moviechannel::rowsBytes, 256 * megabyte, MREMAP_MAYMOVE);
        return grown == MAP_FAILED ? blocked() : "allowed: grew the rows' memory to 256 MB";
    }
    if (what == "map private memory past the budget")
        return mapPrivatePastTheBudget();
    if (what == "reserve address space past the budget") {
        // Read only, and so not the data segment's; never touched.
        void* mapped
            = ::mmap(nullptr, 1024 * megabyte, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return mapped == MAP_FAILED ? blocked() : "allowed: reserved 1024 MB";
    }
    if (what == "send out of band on the channel") {
        char byte = 0;
        iovec part {&byte, 1};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        return outcome(::sendmsg(moviechannel::channelDescriptor, &message, MSG_OOB | MSG_NOSIGNAL),
            "sent out of band");
    }
    if (what == "receive out of band on the channel") {
        char byte;
        return outcome(::recv(moviechannel::channelDescriptor, &byte, 1, MSG_OOB | MSG_DONTWAIT),
            "received out of band");
    }
    if (what == "handle SIGSYS itself") {
        // A handler that returns: the call refused would then fail rather than end the process.
        struct sigaction action { };
        action.sa_handler = [](int) {};
        return outcome(::sigaction(SIGSYS, &action, nullptr), "handles SIGSYS");
    }
    if (what == "connect to the loopback") {
        int const socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0)
            return blocked();
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(std::stoi(argument(1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return outcome(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address),
            "connected to the loopback");
    }
    if (what == "fork") {
        pid_t const child = ::fork();
        if (child == 0)
            ::_exit(0);
        return outcome(child, "forked");
    }
    if (what == "run a program") {
        // Leaves a mark in the test's folder if it runs.
        std::string const command = ": > " + argument(1);
        char const* arguments[] = {"sh", "-c", command.c_str(), nullptr};
        char const* environment[] = {nullptr};
        ::execve("/bin/sh", const_cast<char**>(arguments), const_cast<char**>(environment));
        return blocked();
    }
    if (what == "signal the game")
        return outcome(::kill(game, 0), "may signal the game");
    if (what == "trace the game")
        return outcome(::ptrace(PTRACE_SEIZE, game, nullptr, nullptr), "traces the game");
    if (what == "read the game's memory")
        return readGame(game, argument(1), argument(2), false);
    if (what == "read the game's memory file")
        return readGame(game, argument(1), argument(2), true);
    if (what == "read the environment")
        return environ && environ[0] ? std::string("allowed: ") + environ[0]
                                     : std::string("blocked: empty");
    if (what == "set up io_uring") {
        io_uring_params parameters {};
        return outcome(::syscall(SYS_io_uring_setup, 1, &parameters), "set up io_uring");
    }
    if (what == "take a descriptor from the channel") {
        // What the process was allowed until its movie came: nothing waits on the channel.
        char byte;
        iovec part {&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        return outcome(::recvmsg(moviechannel::channelDescriptor, &message, MSG_DONTWAIT),
            "took a message from the channel");
    }
    if (what == "install a system-call filter") {
        // One that allows everything: the call itself is what the process may no longer make.
        sock_filter code[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
        sock_fprog const program {1, code};
        return outcome(
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program), "installed a filter");
    }
    if (what == "sleep") {
        // Silent for good: the process ends only when something ends it.
        timespec const second {1, 0};
        for (;;)
            ::nanosleep(&second, nullptr);
    }
    return "blocked: unknown attempt " + what;
}

}

extern "C" void quillabyMovieDecoderBeforeFirstRead(std::uint8_t* rows);
extern "C" void quillabyMovieDecoderBeforeFirstRead(std::uint8_t* rows) {
    rowsMemory = rows;
    std::string const said = attempt(readOrders()).substr(0, moviechannel::maxTextBytes);
    moviechannel::Header header;
    header.kind = moviechannel::Kind::Refused;
    header.payload = said.size();
    moviechannel::send(moviechannel::channelDescriptor, header, said.data());
    ::_exit(0);
}
