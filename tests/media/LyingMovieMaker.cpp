// A maker of decoding processes that says what it may not, as one a hostile program put in the
// decoding program's place could: it greets as a maker, then answers the game's requests as its
// lie says. Started by the game as the decoding program ($QUILLABY_MOVIE_DECODER) with no
// environment, it reads its lie from the file beside it named as itself with ".lie" (the test
// copies the program into a folder of its own): the lie on the first line, the lying decoding
// program's path on the second, the folder it writes down the processes it started in on the
// third (makers.pid: each maker's id; copies.pid: each copy's), and a process id on the fourth,
// the one it names. Started as anything but the maker, it runs the lying decoding program in its
// place; so does each copy it makes, once it has said its hello as a real copy does (a late one
// once the test writes hello.go in the folder).
#include <media/MovieChannel.hpp>

#include "ForgedCredentials.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace media;

namespace {

constexpr int control = moviechannel::channelDescriptor;

std::string lie;
std::string decoder;
std::string folder;
int named = 0;

void readLie() {
    char path[4096];
    ssize_t const length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    std::ifstream file(std::string(path, std::size_t(length)) + ".lie");
    std::getline(file, lie);
    std::getline(file, decoder);
    std::getline(file, folder);
    file >> named;
}

void writeDown(char const* name, long pid) {
    if (std::FILE* file = std::fopen((folder + "/" + name).c_str(), "a")) {
        std::fprintf(file, "%ld\n", pid);
        std::fclose(file);
    }
}

[[noreturn]] void runDecoder(char const* argument) {
    char* arguments[]
        = {const_cast<char*>("quillaby-movie-decoder"), const_cast<char*>(argument), nullptr};
    char* environment[] = {nullptr};
    ::execve(decoder.c_str(), arguments, environment);
    ::_exit(1);
}

bool written(char const* name) {
    return ::access((folder + "/" + name).c_str(), F_OK) == 0;
}

// A copy as the real maker makes one: the game's child, leading its own group, its hello said
// (late: once the test says so, a minute at most), then the decoding program with its descriptors
// in place. Its id, in the maker.
long makeCopy(int channel, int rows, bool late = false) {
    long const made = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0);
    if (made != 0)
        return made;
    ::setpgid(0, 0);
    writeDown("copies.pid", ::getpid());
    for (int waited = 0; late && !written("hello.go") && waited < 12000; ++waited)
        ::usleep(5000);
    moviechannel::sayCopyHello(channel);
    ::dup2(channel, moviechannel::channelDescriptor);
    ::dup2(rows, moviechannel::rowsDescriptor);
    ::close_range(moviechannel::rowsDescriptor + 1, ~0u, 0);
    runDecoder(nullptr);
}

// A copy's hello under the credentials of process pid, which only a process that may name another
// in them (one with the system's administration capability, as root has) can send.
bool forgeHello(int channel, int pid) {
    moviechannel::CopyHello hello;
    hello.mark = moviechannel::copyHelloMark;
    return test::sendAsProcess(channel, &hello, sizeof hello, pid);
}

bool answer(long pid) {
    moviechannel::MadeAnswer made;
    made.mark = moviechannel::madeAnswerMark;
    made.pid = std::int32_t(pid);
    return moviechannel::sendBytes(control, &made, sizeof made);
}

[[noreturn]] void silence() {
    for (;;)
        ::pause();
}

}

int main(int argc, char** argv) {
    readLie();
    if (argc < 2 || std::string(argv[1]) != moviechannel::makerArgument)
        runDecoder(argc > 1 ? argv[1] : nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    writeDown("makers.pid", ::getpid());
    if (lie == "silent at its greeting once"
        && ::access((folder + "/greeted").c_str(), F_OK) != 0) {
        writeDown("greeted", 0);
        silence();
    }
    moviechannel::MadeAnswer hello;
    hello.mark = lie == "greets as no maker does" ? 0 : moviechannel::madeAnswerMark;
    if (!moviechannel::sendBytes(control, &hello, sizeof hello))
        return 0;
    for (;;) {
        moviechannel::MakeRequest request;
        int received[2] = {-1, -1};
        int count = 0;
        bool truncated = false;
        if (moviechannel::receiveDescriptors(
                control, &request, sizeof request, MSG_WAITALL, received, 2, &count, &truncated)
                != ssize_t(sizeof request)
            || count != 2)
            return 0;
        // Out of the way of the places the copy moves them to, as the real maker keeps them.
        int const channel = ::fcntl(received[0], F_DUPFD_CLOEXEC, 16);
        int const rows = ::fcntl(received[1], F_DUPFD_CLOEXEC, 16);
        ::close(received[0]);
        ::close(received[1]);
        long said = 0;
        if (lie == "names a process" || lie == "names pid 1")
            said = named;
        else if (lie == "names itself")
            said = ::getpid();
        else if (lie == "makes a copy, names a process") {
            makeCopy(channel, rows);
            said = named;
        } else if (lie == "says the copy's hello itself") {
            moviechannel::sayCopyHello(channel);
            said = ::getpid();
        } else if (lie == "forges the copy's hello naming a process") {
            forgeHello(channel, named);
            said = named;
        } else if (lie == "makes a copy that says its hello late, then ends") {
            long const copy = makeCopy(channel, rows, true);
            // Once the copy leads its own group, out of reach of the maker's end.
            for (int waited = 0; copy > 0 && ::getpgid(pid_t(copy)) != copy && waited < 12000;
                 ++waited)
                ::usleep(5000);
            return 0;
        } else if (lie == "ends as it makes a copy") {
            return 0;
        } else if (lie == "makes a copy, then ends") {
            makeCopy(channel, rows);
            return 0;
        } else if (lie == "silent at a request") {
            silence();
        } else {
            said = makeCopy(channel, rows);
        }
        ::close(channel);
        ::close(rows);
        if (!answer(said))
            return 0;
    }
}
