// The decoding process started ahead of the next movie (MovieReader::prepare): the next open
// hands it the movie rather than starting one, and starts the one after; a spare that ended
// meanwhile, or one of another decoding program, is never handed a movie.
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/LyingDecoder.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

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

}

// The open after a prepare runs in the spare (the process that decodes is the one that waited),
// and the next spare waits once it is taken; a prepare with one waiting starts none.
TEST(MovieSpare, AMovieOpenedAfterAPrepareRunsInTheSpareAndTheNextOneWaits) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    MovieReader::prepare();
    int const spare = MovieReader::spareProcessId();
    ASSERT_GT(spare, 0);
    MovieReader::prepare();
    EXPECT_EQ(MovieReader::spareProcessId(), spare);
    test::TempDir first;
    EXPECT_EQ(openHonestMovie(first), spare);
    int const next = MovieReader::spareProcessId();
    EXPECT_GT(next, 0);
    EXPECT_NE(next, spare);
    test::TempDir second;
    EXPECT_EQ(openHonestMovie(second), next);
}

// The real decoding program waits as a spare too, and decodes the movie it is handed.
TEST(MovieSpare, TheDecodingProgramAsASpareDecodesTheMovieHandedToIt) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::TestMovie movie;
    ASSERT_EQ(movie.write(path), "");
    MovieReader::prepare();
    int const spare = MovieReader::spareProcessId();
    ASSERT_GT(spare, 0);
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_NE(MovieReader::spareProcessId(), spare) << "the spare was not taken";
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

// A spare that ended before its movie came (killed, its end seen or still on its way) is
// replaced by a process started for the open, which succeeds.
TEST(MovieSpare, ASpareThatEndedIsReplacedAndTheOpenSucceeds) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (bool const waited : {true, false}) {
        SCOPED_TRACE(waited ? "its end seen" : "its end on its way");
        MovieReader::prepare();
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

// A spare of the decoding program the setting named before it changed is not handed the movie:
// the open runs the program named now, and the old spare is ended.
TEST(MovieSpare, ASpareOfAnotherProgramIsNotUsed) {
    int spare = 0;
    {
        test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieAttacker());
        MovieReader::prepare();
        spare = MovieReader::spareProcessId();
        ASSERT_GT(spare, 0);
    }
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    test::TempDir dir;
    int const used = openHonestMovie(dir);
    EXPECT_GT(used, 0);
    EXPECT_NE(used, spare);
    EXPECT_TRUE(test::lying::gone(spare));
    // No spare was taken, so none is started in its place.
    EXPECT_EQ(MovieReader::spareProcessId(), 0);
}
