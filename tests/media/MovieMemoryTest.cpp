// What a movie costs: pictures at the largest size the reader accepts, with as many
// reference frames as H.264 allows and at high rates, opened, decoded and queued within
// the reader's and the decoder's budgets; honest movies (the bundle's, a tablet-sized one,
// a full-HD ad) play whole; and the memory comes back when the movie is gone.
#include <base/Allocator.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/MovieBoxes.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include "MovieChild.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using media::MovieDecoder;
using media::MovieReader;

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;
// What a movie may add to the process at its worst, opened, decoded and queued.
constexpr std::size_t movieMemory = media::moviebudget::movieBytes;

char const* const tooLarge = "The movie's pictures are larger than the game shows";
char const* const damaged = "The movie is damaged: Invalid data found when processing input";
char const* const overBudget = "The movie's pictures need more memory than the game gives a movie";

// The sound a movie gave.
struct SoundTrack {
    double first {-1};
    double seconds {0};
    // The largest gap or overlap between a run of sound and the end of the runs before it.
    double worstJoin {0};
};

// How a movie went: refused at its open or in its decoding, or played to its end.
struct Outcome {
    bool opened {false};
    bool ended {false};
    std::string error;
    int pictures {0};
    double openSeconds {0};
    // The most the decoder's queue held.
    std::size_t queuedBytes {0};
    // What it held once every picture was taken.
    std::size_t queuedAtEnd {0};
    // The pictures timed before one that came earlier.
    int timedBack {0};
    SoundTrack sound;
    // The most the decoding process's heap held.
    std::size_t decodingHeapBytes {0};
};

std::unique_ptr<MovieReader> openTimed(std::filesystem::path const& path, Outcome& outcome) {
    auto const begin = std::chrono::steady_clock::now();
    auto reader = MovieReader::openFile(path.string(), &outcome.error);
    outcome.openSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    outcome.opened = reader != nullptr;
    return reader;
}

// Reads the movie through the reader alone, to its end or an error, and its sound.
Outcome readWhole(std::filesystem::path const& path) {
    Outcome outcome;
    auto reader = openTimed(path, outcome);
    if (!reader)
        return outcome;
    media::MoviePicture picture;
    media::MovieSound sound;
    double latest = -1;
    for (int i = 0; i < 100000; ++i) {
        auto const step = reader->next(&picture, &sound);
        if (step == MovieReader::Step::Picture) {
            ++outcome.pictures;
            outcome.timedBack += picture.time < latest ? 1 : 0;
            latest = std::max(latest, picture.time);
        }
        if (step == MovieReader::Step::Sound) {
            auto& track = outcome.sound;
            if (track.first < 0)
                track.first = sound.time;
            track.worstJoin
                = std::max(track.worstJoin, std::abs(sound.time - (track.first + track.seconds)));
            track.seconds += double(sound.samples.size() / 2) / MovieReader::soundRate;
        }
        if (step == MovieReader::Step::End) {
            outcome.ended = true;
            break;
        }
        if (step == MovieReader::Step::Error) {
            outcome.error = reader->error();
            break;
        }
    }
    outcome.decodingHeapBytes = reader->decodingHeapPeakBytes();
    return outcome;
}

// Plays the movie through the decoder as the player does, every picture taken at its time
// (at frameRate, or the movie's own rate when 0) and the one it replaces handed back, the last
// one too before the decoder goes; first, when pausedFirst, its queue fills as while paused
// (the playback time left at 0).
Outcome playQueued(std::filesystem::path const& path, double frameRate, bool pausedFirst = true) {
    Outcome outcome;
    auto reader = openTimed(path, outcome);
    if (!reader)
        return outcome;
    if (frameRate <= 0)
        frameRate = reader->info().frameRate;
    MovieDecoder decoder(std::move(reader));
    if (pausedFirst && !decoder.waitWhileDecoding(30))
        return outcome;
    outcome.queuedBytes = decoder.queuedPictureBytes();
    base::PictureBytes shown;
    double latest = -1;
    // On to the end of the stream and of what was queued before it.
    for (int i = 0; i < 100000
         && (decoder.status() == MovieDecoder::Status::Decoding
             || decoder.queuedPictureBytes() > 0);
         ++i) {
        double const time = i / frameRate;
        decoder.waitForPicture(time, 10);
        if (auto picture = decoder.takePictureWaiting(time)) {
            ++outcome.pictures;
            outcome.timedBack += picture->time < latest ? 1 : 0;
            latest = std::max(latest, picture->time);
            decoder.giveBack(std::exchange(shown, std::move(picture->bgra)));
        }
        outcome.queuedBytes = std::max(outcome.queuedBytes, decoder.queuedPictureBytes());
    }
    outcome.queuedAtEnd = decoder.queuedPictureBytes();
    outcome.ended = decoder.status() == MovieDecoder::Status::Ended;
    outcome.error = decoder.error();
    // The last picture shown goes back before the decoder goes, as the player lets it go.
    decoder.giveBack(std::move(shown));
    return outcome;
}

