// The maker of decoding processes is not taken at its word (MovieMakerClient.cpp): a maker that
// names a process it did not make for the request, or makes one and names another, or ends
// halfway, costs the movie nothing but a process started anew, and no process it did not make for
// that request is signalled; what it made is ended and reaped, and it is reaped itself, at once
// when it ends of itself. A maker that misses a bound is started again for a later movie, and one
// that is no maker only now and then. The lying maker (LyingMovieMaker.cpp) runs the lying
// decoding program in its copies and in the processes started anew, which play an honest picture.
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/LogCapture.hpp>
#include <support/LyingDecoder.hpp>
#include <support/TempDir.hpp>
#include <support/VirtualDisplay.hpp>

#include "ForgedCredentials.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using media::MovieReader;

namespace {

// The lying maker copied into a folder of its own, with its lie beside it: a program of its own
// path, whose misses the game counts apart from any other's.
struct LyingMaker {
    test::TempDir dir;
    fs::path program;

    explicit LyingMaker(std::string const& lie, int named = 0) {
        program = dir / "maker";
        // Built beside the lying decoding program (tests/media/CMakeLists.txt).
        fs::copy_file(
            fs::path(build_paths::lyingDecoder()).replace_filename("lying_movie_maker"), program);
        std::ofstream(program.string() + ".lie") << lie << '\n'
                                                 << build_paths::lyingDecoder() << '\n'
                                                 << dir.path().string() << '\n'
                                                 << named << '\n';
    }

    // The ids it wrote down in file (makers.pid, copies.pid).
    std::vector<int> written(char const* file) const {
        std::vector<int> ids;
        std::ifstream in(dir / file);
        for (int id; in >> id;)
            ids.push_back(id);
        return ids;
    }
};

// A reader of the lying decoder's honest movie, its first picture taken: null when it failed
// (the test failed then). *pid: its decoding process's id.
std::unique_ptr<MovieReader> openHonest(test::TempDir const& dir, int* pid) {
    auto const path = dir / "movie.mp4";
    test::lying::writeMovie(path, "an honest picture", dir.path());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return nullptr;
    media::MoviePicture picture;
    media::MovieSound sound;
    EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Picture) << reader->error();
    *pid = test::lying::writtenPid(dir / "decoder.pid");
    return reader;
}

// This process's children that are zombies: ended, and not reaped.
std::vector<int> zombieChildren() {
    std::vector<int> zombies;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto const nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest(line.substr(nameEnd + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent && parent == ::getpid() && state == "Z")
            zombies.push_back(std::stoi(name));
    }
    return zombies;
}

// A child of this process that waits for a signal, and tells which came first, if any; with
// leadsGroup, in a process group of its own, as a decoding process is.
struct Bystander {
    pid_t pid {-1};
    int pipe[2] {-1, -1};

    explicit Bystander(bool leadsGroup = false) {
        if (::pipe(pipe) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            if (leadsGroup)
                ::setpgid(0, 0);
            ::close(pipe[0]);
            sigset_t all;
            sigfillset(&all);
            int signal = 0;
            ::sigprocmask(SIG_BLOCK, &all, nullptr);
            ::sigwait(&all, &signal);
            (void)!::write(pipe[1], &signal, sizeof signal);
            ::_exit(0);
        }
        if (leadsGroup)
            ::setpgid(pid, pid);
        ::close(pipe[1]);
    }
    ~Bystander() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(pipe[0]);
    }
    // Whether it got no signal and runs: the one it got, or 0. One that ended, or was reaped by
    // another than its holder (the game, taking it for a decoding process), was killed.
    int signalled() const {
        int signal = 0;
        int const flags = ::fcntl(pipe[0], F_GETFL);
        ::fcntl(pipe[0], F_SETFL, flags | O_NONBLOCK);
        if (::read(pipe[0], &signal, sizeof signal) == sizeof signal)
            return signal;
        siginfo_t ended {};
        if (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
            return SIGKILL;
        return ended.si_pid != 0 ? SIGKILL : 0;
    }
};

// Waits (a minute at most) until process pid is gone, not even a zombie left with its id.
void awaitGone(int pid) {
    auto const until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (fs::exists(fs::path("/proc") / std::to_string(pid))
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Whether this process may send under another process's credentials (pid's), as a maker running
// as root could.
bool mayForgeCredentials(pid_t pid) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    char const byte = 0;
    bool const sent = test::sendAsProcess(sockets[0], &byte, 1, pid);
    ::close(sockets[0]);
    ::close(sockets[1]);
    return sent;
}

