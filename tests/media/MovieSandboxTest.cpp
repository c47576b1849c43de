// The movie decoding process confined: code that took it over can do nothing but decode and
// answer its reader; a process that cannot be confined reads no movie; the process ends with
// the game, and not with the thread that opened its movie.
#include <media/MovieReader.hpp>
#include <media/MovieSandbox.hpp>
#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

}

// Each row is what code run inside the real decoding program, where FFmpeg would first read the
// movie, tries (tests/media/MovieAttacker.cpp). Every call the process is not to make ends it
// before it can answer, the movie's open ends in an error, and nothing outside the process
// changed. The targets are the test's folder's own files, so that even a process left
// unconfined changes nothing outside it. The same for a process started for the open and for one
// started ahead of it (MovieReader::prepareAhead), which is handed the movie once confined.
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

    // The process's end by its allow-list, or what it answers when it lives to.
    constexpr char const* ends = MovieReader::confinedError;
    struct Case {
        std::vector<std::string> orders;
        char const* answer;
    };
    Case const cases[] = {
        // The attacker runs and answers while it keeps to what decoding does.
        {{"nothing"}, "blocked: nothing tried"},
        {{"open the save", save}, ends},
        {{"open another file"}, ends},
        {{"create a file", dir / "created"}, ends},
        {{"truncate a file", victim}, ends},
        {{"delete a file", victim}, ends},
        {{"rename a file", victim, dir / "renamed"}, ends},
        {{"make a folder", dir / "folder"}, ends},
        {{"map a file shared"}, ends},
        {{"make memory executable"}, ends},
        {{"connect to the loopback", std::to_string(listener.port)}, ends},
        {{"fork"}, ends},
        {{"run a program", dir / "ran"}, ends},
        {{"signal the game"}, ends},
        {{"trace the game"}, ends},
        {{"read the game's memory", secretAddress, secretSize}, ends},
        {{"read the game's memory file", secretAddress, secretSize}, ends},
        {{"set up io_uring"}, ends},
        // What taking the movie needed, given back once it is taken.
        {{"take a descriptor from the channel"}, ends},
        {{"install a system-call filter"}, ends},
        // Emptied before the movie is read.
        {{"read the environment"}, "blocked: empty"},
    };
    auto const movie = dir / "attack.mp4";
    for (bool const ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "a process started ahead" : "a process started for the open");
        for (auto const& [orders, answer] : cases) {
            SCOPED_TRACE(orders.front());
            {
                std::ofstream file(movie, std::ios::trunc);
                for (auto const& order : orders)
                    file << order << '\n';
            }
            if (ahead) {
                MovieReader::prepareAhead();
                ASSERT_NE(MovieReader::spareProcessId(), 0);
            }
            std::string error;
            auto reader = MovieReader::openFile(movie.string(), &error);
            EXPECT_EQ(MovieReader::spareProcessId(), 0) << "the process ahead was not taken";
            ASSERT_FALSE(reader) << "the attack answered a movie";
            EXPECT_NE(error.rfind("allowed", 0), 0u) << "the call was allowed: " << error;
            EXPECT_EQ(error, answer);
        }
    }
    EXPECT_EQ(contents(save), "the player's save");
    EXPECT_EQ(contents(victim), "the player's file");
    for (char const* made : {"created", "renamed", "folder", "ran"})
        EXPECT_FALSE(fs::exists(dir / made)) << made;
    EXPECT_FALSE(listener.reached());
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
            if (ahead)
                MovieReader::prepareAhead();
            std::string error;
            auto reader = MovieReader::openFile(movie.string(), &error);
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
        auto const started = std::chrono::steady_clock::now();
        auto const ending = test::runProgram(build_paths::program(), arguments);
        auto const took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(ending);
        EXPECT_EQ(test::describeStatus(ending->status), status);
        // Killed, the program reaps nothing: its decoding process is left to the supervisor.
        // Exiting, it ends the process's group, and the thread that waits on the process may
        // reap it before the program is gone (a sanitizer's leak check makes the exit slow).
        if (arguments.back() == "killed") {
            EXPECT_EQ(ending->leftBehind, 1);
        } else {
            EXPECT_LE(ending->leftBehind, 1);
        }
        // The run waited for the decoding process, which ended with the program rather than
        // sleeping on.
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}