// A full-HD ad as encoders make it, with sound: 4 reference frames and 3 B-frames.
test::TestMovie fullHDAd() {
    test::TestMovie movie;
    movie.width = 1920;
    movie.height = 1080;
    movie.frameRate = 30;
    movie.h264 = true;
    movie.referenceFrames = 4;
    movie.bFrames = 3;
    return movie;
}

// Plays the movies in turn, each as playQueued plays it with its queue filled first, for a
// round and then rounds more, in a child process with the game's allocator settings: the first
// round loads the libraries and opens the sound output, which stay. By how much the resident
// size grew over the rounds after the first; nothing when a movie did not play to its end.
std::optional<std::size_t> residentGrowthOverPlays(
    std::vector<std::filesystem::path> const& movies, int rounds) {
    return test::movies::inChild([&]() -> std::optional<std::size_t> {
        // As the game sets them at its start.
        base::pinAllocatorThresholds();
        auto const round = [&] {
            return std::all_of(movies.begin(), movies.end(), [](auto const& movie) {
                auto const outcome = playQueued(movie, 0);
                return outcome.ended && outcome.queuedBytes > 0;
            });
        };
        if (!round())
            return std::nullopt;
        std::size_t const first = test::residentBytes();
        for (int i = 0; i < rounds; ++i) {
            if (!round())
                return std::nullopt;
        }
        std::size_t const after = test::residentBytes();
        std::printf("resident after the first round %.1f MB, after %d more %.1f MB\n",
            double(first) / double(megabyte), rounds, double(after) / double(megabyte));
        std::fflush(stdout);
        return after > first ? after - first : 0;
    });
}

// Makes the H.264 sample entry say 64 x 48, whatever its stream codes: the container's
// size is what the reader checks at the open, the stream's what the decoder allocates.
bool understateSize(std::filesystem::path const& path) {
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first "avc1" after the sample descriptions' head (the file type box names the
    // brand "avc1" too).
    std::string_view const descriptions = "stsd";
    std::string_view const entry = "avc1";
    auto const at = std::search(
        std::search(bytes.begin(), bytes.end(), descriptions.begin(), descriptions.end()),
        bytes.end(), entry.begin(), entry.end());
    // The type, then 6 reserved bytes, the data reference, 16 bytes of versions and
    // reserved fields, then the width and height (16 bits each).
    auto const size = std::size_t(at - bytes.begin()) + 4 + 6 + 2 + 16;
    if (at == bytes.end() || size + 4 > bytes.size())
        return false;
    char const small[] = {0, 64, 0, 48};
    std::copy(std::begin(small), std::end(small), bytes.begin() + std::ptrdiff_t(size));
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// A movie whose pictures are all the same grey: a few kilobytes at any size.
test::TestMovie greyMovie(int width, int height, int frameRate, int references) {
    test::TestMovie movie;
    movie.width = width;
    movie.height = height;
    movie.frameRate = frameRate;
    movie.seconds = 2;
    movie.sound = false;
    movie.h264 = true;
    movie.referenceFrames = references;
    movie.flatGrey = true;
    return movie;
}

// The bytes of one converted picture of movie.
std::size_t pictureBytes(test::TestMovie const& movie) {
    return std::size_t(movie.width) * std::size_t(movie.height) * 4;
}

}

