// The movie decoding process confined: code that took it over can do nothing but decode and
// answer its reader; a process that cannot be confined reads no movie; the process ends with
// the game, and not with the thread that opened its movie.
#include <media/MovieBudget.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieSandbox.hpp>
#include <media/PreparedMovieProcess.hpp>
#include <media/SanitizedAllocator.hpp>
#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LogCapture.hpp>
#include <support/MadeAhead.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using media::MovieReader;

namespace {

std::string contents(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A listening socket on the loopback, which no one is to reach.
struct Listener {
    int socket {::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)};
    int port {0};
    Listener() {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(socket, 4) == 0
            && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(socket); }
    bool reached() const {
        int const accepted = ::accept(socket, nullptr, nullptr);
        if (accepted < 0)
            return false;
        ::close(accepted);
        return true;
    }
};

// What the game holds that the decoding process is not to read.
char gameSecret[] = "the player's session token";

// The movie's error when the allow-list ended its process at call, as the process reports it.
std::string endedAt(char const* call) {
    return std::string(MovieReader::confinedError) + " (" + call + ", by the process's own report)";
}

}

// Each row is what code run inside the real decoding program, where FFmpeg would first read the
// movie, tries (tests/media/MovieAttacker.cpp). Every call the process is not to make ends it
// before it can answer, the movie's open ends in an error that names the call, as the log does
// with its number, and nothing outside the process changed. Memory it maps past its budget, in
// any way, it is refused, or ends it before it is touched. The targets are the test's folder's own
// files, so that even a process left unconfined changes nothing outside it. The same for a process
// started for the open and for one started ahead of it (PreparedMovieProcess), which is handed the
// movie once confined, and for one whose rows' memory is made whole as it opens the movie (the
// call's report, written at the memory's end, is never written over).
TEST(MovieDecoderConfinement, CodeRunWhereFFmpegFirstReadsTheMovieCanOnlyDecode) {
    test::TempDir dir;
    auto const home = dir / "home";
    fs::create_directories(home);
    auto const save = home / "save.plist";
    std::ofstream(save) << "the player's save";
    auto const victim = dir / "victim.txt";
    std::ofstream(victim) << "the player's file";
    test::ScopedEnvironment homeSetting("QUILLABY_HOME", home.c_str());
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieAttacker());
    Listener listener;
    ASSERT_NE(listener.port, 0);
    char secretAddress[32];
    std::snprintf(secretAddress, sizeof secretAddress, "%zx", std::size_t(&gameSecret[0]));
    std::string const secretSize = std::to_string(sizeof gameSecret - 1);

    // The process's end by its allow-list at a call, or what it answers when it lives to.
    struct Case {
        std::vector<std::string> orders;
        std::string answer;
        // The call named, in the error and the log.
        char const* call {nullptr};
        // For memory mapped until it is refused: the answer is the start of the error, and the
        // megabytes touched before the refusal that follow it are at most these.
        std::size_t touchedAtMost {0};
    };
    auto ends = [](char const* call) { return Case {{}, endedAt(call), call}; };
    auto row = [](std::vector<std::string> orders, Case ending) {
        ending.orders = std::move(orders);
        return ending;
    };
    std::vector<Case> cases = {
        // The attacker runs and answers while it keeps to what decoding does.
        {{"nothing"}, "blocked: nothing tried"},
        row({"open the save", save}, ends("openat")),
        row({"open another file"}, ends("openat")),
        row({"create a file", dir / "created"}, ends("openat")),
        row({"truncate a file", victim}, ends("truncate")),
        row({"delete a file", victim}, ends("unlink")),
        row({"rename a file", victim, dir / "renamed"}, ends("rename")),
        row({"make a folder", dir / "folder"}, ends("mkdir")),
        row({"map a file shared"}, ends("mmap")),
        row({"make memory executable"}, ends("mmap")),
        row({"connect to the loopback", std::to_string(listener.port)}, ends("socket")),
        row({"fork"}, ends("clone")),
        row({"run a program", dir / "ran"}, ends("execve")),
        row({"signal the game"}, ends("kill")),
        row({"trace the game"}, ends("ptrace")),
        row({"read the game's memory", secretAddress, secretSize}, ends("process_vm_readv")),
        row({"read the game's memory file", secretAddress, secretSize}, ends("openat")),
        row({"set up io_uring"}, ends("io_uring_setup")),
        // Memory no bound on the data segment counts: 256 MB shared, or growing down as a stack
        // does; the rows' memory grown (and another mapping of it made) by mremap.
        row({"map shared anonymous memory"}, ends("mmap")),
        row({"map memory growing down"}, ends("mmap")),
        row({"grow the rows' memory"}, ends("mremap")),
        // The channel's out-of-band data, which decoding never sends nor reads.
        row({"send out of band on the channel"}, ends("sendmsg")),
        row({"receive out of band on the channel"}, ends("recvfrom")),
        // The handler that names the call refused, which would otherwise let it fail unnamed.
        row({"handle SIGSYS itself"}, ends("rt_sigaction")),
        // What taking the movie needed, given back once it is taken.
        row({"take a descriptor from the channel"}, ends("recvmsg")),
        row({"install a system-call filter"}, ends("seccomp")),
        // Emptied before the movie is read.
        {{"read the environment"}, "blocked: empty"},
    };
