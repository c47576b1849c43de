// Where the movie reader's movies end: pictures and sound timed past the longest movie the
// reader plays.
#include "InProcessMovie.hpp"

#include <media/FFmpegMovieReader.hpp>
#include <support/MovieBoxes.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// How a movie ends is the FFmpeg reader's, tested in this process: the decoding process
// that runs it for the game passes its steps on as they are.
using MovieReader = media::FFmpegMovieReader;

namespace {

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::shared_ptr<std::vector<std::uint8_t> const> shared(std::string const& bytes) {
    return std::make_shared<std::vector<std::uint8_t> const>(bytes.begin(), bytes.end());
}

// A movie the test makes, as bytes: empty when it cannot be written.
std::string madeMovie(test::TestMovie const& spec, test::TempDir const& dir) {
    auto const path = dir.path() / "made.mp4";
    if (!spec.write(path).empty())
        return {};
    return readFile(path);
}

// What reading a movie to its end gave.
struct Reading {
    int pictures {0};
    int sounds {0};
    double latest {-1};
    MovieReader::Step last {MovieReader::Step::More};
    std::string error;
};

Reading readWhole(MovieReader& reader) {
    Reading out;
    media::MoviePicture picture;
    media::MovieSound sound;
    for (int i = 0; i < 100'000; ++i) {
        auto const step = reader.next(&picture, &sound);
        if (step == MovieReader::Step::Picture) {
            ++out.pictures;
            out.latest = std::max(out.latest, picture.time);
        } else if (step == MovieReader::Step::Sound) {
            ++out.sounds;
            out.latest = std::max(out.latest, sound.time);
        } else if (step != MovieReader::Step::More) {
            out.last = step;
            out.error = reader.error();
            break;
        }
    }
    return out;
}

constexpr std::uint32_t twoTo31 = 1u << 31;
constexpr std::uint64_t twoTo62 = std::uint64_t(1) << 62;

}

// Movies without durations whose last picture or sound is timed far on, as a hostile file
// would time it: the reader gives every picture and sound up to the longest movie it plays, and
// ends the movie in an error at the first timed past it, so that no player waits for it. Honest
// movies without durations, and a last picture within that bound, read to their end.
TEST(MovieReaderLimits, PicturesOrSoundTimedPastTheLongestMovieEndTheMovieInAnError) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.seconds = 3;
    spec.frameRate = 1;
    auto const movie = test::boxes::withoutDurations(madeMovie(spec, dir));
    ASSERT_FALSE(movie.empty());
    spec.sound = false;
    auto const silent = test::boxes::withoutDurations(madeMovie(spec, dir));

    std::string const pastTheBound
        = "The movie's pictures or sound are timed past the longest movie the game plays";
    struct Case {
        char const* name;
        std::string bytes;
        int pictures;
        MovieReader::Step last;
        std::string error;
    };
    Case const cases[] = {
        {"honest, without durations", movie, 3, MovieReader::Step::End, {}},
        {"the last picture 2^31 s on",
            test::boxes::withLateLastSample(silent, "vide", 1, 1, twoTo31), 2,
            MovieReader::Step::Error, pastTheBound},
        {"the last run of sound 0xf0000000 ticks on",
            test::boxes::withLateLastSample(movie, "soun", 0, 0, 0xf000'0000), 3,
            MovieReader::Step::Error, pastTheBound},
        {"the last picture a second before the bound",
            test::boxes::withLateLastSample(
                silent, "vide", 1, 1, std::uint32_t(media::moviebudget::maxSeconds) - 2),
            3, MovieReader::Step::End, {}},
        {"pictures behind an empty edit of 2^62 ticks",
            test::boxes::withEmptyEdit(silent, "vide", twoTo62), 0, MovieReader::Step::Error,
            pastTheBound},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto reader = test::openInProcess(shared(c.bytes), &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().duration, 0);
        auto const reading = readWhole(*reader);
        EXPECT_EQ(reading.pictures, c.pictures);
        EXPECT_LE(reading.latest, media::moviebudget::maxSeconds);
        EXPECT_EQ(reading.last, c.last);
        EXPECT_EQ(reading.error, c.error);
    }
}