// Each shape is refused with a clear error or opened and played whole, and
// costs the process less than movieMemory at its worst: opened and read, and opened with
// the decoder's queue filled and then played.
TEST(MovieMemory, PicturesOfEveryShapeStayWithinTheBudget) {
    struct Case {
        char const* name;
        test::TestMovie movie;
        // The error when the movie is refused, at its open or in its decoding; none
        // when it plays.
        char const* refusal;
        // The container says 64 x 48.
        bool understated {false};
    };
    auto withBFrames = greyMovie(1920, 1080, 30, 4);
    withBFrames.bFrames = 3;
    // Its sound does not play alone in place of the pictures.
    auto tooWide = greyMovie(1936, 1088, 30, 16);
    tooWide.sound = true;
    Case const cases[] {
        {"the largest picture, 16 reference frames, 30 a second", greyMovie(1920, 1088, 30, 16),
            overBudget},
        {"the largest picture, 16 reference frames, 120 a second", greyMovie(1920, 1088, 120, 16),
            overBudget},
        {"a macroblock wider than the largest picture, with sound", tooWide, tooLarge},
        {"a macroblock taller than the largest picture", greyMovie(1920, 1104, 30, 1), tooLarge},
        {"the largest picture, one reference frame", greyMovie(1920, 1088, 30, 1), nullptr},
        {"full HD, 4 reference frames and 3 B-frames", withBFrames, nullptr},
        {"the tablet's size, 16 reference frames", greyMovie(1024, 768, 30, 16), nullptr},
        {"the largest picture, 16 reference frames, the container saying 64 x 48",
            greyMovie(1920, 1088, 30, 16), overBudget, true},
        // The decoder checks the stream's size against the same bound.
        {"a macroblock wider than the largest picture, the container saying 64 x 48",
            greyMovie(1936, 1088, 30, 1), damaged, true},
    };
    test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = dir.path() / "movie.mp4";
        ASSERT_EQ(c.movie.write(path), "");
        if (c.understated) {
            ASSERT_TRUE(understateSize(path));
        }
        EXPECT_LT(std::filesystem::file_size(path), 64u * 1024) << "a flat grey movie is small";
        auto const check = [&](Outcome const& outcome) {
            if (c.refusal) {
                EXPECT_FALSE(outcome.ended);
                EXPECT_EQ(outcome.error, c.refusal);
            } else {
                EXPECT_TRUE(outcome.opened) << outcome.error;
                EXPECT_TRUE(outcome.ended) << outcome.error;
                EXPECT_EQ(outcome.pictures, c.movie.pictureCount());
            }
        };
        auto const read = readWhole(path);
        check(read);
        auto const played = playQueued(path, c.movie.frameRate);
        check(played);
        // The queue holds what aheadBytes allows, or the one picture on show and one ahead,
        // and nothing once every picture is taken.
        EXPECT_LE(
            played.queuedBytes, std::max(MovieDecoder::aheadBytes, 2 * pictureBytes(c.movie)));
        EXPECT_EQ(played.queuedAtEnd, 0u);
        std::printf("[ %s ] open %.0f ms, queued %.1f MB, the decoding process's heap at most "
                    "%.1f MB\n",
            c.name, played.openSeconds * 1000, double(played.queuedBytes) / double(megabyte),
            double(read.decodingHeapBytes) / double(megabyte));
        if (test::sanitizedAllocator)
            continue;
        auto const readPeak = test::movies::peakMemoryGrowth([&] {
            auto const outcome = readWhole(path);
            return c.refusal ? outcome.error == c.refusal : outcome.ended;
        });
        auto const playPeak = test::movies::peakMemoryGrowth([&] {
            auto const outcome = playQueued(path, c.movie.frameRate);
            return c.refusal ? outcome.error == c.refusal : outcome.ended;
        });
        ASSERT_TRUE(readPeak);
        ASSERT_TRUE(playPeak);
        EXPECT_LT(*readPeak, movieMemory);
        EXPECT_LT(*playPeak, movieMemory);
        std::printf("[ %s ] peak growth: read %.1f MB, queued and played %.1f MB\n", c.name,
            double(*readPeak) / double(megabyte), double(*playPeak) / double(megabyte));
    }
}