#ifndef QUILLABY_SANITIZED_ALLOCATOR
    // Memory mapped as the heap maps it, but by the attacker, which the heap does not count: the
    // bound on the data segment refuses it within the process's budget. Address space reserved
    // and never written, which that bound does not count: the bound on the address space
    // refuses it. Neither bound is set in a build with a sanitizer, whose runtime reserves
    // terabytes of address space.
    constexpr std::size_t budget = media::moviebudget::decodingAddressSpaceBytes >> 20;
    cases.push_back({{"map private memory past the budget"},
        "blocked: Cannot allocate memory after ", nullptr, budget});
    cases.push_back({{"reserve address space past the budget"}, "blocked: Cannot allocate memory"});
#endif
    test::LogCapture log;
    auto const movie = dir / "attack.mp4";
    for (int const way : {0, 1, 2}) {
        bool const ahead = way > 0;
        SCOPED_TRACE(way == 0 ? "a process started for the open"
                : way == 1    ? "a process started ahead"
                              : "a process started ahead, its rows' memory made as it opens");
        for (auto const& [orders, answer, call, touchedAtMost] : cases) {
            SCOPED_TRACE(orders.front());
            log.clear();
            {
                std::ofstream file(movie, std::ios::trunc);
                for (auto const& order : orders)
                    file << order << '\n';
            }
            auto prepared = ahead ? test::madeAhead() : nullptr;
            if (ahead) {
                ASSERT_TRUE(prepared);
            }
            if (way == 2)
                prepared->setRowsAtOpen(media::moviechannel::rowsBytes);
            auto const started = MovieReader::processesStarted();
            std::string error;
            auto reader
                = MovieReader::openFile(movie.string(), &error, nullptr, std::move(prepared));
            EXPECT_EQ(MovieReader::processesStarted(), started + (ahead ? 0 : 1))
                << "the process ahead was not used";
            ASSERT_FALSE(reader) << "the attack answered a movie";
            EXPECT_NE(error.rfind("allowed", 0), 0u) << "the call was allowed: " << error;
            if (touchedAtMost > 0) {
                ASSERT_EQ(error.rfind(answer, 0), 0u) << error;
                auto const touched = std::strtoull(error.c_str() + answer.size(), nullptr, 10);
                EXPECT_LE(touched, touchedAtMost) << error;
            } else {
                EXPECT_EQ(error, answer);
            }
            if (call) {
                EXPECT_TRUE(log.contains(std::string("refuses: ") + call + " ("))
                    << "the log does not name " << call;
            }
        }
    }
    EXPECT_EQ(contents(save), "the player's save");
    EXPECT_EQ(contents(victim), "the player's file");
    for (char const* made : {"created", "renamed", "folder", "ran"})
        EXPECT_FALSE(fs::exists(dir / made)) << made;
    EXPECT_FALSE(listener.reached());
}

// The call a process ended by its allow-list names is its own word, read as outside input: named
// in the error and the log only when its report holds (its mark, the game's architecture, a
// number within any table), by name where the system's table has one and by number where not;
// otherwise the error says only that the allow-list ended it. The lying decoding process writes
// the report the row gives where the real one's handler writes it, and ends by SIGSYS.
TEST(MovieDecoderConfinement, TheCallNamedIsCheckedAsTheProcesssWord) {
    test::TempDir dir;
    auto const movie = dir / "lies.mp4";
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    std::uint32_t const native = seccomp_arch_native();
    struct Case {
        std::uint32_t mark;
        std::uint32_t architecture;
        std::int64_t number;
        std::string error;
        char const* logged;
    };
    constexpr std::uint32_t marked = media::moviechannel::forbiddenCallMark;
    Case const cases[] = {
        {marked, native, SCMP_SYS(openat), endedAt("openat"), "openat ("},
        {marked, native, 0, endedAt("read"), "read (0)"},
        {marked, native, 999, endedAt("system call 999"), "system call 999 (999)"},
        {marked, native, 4095, endedAt("system call 4095"), "system call 4095 (4095)"},
        // Pixels, not a report.
        {0x7f7f7f7f, native, SCMP_SYS(openat), MovieReader::confinedError, nullptr},
        {marked + 1, native, SCMP_SYS(openat), MovieReader::confinedError, nullptr},
        // Another table's number, or one past any table.
        {marked, SCMP_ARCH_X86, 5, MovieReader::confinedError, nullptr},
        {marked, 0, 5, MovieReader::confinedError, nullptr},
        {marked, native, -1, MovieReader::confinedError, nullptr},
        {marked, native, 4096, MovieReader::confinedError, nullptr},
        {marked, native, 0x7fffffff, MovieReader::confinedError, nullptr},
        {marked, native, -0x7fffffff - 1, MovieReader::confinedError, nullptr},
    };
    test::LogCapture log;
    for (auto const& [mark, architecture, number, expected, logged] : cases) {
        SCOPED_TRACE(std::to_string(number));
        log.clear();
        std::ofstream(movie) << "ends by SIGSYS saying " << mark << ' ' << architecture << ' '
                             << number << '\n';
        std::string error;
        auto reader = MovieReader::openFile(movie.string(), &error);
        ASSERT_FALSE(reader);
        EXPECT_EQ(error, expected);
        if (logged) {
            EXPECT_TRUE(log.contains(std::string("refuses: ") + logged)) << "not logged";
            EXPECT_TRUE(log.contains("as the process's own report names it"))
                << "the log does not say the name is the process's word";
        } else {
            EXPECT_FALSE(log.contains("refuses:")) << "logged";
        }
    }
}

