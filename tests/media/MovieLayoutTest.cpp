// Honest movies whose muxer interleaved the streams by periods, each second's (or half
// second's) sound written ahead of its pictures, beside the same movies as FFmpeg lays them
// out: the same samples at the same times, only their places in the file changed. The reader
// hands out each period's sound before its pictures; through the decoder every picture shows
// at its time and the sound reaches the output whole, on simulated time, and on the wall
// clock as many pictures show as in FFmpeg's layout.
#include <media/AudioOutput.hpp>
#include <media/AudioQueue.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/MovieBoxes.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include "LoopbackOutput.hpp"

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
#include <thread>
#include <utility>
#include <vector>

using media::MovieDecoder;
using media::MovieReader;

namespace {

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A movie the size of an ad's, with its tone: short, as the fault shows in each period.
test::TestMovie honestMovie(int width, int height) {
    test::TestMovie movie;
    movie.seconds = 3;
    movie.width = width;
    movie.height = height;
    movie.frameRate = 30;
    movie.h264 = true;
    movie.soundRate = 44100;
    return movie;
}

// A layout of the movie's samples: FFmpeg's own (chunkSeconds 0), or chunks of
// chunkSeconds a track, each period's sound first.
struct Layout {
    char const* name;
    double chunkSeconds;
};
constexpr Layout layouts[] {
    {"as FFmpeg lays it out", 0},
    {"in chunks of one second, sound first", 1},
    {"in chunks of half a second, sound first", 0.5},
};

// Writes the movie in that layout beside the one made, answering its path.
std::filesystem::path laidOut(
    std::filesystem::path const& made, Layout const& layout, test::TempDir const& dir) {
    if (layout.chunkSeconds == 0)
        return made;
    auto const path = dir.path() / (made.stem().string() + "-" + layout.name + ".mp4");
    auto const bytes
        = test::boxes::withSamplesInChunks(readFile(made), layout.chunkSeconds, "soun");
    EXPECT_FALSE(bytes.empty());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// What the reader alone hands out: the pictures' times, the sound's samples per channel, and
// the least of the sound read ahead of a picture beyond the end of that picture's period.
struct Reading {
    bool ended {false};
    std::vector<double> pictures;
    std::size_t soundFrames {0};
    double soundAheadOfPeriods {1e9};
};

Reading readInOrder(std::filesystem::path const& path, double period) {
    Reading reading;
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return reading;
    media::MoviePicture picture;
    media::MovieSound sound;
    double soundEnd = 0;
    for (int i = 0; i < 100000; ++i) {
        auto const step = reader->next(&picture, &sound);
        if (step == MovieReader::Step::Picture) {
            reading.pictures.push_back(picture.time);
            if (period > 0) {
                double const periodEnd = (std::floor(picture.time / period + 1e-6) + 1) * period;
                reading.soundAheadOfPeriods
                    = std::min(reading.soundAheadOfPeriods, soundEnd - periodEnd);
            }
        }
        if (step == MovieReader::Step::Sound) {
            reading.soundFrames += sound.samples.size() / 2;
            soundEnd = sound.time + double(sound.samples.size() / 2) / MovieReader::soundRate;
        }
        if (step == MovieReader::Step::End || step == MovieReader::Step::Error) {
            reading.ended = step == MovieReader::Step::End;
            EXPECT_EQ(reader->error(), "");
            break;
        }
    }
    return reading;
}

// How a movie went through the decoder.
struct Played {
    // The pictures taken at their times that were the picture of the moment, up to the first
    // that was not, if any.
    int onTime {0};
    int firstMissed {-1};
    MovieDecoder::SoundCounts sound;
    // The sound still waiting for the output at the end.
    std::size_t soundWaiting {0};
    bool ended {false};
};

// Plays the movie through the decoder on simulated time, as the player does on a manual
// clock: at each picture's time the frame waits for the picture and takes it, and the sound
// output (a loopback device) plays up to that time once the decoder has what it decodes
// ahead of it.
Played playOnSimulatedTime(std::filesystem::path const& path, test::TestMovie const& spec) {
    Played played;
    test::LoopbackOutput loopback;
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return played;
    MovieDecoder decoder(std::move(reader));
    auto* output = decoder.soundOutput();
    EXPECT_TRUE(output) << "a loopback device is always there";
    if (!output)
        return played;
    decoder.waitWhileDecoding(30);
    decoder.setSoundRunning(true);
    std::size_t rendered = 0;
    base::PictureBytes onShow;
    for (int i = 0; i < spec.pictureCount(); ++i) {
        double const time = double(i) / spec.frameRate;
        // Generous: the decoder has the picture long before, unless nothing decodes it.
        decoder.waitForPicture(time, 10);
        auto picture = decoder.takePictureWaiting(time);
        bool const right = picture && std::abs(picture->time - time) < 1e-3
            && std::abs(test::TestMovie::squareLeft(picture->bgra.data(), picture->width,
                            picture->height, test::TestMovie::Layout::BGRA)
                   - spec.blockLeft(i))
                <= 1;
        if (picture)
            decoder.giveBack(std::exchange(onShow, std::move(picture->bgra)));
        if (!right) {
            played.firstMissed = i;
            break;
        }
        ++played.onTime;
        decoder.waitWhileDecoding(30);
        auto const due = std::size_t(std::llround(time * MovieReader::soundRate));
        if (due > rendered) {
            media::AudioOutput::render(output->device(), due - rendered);
            EXPECT_TRUE(output->sync(5));
            rendered = due;
        }
    }
    played.ended = decoder.waitForPicture(spec.seconds + 1, 30)
        && decoder.status() == MovieDecoder::Status::Ended;
    played.sound = decoder.soundCounts();
    played.soundWaiting = decoder.soundBacklogFrames();
    decoder.giveBack(std::move(onShow));
    return played;
}

// Plays the movie through the decoder on the wall clock as the player does: a frame each
// picture's time takes the picture of the moment if the decoder has it (never waiting), the
// sound on the system's output. The pictures shown.
int playOnTheWallClock(std::filesystem::path const& path, test::TestMovie const& spec,
    MovieDecoder::SoundCounts* sound) {
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return 0;
    MovieDecoder decoder(std::move(reader));
    decoder.setSoundRunning(true);
    auto const start = std::chrono::steady_clock::now();
    base::PictureBytes onShow;
    int shown = 0;
    for (int frame = 0; frame < spec.pictureCount(); ++frame) {
        auto const due = start + std::chrono::duration<double>(double(frame) / spec.frameRate);
        std::this_thread::sleep_until(due);
        double const time
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (auto picture = decoder.takePicture(time)) {
            ++shown;
            decoder.giveBack(std::exchange(onShow, std::move(picture->bgra)));
        }
    }
    *sound = decoder.soundCounts();
    decoder.giveBack(std::move(onShow));
    return shown;
}

struct Size {
    char const* name;
    int width;
    int height;
};
constexpr Size sizes[] {{"720p", 1280, 720}, {"full HD", 1920, 1080}};

}

// The layouts hold the same samples at the same times, read in another order: sound first,
// each period's sound is read before any of its pictures.
TEST(MovieLayout, EachPeriodsSoundIsReadAheadOfItsPictures) {
    test::TempDir dir;
    auto const spec = honestMovie(1280, 720);
    auto const made = dir.path() / "made.mp4";
    ASSERT_EQ(spec.write(made), "");
    auto const asMade = readInOrder(made, 0);
    ASSERT_TRUE(asMade.ended);
    ASSERT_EQ(int(asMade.pictures.size()), spec.pictureCount());
    for (auto const& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto const reading = readInOrder(laidOut(made, layout, dir), layout.chunkSeconds);
        EXPECT_TRUE(reading.ended);
        EXPECT_EQ(reading.pictures, asMade.pictures);
        EXPECT_EQ(reading.soundFrames, asMade.soundFrames);
        if (layout.chunkSeconds > 0) {
            // Up to the period's end, but for the encoder's first frame, which the edit
            // list skips, and the end of the sound.
            EXPECT_GT(reading.soundAheadOfPeriods, -0.1);
        }
    }
}

// On simulated time, through the decoder, every picture shows at its time and the sound
// reaches the output whole, the output never left without it, in each layout: the sound read
// a period ahead of the pictures waits for the output, and holds no picture back.
TEST(MovieLayout, EveryPictureShowsAtItsTimeAndTheSoundPlaysWholeInEachLayout) {
    test::TempDir dir;
    for (auto const& size : sizes) {
        SCOPED_TRACE(size.name);
        auto const spec = honestMovie(size.width, size.height);
        auto const made = dir.path() / (std::string(size.name) + ".mp4");
        ASSERT_EQ(spec.write(made), "");
        for (auto const& layout : layouts) {
            SCOPED_TRACE(layout.name);
            auto const path = laidOut(made, layout, dir);
            auto const reading = readInOrder(path, 0);
            ASSERT_TRUE(reading.ended);
            auto const played = playOnSimulatedTime(path, spec);
            EXPECT_TRUE(played.ended);
            EXPECT_EQ(played.onTime, spec.pictureCount());
            EXPECT_EQ(played.firstMissed, -1);
            EXPECT_EQ(played.sound.decoded, reading.soundFrames);
            EXPECT_EQ(played.sound.played + played.soundWaiting, reading.soundFrames);
            EXPECT_EQ(played.sound.dropped, 0u);
            EXPECT_EQ(played.sound.starved, 0u);
            EXPECT_LE(played.soundWaiting,
                std::size_t(MovieDecoder::soundBacklog * MovieReader::soundRate));
        }
    }
}

// On the wall clock, with the sound on the system's output, as many pictures show in each
// layout as in FFmpeg's, within a tenth (each layout is played up to three times, the most
// shown counting), and none of the sound is dropped. How many pictures show on the wall
// clock depends on how much of the machine the decoding gets: on a busy one (the suite runs
// eight programs side by side) the layouts' counts part by more than a tenth whatever the
// code, so the suite leaves this out and the tests on simulated time above hold the order
// of decoding to account. Run it on a quiet machine with
// --gtest_also_run_disabled_tests --gtest_filter='MovieLayout.*'.
TEST(MovieLayout, DISABLED_OnTheWallClockAsManyPicturesShowAsInFFmpegsLayout) {
    test::TempDir dir;
    for (auto const& size : sizes) {
        SCOPED_TRACE(size.name);
        auto const spec = honestMovie(size.width, size.height);
        auto const made = dir.path() / (std::string(size.name) + ".mp4");
        ASSERT_EQ(spec.write(made), "");
        std::vector<std::filesystem::path> paths;
        for (auto const& layout : layouts)
            paths.push_back(laidOut(made, layout, dir));
        std::vector<int> best(paths.size(), 0);
        auto const enough = [&] {
            return std::all_of(best.begin() + 1, best.end(),
                [&](int shown) { return shown >= best[0] - spec.pictureCount() / 10; });
        };
        for (int round = 0; round < 3 && (round == 0 || !enough()); ++round) {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                MovieDecoder::SoundCounts sound;
                int const shown = playOnTheWallClock(paths[i], spec, &sound);
                best[i] = std::max(best[i], shown);
                EXPECT_EQ(sound.dropped, 0u) << layouts[i].name;
                std::printf("[ %s, %s ] %d of %d pictures shown\n", size.name, layouts[i].name,
                    shown, spec.pictureCount());
            }
        }
        for (std::size_t i = 1; i < paths.size(); ++i) {
            EXPECT_GE(best[i], best[0] - spec.pictureCount() / 10) << layouts[i].name;
        }
    }
}
