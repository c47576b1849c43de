// A program that exits while a movie opens or starts to play ends as it asked to, and leaves
// no decoding process behind.
#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LyingDecoder.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <string>

// The program (MovieExitProgram.cpp) starts the movie on a thread it leaves running and exits
// from its main thread with status 0 after the time given: it exits with status 0 (no abort,
// no signal) whether its open or the player's decoder had not started yet, were on their way
// or were done, and every decoding process it started ends once it is gone, the socket to it
// closed with the program.
TEST(MovieReaderExit, AProgramExitingWhileAMovieOpensEndsWithItsStatusAndLeavesNoDecoder) {
    test::TempDir dir;
    auto const movie = dir.path() / "ad.mp4";
    test::TestMovie spec;
    // Longer than any run of the program, so that its reading is under way when it exits.
    spec.seconds = 20;
    spec.frameRate = 30;
    spec.h264 = true;
    spec.flatGrey = true;
    ASSERT_EQ(spec.write(movie), "");
    int leftBehind = 0;
    for (char const* mode : {"open", "play"}) {
        for (char const* microseconds : {"0", "200", "1000", "5000", "20000", "80000", "200000"}) {
            SCOPED_TRACE(std::string(mode) + " for " + microseconds + " us");
            auto const ending = test::runProgram(
                build_paths::program(), {"movie_exit_program", mode, movie.string(), microseconds});
            ASSERT_TRUE(ending) << "a process the program started was left running";
            EXPECT_EQ(test::describeStatus(ending->status), "exited with status 0");
            leftBehind += ending->leftBehind;
        }
    }
    // The program exited before its decoding process was done at least once, or the runs
    // showed nothing of the end of one. Not so in a sanitizer's build, whose exit (its leak
    // check) is slow enough for the thread that waits on the process to reap it every time.
    if (!test::sanitizedAllocator) {
        EXPECT_GT(leftBehind, 0);
    }
}

// A program that exits while its decoding process is stopped, says nothing, or has started a
// process that keeps its socket: the program's exit ends every one of them (a stopped process
// never reads its socket's end, nor does a process it started), so none is left running
// behind it.
TEST(MovieReaderExit, AProgramExitingLeavesNoStoppedOrSilentDecoderNorAnyProcessItStarted) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (char const* lie : {"stopped before its first answer", "silent at the open",
             "forks a child keeping its socket, says nothing"}) {
        for (char const* mode : {"open", "play"}) {
            SCOPED_TRACE(std::string(lie) + ", " + mode);
            test::TempDir dir;
            auto const movie = dir.path() / "ad.mp4";
            test::lying::writeMovie(movie, lie, dir.path());
            // Once its decoding process runs (a sanitizer's build on a busy machine may take
            // longer than the 0.3 s that follow to start it), and told its lie.
            auto const ending = test::runProgram(build_paths::program(),
                {"movie_exit_program", mode, movie.string(), "300000", "after",
                    (dir.path() / "decoder.pid").string()});
            ASSERT_TRUE(ending) << "a process the program started was left running";
            EXPECT_EQ(test::describeStatus(ending->status), "exited with status 0");
            EXPECT_GT(test::lying::writtenPid(dir / "decoder.pid"), 0);
            EXPECT_TRUE(test::lying::gone(test::lying::writtenPid(dir / "decoder.pid")));
        }
    }
}
