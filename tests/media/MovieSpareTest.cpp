// The decoding process started ahead of a movie (MovieReader::prepareAhead): the next open hands
// it the movie rather than starting one, and none is started after it; one left unused is ended
// and reaped; one that ended meanwhile, or one of another decoding program, is never handed a
// movie; and it waits confined, with nothing of the game's, before it has any movie.
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/LyingDecoder.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using media::MovieReader;

namespace {

// Opens the lying decoder's honest movie and takes its picture; the decoding process's id, or
// 0 when the open or the picture failed (the test failed then).
int openHonestMovie(test::TempDir const& dir) {
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "an honest picture", dir.path());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return 0;
    media::MoviePicture picture;
    media::MovieSound sound;
    EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Picture) << reader->error();
    return test::lying::writtenPid(dir / "decoder.pid");
}

// The fields of a process's status (/proc/<pid>/status), by name.
std::map<std::string, std::string> statusOf(int pid) {
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        auto const colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto const value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// Waits (up to ten seconds) until the process has installed its system-call filter and sleeps:
// the real decoding program waiting for its movie. False when it did not.
bool awaitConfined(int pid) {
    for (int tries = 0; tries < 5000; ++tries) {
        auto status = statusOf(pid);
        if (status["Seccomp"] == "2" && status["State"].rfind('S', 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// This process's open descriptors.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}

// The open after a prepareAhead runs in the process started ahead, which waited; a second
// prepareAhead with one waiting starts none. Once it is taken none waits: the next movie starts a
// process of its own.
TEST(MovieSpare, TheNextOpenTakesTheProcessStartedAheadAndNoneIsStartedAfter) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    MovieReader::prepareAhead();
    int const spare = MovieReader::spareProcessId();
    ASSERT_GT(spare, 0);
    MovieReader::prepareAhead();
    EXPECT_EQ(MovieReader::spareProcessId(), spare);
    test::TempDir first;
    EXPECT_EQ(openHonestMovie(first), spare);
    EXPECT_EQ(MovieReader::spareProcessId(), 0);
    test::TempDir second;
    int const fresh = openHonestMovie(second);
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, spare);
    EXPECT_EQ(MovieReader::spareProcessId(), 0);
}

// The real decoding program started ahead decodes the movie it is handed.
TEST(MovieSpare, TheDecodingProgramStartedAheadDecodesTheMovieHandedToIt) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::TestMovie movie;
    ASSERT_EQ(movie.write(path), "");
    MovieReader::prepareAhead();
    int const spare = MovieReader::spareProcessId();
    ASSERT_GT(spare, 0);
    ASSERT_TRUE(awaitConfined(spare));
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(MovieReader::spareProcessId(), 0) << "the process started ahead was not taken";
    EXPECT_EQ(reader->info().width, movie.width);
    media::MoviePicture picture;
    media::MovieSound sound;
    MovieReader::Step step;
    while ((step = reader->next(&picture, &sound)) == MovieReader::Step::Sound
        || step == MovieReader::Step::More) { }
    ASSERT_EQ(step, MovieReader::Step::Picture) << reader->error();
    EXPECT_EQ(test::TestMovie::squareLeft(picture.rgba.data(), picture.width, picture.height,
                  test::TestMovie::Layout::BGRA),
        movie.blockLeft(0));
}

// The process started ahead waits confined before it has any movie, as one started for its
// movie is before it reads it: its system-call filter installed, no new privileges, its
// environment wiped, its own network namespace where the system allows one, and no descriptor
// but its standard ones, its socket and its status.
TEST(MovieSpare, TheProcessStartedAheadWaitsConfinedWithNoMovie) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::ScopedEnvironment secret("QUILLABY_TEST_SECRET", "the player's session token");
    MovieReader::prepareAhead();
    int const spare = MovieReader::spareProcessId();
    ASSERT_GT(spare, 0);
    ASSERT_TRUE(awaitConfined(spare));
    auto status = statusOf(spare);
    EXPECT_EQ(status["NoNewPrivs"], "1");
    auto const folder = fs::path("/proc") / std::to_string(spare);
    std::ifstream environment(folder / "environ", std::ios::binary);
    std::string const environmentText {std::istreambuf_iterator<char>(environment), {}};
    EXPECT_EQ(environmentText.find("QUILLABY"), std::string::npos);
    std::error_code ignored;
    auto const theirs = fs::read_symlink(folder / "ns/net", ignored);
    auto const ours = fs::read_symlink("/proc/self/ns/net", ignored);
    if (theirs != ours) {
        EXPECT_NE(fs::read_symlink(folder / "ns/ipc", ignored),
            fs::read_symlink("/proc/self/ns/ipc", ignored));
    }
    std::vector<std::string> held;
    for (auto const& entry : fs::directory_iterator(folder / "fd")) {
        auto const number = entry.path().filename().string();
        auto const target = fs::read_symlink(entry.path(), ignored).string();
        held.push_back(number + " " + target);
        // Standard input, output and error are /dev/null; the socket, its status.
        bool const expected = target == "/dev/null" || target.rfind("socket:", 0) == 0
            || target == "/proc/" + std::to_string(spare) + "/status";
        EXPECT_TRUE(expected) << "descriptor " << number << ": " << target;
    }
    EXPECT_LE(held.size(), 5u);
    MovieReader::endSpare();
}

// A process started ahead that no movie takes is ended and reaped when the game gives it up: no
// process, no zombie and no descriptor of the game's left.
TEST(MovieSpare, AProcessStartedAheadAndGivenUpIsEndedAndReaped) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    std::size_t const before = openDescriptors();
    for (bool const waited : {true, false}) {
        SCOPED_TRACE(waited ? "ready and waiting" : "still loading");
        MovieReader::prepareAhead();
        int const spare = MovieReader::spareProcessId();
        ASSERT_GT(spare, 0);
        if (waited) {
            ASSERT_TRUE(awaitConfined(spare));
        }
        MovieReader::endSpare();
        EXPECT_EQ(MovieReader::spareProcessId(), 0);
        // Reaped: not even a zombie is left with its id.
        EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(spare)));
        EXPECT_EQ(openDescriptors(), before);
    }
    // Nothing waits to be given up.
    MovieReader::endSpare();
    EXPECT_EQ(MovieReader::spareProcessId(), 0);
}