// The bundle's movies, one of the tablet's size and a full-HD ad, each with sound, play
// whole through the decoder on simulated time: every picture at its time (and, in the
// movies made here, showing what was encoded for it), the last where the movie ends; the
// sound runs from the first picture to the last without a gap.
TEST(MovieMemory, HonestMoviesPlayWhole) {
    test::TempDir dir;
    test::TestMovie tablet;
    tablet.width = 1024;
    tablet.height = 768;
    tablet.frameRate = 30;
    tablet.h264 = true;
    auto const fullHD = fullHDAd();
    struct Case {
        std::string name;
        std::filesystem::path path;
        // The movie's own pictures to compare with; none for the bundle's.
        test::TestMovie const* made;
    };
    auto const bundle = std::filesystem::path(build_paths::buildDir()) / "bundle";
    Case const cases[] {
        {"the bundle's phone movie", bundle / "Intro.mp4", nullptr},
        {"the bundle's tablet movie", bundle / "ZurOziv_Quality_M.mov", nullptr},
        {"1024 x 768", dir.path() / "tablet.mp4", &tablet},
        {"1920 x 1080 with B-frames", dir.path() / "full-hd.mp4", &fullHD},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.made) {
            ASSERT_EQ(c.made->write(c.path), "");
        }
        ASSERT_TRUE(std::filesystem::exists(c.path)) << "the build makes the bundle's movies";
        std::string error;
        auto reader = MovieReader::openFile(c.path.string(), &error);
        ASSERT_TRUE(reader) << error;
        auto const info = reader->info();
        ASSERT_TRUE(info.hasVideo);
        ASSERT_TRUE(info.hasAudio);
        if (c.made) {
            EXPECT_EQ(info.width, c.made->width);
            EXPECT_EQ(info.height, c.made->height);
            EXPECT_NEAR(info.frameRate, c.made->frameRate, 0.01);
            EXPECT_NEAR(info.duration, c.made->seconds, 0.1);
        }
        int const count = int(std::lround(info.duration * info.frameRate));
        MovieDecoder decoder(std::move(reader));
        int shown = 0;
        // The picture on show, whose buffer goes back once the next replaces it, as the
        // player hands it back: the pictures are converted into the same few buffers.
        base::PictureBytes onShow;
        for (int i = 0; i < count; ++i) {
            double const time = i / info.frameRate;
            ASSERT_TRUE(decoder.waitForPicture(time, 10));
            if (!onShow.empty())
                decoder.giveBack(std::move(onShow));
            auto picture = decoder.takePictureWaiting(time);
            ASSERT_TRUE(picture) << "picture " << i;
            ASSERT_EQ(picture->width, info.width);
            ASSERT_EQ(picture->height, info.height);
            EXPECT_NEAR(picture->time, time, 1e-3) << "picture " << i;
            if (c.made) {
                EXPECT_NEAR(test::TestMovie::squareLeft(picture->bgra.data(), picture->width,
                                picture->height, test::TestMovie::Layout::BGRA),
                    c.made->blockLeft(i), 1)
                    << "picture " << i;
            }
            onShow = std::move(picture->bgra);
            ++shown;
        }
        EXPECT_EQ(shown, count);
        ASSERT_TRUE(decoder.waitForPicture(info.duration + 1, 10));
        EXPECT_EQ(decoder.status(), MovieDecoder::Status::Ended) << decoder.error();
        EXPECT_FALSE(decoder.takePictureWaiting(info.duration + 1)) << "no picture after the last";
        EXPECT_EQ(decoder.queuedPictureBytes(), 0u) << "every picture is taken";
        EXPECT_LE(
            decoder.keptPictureBuffers(), MovieDecoder::poolPictures(info.width, info.height));
        EXPECT_NEAR(decoder.endTime(), info.duration, 1.5 / info.frameRate);
        decoder.giveBack(std::move(onShow));

        // The sound covers the pictures' span within two pictures, and no run is missing.
        auto const read = readWhole(c.path);
        EXPECT_TRUE(read.ended) << read.error;
        EXPECT_EQ(read.pictures, count);
        auto const& sound = read.sound;
        double const span = count / info.frameRate;
        EXPECT_NEAR(sound.first, 0, 1 / info.frameRate);
        EXPECT_NEAR(sound.seconds, span, 2 / info.frameRate);
        EXPECT_LT(sound.worstJoin, 0.005);
    }
}