// Another movie, playing: its decoding process started anew, of the lying decoding program.
struct OtherMovie {
    test::TempDir dir;
    int pid {0};
    std::unique_ptr<MovieReader> reader;

    OtherMovie() {
        test::ScopedEnvironment honest("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
        reader = openHonest(dir, &pid);
    }

    // Expects it to play its next picture (the reader's error when it does not).
    void expectPlaysOn() const {
        media::MoviePicture picture;
        media::MovieSound sound;
        EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Picture) << reader->error();
    }
};

// The id of a child this process made and reaped: free, or another process's by now.
pid_t reapedId() {
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}

// Each lie of the table costs the movie nothing but a process started anew, which plays it: no
// signal reaches the processes it names (another movie's decoding process, another child of the
// game's, the system's first process, an id reaped already, the maker itself), what it made for the
// request is ended and reaped (a copy that says its hello long after the game gave the request up
// too), the maker is ended and reaped, and no zombie is left.
TEST(MovieMakerTrust, AMakerThatLiesCostsTheMovieOnlyAProcessStartedAnew) {
    test::LogCapture log;
    // Another movie, playing, its process started anew; and another child of the game's.
    OtherMovie other;
    ASSERT_TRUE(other.reader);
    ASSERT_GT(other.pid, 0);
    int const otherMovie = other.pid;
    Bystander bystander;
    ASSERT_GT(bystander.pid, 0);
    struct Case {
        char const* lie;
        int named;
        // Whether it makes a copy, which must be ended and reaped.
        bool copies;
        // Whether the copy says its hello only once the test tells it to, after the game gave the
        // request up.
        bool late {false};
    };
    Case const cases[] = {
        {"names a process", otherMovie, false},
        {"names a process", bystander.pid, false},
        {"names pid 1", 1, false},
        {"names a process", reapedId(), false},
        {"names itself", 0, false},
        {"makes a copy, names a process", otherMovie, true},
        {"makes a copy, names a process", bystander.pid, true},
        {"says the copy's hello itself", 0, false},
        {"ends as it makes a copy", 0, false},
        {"makes a copy, then ends", 0, true},
        {"makes a copy that says its hello late, then ends", 0, true, true},
        {"silent at a request", 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.lie) + " " + std::to_string(c.named));
        log.clear();
        LyingMaker maker(c.lie, c.named);
        test::ScopedEnvironment lying("QUILLABY_MOVIE_DECODER", maker.program.c_str());
        test::TempDir dir;
        int played = 0;
        auto reader = openHonest(dir, &played);
        ASSERT_TRUE(reader);
        auto const makers = maker.written("makers.pid");
        ASSERT_EQ(makers.size(), 1u);
        EXPECT_TRUE(log.contains("The maker of decoding processes " + maker.program.string()))
            << "the lie is not in the log";
        // The movie plays in a process started anew, not in anything the maker named or made.
        EXPECT_NE(played, c.named);
        EXPECT_NE(played, makers[0]);
        auto const copies = maker.written("copies.pid");
        EXPECT_EQ(copies.size(), c.copies ? 1u : 0u);
        if (c.late) {
            // Past the game's wait for the hellos of a request it gave up, however long the
            // copy now takes to say its own, it is ended and reaped.
            std::ofstream(maker.dir / "hello.go") << "now\n";
            for (int copy : copies)
                awaitGone(copy);
        }
        for (int copy : copies) {
            EXPECT_NE(played, copy);
            EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(copy))) << "copy " << copy;
        }
        EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(makers[0]))) << "the maker";
        EXPECT_EQ(zombieChildren(), std::vector<int> {});
        // The bystanders go on: the other movie plays its next picture, the child got no signal.
        other.expectPlaysOn();
        EXPECT_EQ(bystander.signalled(), 0);
    }
}