// A process started ahead that ended before its movie came (killed, its end seen or still on its
// way) is replaced by one started for the open, which succeeds.
TEST(MovieSpare, AProcessStartedAheadThatEndedIsReplacedAndTheOpenSucceeds) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (bool const waited : {true, false}) {
        SCOPED_TRACE(waited ? "its end seen" : "its end on its way");
        MovieReader::prepareAhead();
        int const spare = MovieReader::spareProcessId();
        ASSERT_GT(spare, 0);
        ASSERT_EQ(::kill(spare, SIGKILL), 0);
        while (waited && !test::lying::gone(spare))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        test::TempDir dir;
        int const used = openHonestMovie(dir);
        EXPECT_GT(used, 0);
        EXPECT_NE(used, spare);
    }
}

// A process started ahead of the decoding program the setting named before it changed is not
// handed the movie: the open runs the program named now, and the old one is ended.
TEST(MovieSpare, AProcessStartedAheadOfAnotherProgramIsNotUsed) {
    int spare = 0;
    {
        test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieAttacker());
        MovieReader::prepareAhead();
        spare = MovieReader::spareProcessId();
        ASSERT_GT(spare, 0);
    }
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    test::TempDir dir;
    int const used = openHonestMovie(dir);
    EXPECT_GT(used, 0);
    EXPECT_NE(used, spare);
    EXPECT_TRUE(test::lying::gone(spare));
    EXPECT_EQ(MovieReader::spareProcessId(), 0);
}