// A movie played and destroyed leaves the process about where it was, though its pictures
// came and went in blocks of megabytes, most of them on the decoder's thread, that the C
// library keeps with the game's settings. The movie is a full-HD ad with sound, played as
// the game plays it, beside the sound output's threads, every picture buffer going back
// through the decoder's pool: the one being converted into when the decoding ends, and the
// one on show last, handed back before the decoder goes.
//
// What is measured is the resident size three plays after the first, against what it was
// once the first had played (and loaded the libraries and opened the output). A picture
// buffer freed outside the pool keeps its pages wherever the C library put it, a whole
// picture of 7.9 MB; what the plays may leave besides (the libraries' caches, the heaps'
// bookkeeping) is about a megabyte. Half a picture tells the two apart.
TEST(MovieMemory, TheMemoryComesBackWhenTheMovieIsGone) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    auto const movie = fullHDAd();
    ASSERT_EQ(movie.write(path), "");
    auto const growth = residentGrowthOverPlays({path}, 3);
    ASSERT_TRUE(growth) << "every movie plays to its end";
    auto const halfAPicture = pictureBytes(movie) / 2;
    EXPECT_LT(*growth, halfAPicture);
}

// Pictures timed back after one ahead, as a hostile file would time them (decoded in order,
// but each after the second shown at the first's time): they could never be shown, and are
// dropped as they come. Through the decoder paused at the start (the queue filled as the
// player's queue fills while paused, or before it plays) and playing, the first two pictures
// are shown, the movie ends, the queue holds two pictures at most and empties, and the
// process grows by less than a movie may take.
TEST(MovieMemory, PicturesTimedBackAfterOneAheadAreDroppedAsTheyCome) {
    struct Case {
        char const* name;
        int width;
        int height;
    };
    Case const cases[] {{"720p", 1280, 720}, {"full HD", 1920, 1080}};
    test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = greyMovie(c.width, c.height, 30, 1);
        movie.seconds = 4;
        auto const made = dir.path() / "made.mp4";
        ASSERT_EQ(movie.write(made), "");
        std::string bytes;
        {
            std::ifstream in(made, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto const path = dir.path() / "timed-back.mp4";
        {
            std::ofstream out(path, std::ios::binary);
            out << test::boxes::withPicturesTimedBack(bytes);
        }
        // The reader gives the pictures as the file times them.
        auto const read = readWhole(path);
        ASSERT_TRUE(read.ended) << read.error;
        ASSERT_EQ(read.pictures, movie.pictureCount());
        ASSERT_EQ(read.timedBack, movie.pictureCount() - 2) << "every picture after the second";
        for (bool const paused : {true, false}) {
            SCOPED_TRACE(paused ? "paused at the start" : "playing");
            auto const played = playQueued(path, movie.frameRate, paused);
            EXPECT_TRUE(played.ended) << played.error;
            EXPECT_EQ(played.pictures, 2);
            EXPECT_EQ(played.timedBack, 0);
            EXPECT_LE(played.queuedBytes, 2 * pictureBytes(movie));
            EXPECT_EQ(played.queuedAtEnd, 0u);
            if (test::sanitizedAllocator)
                continue;
            auto const peak = test::movies::peakMemoryGrowth(
                [&] { return playQueued(path, movie.frameRate, paused).ended; });
            ASSERT_TRUE(peak);
            EXPECT_LT(*peak, movieMemory);
            std::printf("[ %s, %s ] peak growth %.1f MB\n", c.name,
                paused ? "paused at the start" : "playing", double(*peak) / double(megabyte));
        }
    }
}

// The game's movies played again and again: after three more plays of the intro and a full-HD
// ad, the process holds within 10 MB of what it held once the first of each had played.
TEST(MovieMemory, PlaysOfTheIntroAndAFullHDAdLeaveTheProcessWhereTheFirstLeftIt) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
    test::TempDir dir;
    auto const ad = dir.path() / "ad.mp4";
    ASSERT_EQ(fullHDAd().write(ad), "");
    auto const intro = std::filesystem::path(build_paths::buildDir()) / "bundle" / "Intro.mp4";
    ASSERT_TRUE(std::filesystem::exists(intro)) << "the build makes the bundle's movies";
    auto const growth = residentGrowthOverPlays({intro, ad}, 3);
    ASSERT_TRUE(growth) << "every movie plays to its end";
    EXPECT_LT(*growth, 10 * megabyte);
}
