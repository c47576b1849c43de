// What a movie costs: pictures at the largest size the reader accepts, with as many
// reference frames as H.264 allows and at high rates, opened, decoded and queued within
// the reader's and the decoder's budgets; honest movies (the bundle's, a tablet-sized one,
// a full-HD ad) play whole; and the memory comes back when the movie is gone.
#include <media/MovieBudget.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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
    std::size_t queuedBytes {0};
    SoundTrack sound;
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
    for (int i = 0; i < 100000; ++i) {
        auto const step = reader->next(&picture, &sound);
        if (step == MovieReader::Step::Picture)
            ++outcome.pictures;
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
    return outcome;
}

// Plays the movie through the decoder: first its queue fills as while paused (the
// playback time left at 0), then every picture is taken at its time.
Outcome playQueued(std::filesystem::path const& path, double frameRate) {
    Outcome outcome;
    auto reader = openTimed(path, outcome);
    if (!reader)
        return outcome;
    MovieDecoder decoder(std::move(reader));
    if (!decoder.waitWhileDecoding(30))
        return outcome;
    outcome.queuedBytes = decoder.queuedPictureBytes();
    // On to the end of the stream and of what was queued before it.
    for (int i = 0; i < 100000
         && (decoder.status() == MovieDecoder::Status::Decoding
             || decoder.queuedPictureBytes() > 0);
         ++i) {
        double const time = i / frameRate;
        decoder.waitForPicture(time, 10);
        if (decoder.takePictureWaiting(time))
            ++outcome.pictures;
    }
    outcome.ended = decoder.status() == MovieDecoder::Status::Ended;
    outcome.error = decoder.error();
    return outcome;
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

// Each shape is refused with a clear error or opened and played whole, opens at once, and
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
            if (!test::sanitizedAllocator) {
                EXPECT_LT(outcome.openSeconds, 0.5);
            }
        };
        auto const read = readWhole(path);
        check(read);
        auto const played = playQueued(path, c.movie.frameRate);
        check(played);
        // The queue holds what aheadBytes allows, or the one picture on show and one ahead.
        EXPECT_LE(
            played.queuedBytes, std::max(MovieDecoder::aheadBytes, 2 * pictureBytes(c.movie)));
        std::printf("[ %s ] open %.0f ms, queued %.1f MB\n", c.name, played.openSeconds * 1000,
            double(played.queuedBytes) / double(megabyte));
        if (test::sanitizedAllocator)
            continue;
        auto const readPeak = test::peakMemoryGrowth([&] {
            auto const outcome = readWhole(path);
            return c.refusal ? outcome.error == c.refusal : outcome.ended;
        });
        auto const playPeak = test::peakMemoryGrowth([&] {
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
    test::TestMovie fullHD = tablet;
    fullHD.width = 1920;
    fullHD.height = 1080;
    fullHD.referenceFrames = 4;
    fullHD.bFrames = 3;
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
        for (int i = 0; i < count; ++i) {
            double const time = i / info.frameRate;
            ASSERT_TRUE(decoder.waitForPicture(time, 10));
            auto picture = decoder.takePictureWaiting(time);
            ASSERT_TRUE(picture) << "picture " << i;
            ASSERT_EQ(picture->width, info.width);
            ASSERT_EQ(picture->height, info.height);
            EXPECT_NEAR(picture->time, time, 1e-3) << "picture " << i;
            if (c.made) {
                EXPECT_NEAR(test::TestMovie::squareLeft(
                                picture->rgba.data(), picture->width, picture->height),
                    c.made->blockLeft(i), 1)
                    << "picture " << i;
            }
            ++shown;
        }
        EXPECT_EQ(shown, count);
        ASSERT_TRUE(decoder.waitForPicture(info.duration + 1, 10));
        EXPECT_EQ(decoder.status(), MovieDecoder::Status::Ended) << decoder.error();
        EXPECT_FALSE(decoder.takePictureWaiting(info.duration + 1)) << "no picture after the last";
        EXPECT_NEAR(decoder.endTime(), info.duration, 1.5 / info.frameRate);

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
// library would otherwise keep. The movie is a full-HD ad with sound, played as the game
// plays it, beside the sound output's threads.
TEST(MovieMemory, TheMemoryComesBackWhenTheMovieIsGone) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
    test::TempDir dir;
    test::TestMovie movie;
    movie.width = 1920;
    movie.height = 1080;
    movie.frameRate = 30;
    movie.h264 = true;
    movie.referenceFrames = 4;
    movie.bFrames = 3;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(movie.write(path), "");
    // A first movie loads the libraries and opens the sound output, which stay.
    ASSERT_TRUE(playQueued(path, movie.frameRate).ended);
    std::size_t const before = test::residentBytes();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < 3; ++round) {
        auto const outcome = playQueued(path, movie.frameRate);
        ASSERT_TRUE(outcome.ended) << outcome.error;
        ASSERT_GE(outcome.queuedBytes, 2 * pictureBytes(movie));
    }
    std::size_t const after = test::residentBytes();
    std::printf("resident before %.1f MB, after three movies %.1f MB\n",
        double(before) / double(megabyte), double(after) / double(megabyte));
    EXPECT_LT(after, before + 4 * megabyte);
}