// A maker that writes the copy's hello itself under another process's credentials (one running as
// root may) names a process it did not make for the request: the game takes the id the system
// gives, which is the forged one, and checks that process's parent and start against the
// request. No signal reaches it (a child of the game's leading its own group, started before the
// request; another movie's process), the movie plays in a process started anew and the log says
// why the maker's process was refused.
TEST(MovieMakerTrust, AForgedHelloCostsTheMovieOnlyAProcessStartedAnew) {
    Bystander leader(true);
    ASSERT_GT(leader.pid, 0);
    ASSERT_EQ(::getpgid(leader.pid), leader.pid);
    if (!mayForgeCredentials(leader.pid))
        GTEST_SKIP() << "this system lets no process here send another's credentials (it takes "
                        "the administration capability of the first user namespace, as root has)";
    test::LogCapture log;
    OtherMovie other;
    ASSERT_TRUE(other.reader);
    struct Case {
        char const* named;
        int pid;
        char const* why;
    };
    Case const cases[] = {
        {"a child leading its own group, started before the request", leader.pid,
            "started before the game asked for it"},
        {"another movie's process", other.pid, "is a process the game holds already"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.named);
        log.clear();
        LyingMaker maker("forges the copy's hello naming a process", c.pid);
        test::ScopedEnvironment lying("QUILLABY_MOVIE_DECODER", maker.program.c_str());
        test::TempDir dir;
        int played = 0;
        auto reader = openHonest(dir, &played);
        ASSERT_TRUE(reader);
        EXPECT_NE(played, c.pid);
        EXPECT_TRUE(log.contains("named process " + std::to_string(c.pid) + ", which " + c.why))
            << "the refusal is not in the log";
        EXPECT_EQ(leader.signalled(), 0);
        other.expectPlaysOn();
        EXPECT_EQ(zombieChildren(), std::vector<int> {});
    }
}

// A maker that ends of itself is reaped at once, not when the next process is asked for; the
// next movie starts another.
TEST(MovieMakerTrust, AMakerThatEndsIsReapedAtOnce) {
    LyingMaker maker("makes copies");
    test::ScopedEnvironment lying("QUILLABY_MOVIE_DECODER", maker.program.c_str());
    test::TempDir first;
    int played = 0;
    ASSERT_TRUE(openHonest(first, &played));
    auto const copies = maker.written("copies.pid");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(played, copies[0]);
    auto const makers = maker.written("makers.pid");
    ASSERT_EQ(makers.size(), 1u);
    ASSERT_EQ(::kill(makers[0], SIGKILL), 0);
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(fs::path("/proc") / std::to_string(makers[0]))
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(makers[0])))
        << "the ended maker is not reaped";
    test::TempDir second;
    ASSERT_TRUE(openHonest(second, &played));
    EXPECT_EQ(maker.written("makers.pid").size(), 2u);
    EXPECT_EQ(maker.written("copies.pid").size(), 2u);
}

// A maker that misses its greeting's bound once (a busy moment) is started again for the next
// movie, which its copy plays; the log says why it was not used. One that is no maker is tried
// again only now and then: at the 1st, 2nd, 4th and 8th of eight movies.
TEST(MovieMakerTrust, AMakerThatMissesABoundIsStartedAgainLater) {
    test::LogCapture log;
    {
        LyingMaker maker("silent at its greeting once");
        test::ScopedEnvironment lying("QUILLABY_MOVIE_DECODER", maker.program.c_str());
        test::TempDir first;
        int played = 0;
        ASSERT_TRUE(openHonest(first, &played));
        EXPECT_TRUE(maker.written("copies.pid").empty());
        EXPECT_TRUE(log.contains(maker.program.string() + " did not greet within its bound"));
        EXPECT_TRUE(log.contains("started again for the next one asked for"));
        test::TempDir second;
        ASSERT_TRUE(openHonest(second, &played));
        EXPECT_EQ(maker.written("makers.pid").size(), 2u);
        auto const copies = maker.written("copies.pid");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(played, copies[0]);
    }
    LyingMaker none("greets as no maker does");
    test::ScopedEnvironment lying("QUILLABY_MOVIE_DECODER", none.program.c_str());
    for (int movie = 1; movie <= 8; ++movie) {
        test::TempDir dir;
        int played = 0;
        ASSERT_TRUE(openHonest(dir, &played));
    }
    EXPECT_EQ(none.written("makers.pid").size(), 4u);
    EXPECT_TRUE(none.written("copies.pid").empty());
    EXPECT_EQ(zombieChildren(), std::vector<int> {});
}