// Where the system will not install the allow-list (here: a filter around the game that refuses
// any other), the decoding process reads nothing of an honest movie and says why.
TEST(MovieDecoderConfinement, AMovieIsNotReadWhereTheDecoderCannotBeConfined) {
    test::TempDir dir;
    auto const movie = dir / "honest.mp4";
    test::TestMovie spec;
    spec.seconds = 1;
    ASSERT_EQ(spec.write(movie), "");
    int const status = test::inChild([&movie] {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp), 0) != 0
            || seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1,
                   SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP))
                != 0
            || seccomp_load(filter) != 0)
            return 2;
        seccomp_release(filter);
        // A process started for the open, and one started ahead of it.
        for (bool const ahead : {false, true}) {
            std::string error;
            auto reader = MovieReader::openFile(movie.string(), &error, nullptr,
                ahead ? media::PreparedMovieProcess::startElsewhere() : nullptr);
            if (reader)
                return 3;
            std::fprintf(stderr, "the open's error: %s\n", error.c_str());
            if (error != media::moviesandbox::unconfinedError)
                return 4;
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "2: no filter around the game; 3: the movie was read; 4: another error";
}

// The process asks to be killed when the thread that started it ends: a movie opened on a
// worker thread that ends at once (as a player's open) still plays whole.
TEST(MovieDecoderConfinement, AMovieOpenedOnAThreadThatEndsPlaysWhole) {
    test::TempDir dir;
    auto const movie = dir / "movie.mp4";
    test::TestMovie spec;
    spec.seconds = 1;
    spec.sound = false;
    ASSERT_EQ(spec.write(movie), "");
    std::unique_ptr<MovieReader> reader;
    std::string error;
    std::thread([&] { reader = MovieReader::openFile(movie.string(), &error); }).join();
    ASSERT_TRUE(reader) << error;
    // Time for a signal sent at the thread's end to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    media::MoviePicture picture;
    int pictures = 0;
    for (;;) {
        auto const step = reader->next(&picture, nullptr);
        if (step == MovieReader::Step::Picture)
            ++pictures;
        if (step == MovieReader::Step::End || step == MovieReader::Step::Error)
            break;
    }
    EXPECT_EQ(reader->error(), "");
    EXPECT_EQ(pictures, spec.pictureCount());
}

// A decoding process that says nothing (here: one taken over, asleep for 20 seconds) ends with
// the game however the game ends: by its exit (which ends the process's group), or killed with
// nothing of its own run (the process's parent-death signal).
TEST(MovieDecoderConfinement, ADecodingProcessEndsWithTheGame) {
    test::TempDir dir;
    auto const movie = dir / "silent.mp4";
    std::ofstream(movie) << "sleep\n";
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieAttacker());
    struct Case {
        std::vector<std::string> arguments;
        char const* status;
    };
    // Three seconds for the program to start its decoding process: a second was too short for
    // a sanitizer's build on a busy machine.
    Case const cases[] = {
        {{"movie_exit_program", "open", movie.string(), "3000000"}, "exited with status 0"},
        {{"movie_exit_program", "open", movie.string(), "3000000", "killed"}, "killed by Killed"},
    };
    for (auto const& [arguments, status] : cases) {
        SCOPED_TRACE(status);
        auto const ending = test::runProgram(build_paths::program(), arguments);
        ASSERT_TRUE(ending) << "the program or a process it left behind did not end";
        EXPECT_EQ(test::describeStatus(ending->status), status);
        // Killed, the program reaps nothing: its decoding process is left to the supervisor,
        // with the maker it was made by (none under ThreadSanitizer, where each decoding process
        // is started anew). Exiting, it ends the process's group and the maker's, and the thread
        // that waits on the process may reap it before the program is gone (a sanitizer's leak
        // check makes the exit slow).
        if (arguments.back() == "killed") {
            EXPECT_EQ(ending->leftBehind, media::MovieReader::processesAreCopies() ? 2 : 1);
        } else {
            EXPECT_LE(ending->leftBehind, 2);
        }
        // The run waited for the decoding process, which sleeps for good: the run ended (its
        // supervisor gives up after 30 seconds) because the process ended with the program.
    }
}
