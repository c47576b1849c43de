// Edit lists that declare fewer entries than their box holds, over a movie of many
// one-byte samples with a composition table: FFmpeg counts an edit list's entries from
// its box's size where the two disagree, and its edit-list pass walks the samples (and
// the composition table from its start) for every edit. Through the reader and through
// the player's decoder, each movie is refused or opened at once and at little cost.
#include "ForgedMovie.hpp"
#include "MovieChild.hpp"

#include <media/MovieBudget.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieIndex.hpp>
#include <media/MovieReader.hpp>
#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using media::MovieDecoder;
using media::MovieReader;
using namespace test;
using namespace test::boxes;

namespace {

// How the edits past the declared ones lie: each over the whole media (FFmpeg's index
// then holds every sample once for each), or short ones spread over it (FFmpeg then
// walks the composition table from its start to each).
enum class Edits { wholeMedia, spread };

struct EditedMovie {
    char const* name;
    std::uint32_t held;
    Edits edits;
    int tracks;
};

// An edit list declaring one edit and holding held, over media of that many ticks.
std::string editList(std::uint32_t held, Edits edits, std::uint32_t mediaTicks) {
    std::string entries;
    for (std::uint32_t i = 0; i < held; ++i) {
        auto const start = std::uint32_t(std::uint64_t(i) * mediaTicks / held);
        entries += edits == Edits::wholeMedia ? be32(mediaTicks) + be32(0) + be32(0x10000)
                                              : be32(10) + be32(start) + be32(0x10000);
    }
    return box("edts", fullBox("elst", be32(1) + entries));
}

// A track of one-byte samples (3 ms each, so that FFmpeg indexes the sound sample by
// sample as it does the pictures), each shown one tick after it is decoded.
ForgedTrack editedTrack(char const* handler, std::uint32_t samples, EditedMovie const& movie) {
    ForgedTrack track;
    track.handler = handler;
    track.samples = samples;
    track.beforeMedia = editList(movie.held, movie.edits, samples * track.sampleTicks);
    track.moreTables = fullBox("ctts", be32(1) + be32(samples) + be32(1));
    return track;
}

// The movie's file: 400,000 samples in one track; in two, as many as the reader indexes
// with an edit each (every sample counted once for the index, once for the edit).
std::vector<std::uint8_t> editedMovie(EditedMovie const& movie) {
    std::uint32_t const samples = movie.tracks == 1 ? 400'000 : 350'000;
    std::vector<ForgedTrack> tracks {editedTrack("vide", samples, movie)};
    if (movie.tracks == 2)
        tracks.push_back(editedTrack("soun", samples, movie));
    return forgedMovie(tracks, samples);
}

// Reads the movie on until it ends or fails; false when it does neither.
bool readsToItsEnd(MovieReader& reader) {
    media::MoviePicture picture;
    media::MovieSound sound;
    for (int i = 0; i < 1'000'000; ++i) {
        auto const step = reader.next(&picture, &sound);
        if (step == MovieReader::Step::End)
            return true;
        if (step == MovieReader::Step::Error)
            return !reader.error().empty();
    }
    return false;
}

// Decodes the movie as the player does while paused at its start: its playback time never
// advances, and the decoder works on until its queue is full or the stream ends or fails.
// False when it still decodes after half a minute (a decoder that never stops).
bool decodesWhilePaused(std::unique_ptr<MovieReader> reader) {
    MovieDecoder decoder(std::move(reader));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (decoder.status() == MovieDecoder::Status::Decoding) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        decoder.waitForPicture(0, 0.05);
    }
    return decoder.status() == MovieDecoder::Status::Ended || !decoder.error().empty();
}

// Loads the decoders' libraries, before anything is measured.
void loadDecoders() {
    std::string error;
    MovieReader::openData(std::make_shared<std::vector<std::uint8_t> const>(1, 0), &error);
}

using Data = std::shared_ptr<std::vector<std::uint8_t> const>;

// The samples of the reader's longest movie at the fastest rate it decodes: the most that
// FFmpeg's passes over the samples of a movie it is handed may add up to.
std::uint64_t const longestMovieSamples
    = std::uint64_t(MovieReader::maxSeconds * media::movieindex::maxSamplesPerSecond);

// Counts the work the reader's open of data goes through as the reader does it: its check
// of the index reads no more than the boxes' heads and the index (none of the media data),
// and FFmpeg is then handed (when the check lets the file through) no more passes over
// samples than the longest movie holds.
void expectLittleWork(Data const& data) {
    std::uint64_t checkedBytes = 0;
    auto readAt = [&](std::int64_t offset, std::uint8_t* buffer, std::size_t size) {
        auto const n = std::min<std::size_t>(size, data->size() - std::size_t(offset));
        std::copy_n(data->data() + offset, n, buffer);
        checkedBytes += n;
        return std::int64_t(n);
    };
    std::string_view const file(reinterpret_cast<char const*>(data->data()), data->size());
    media::movieindex::View view;
    auto const refusal = media::movieindex::check(
        readAt, std::int64_t(data->size()), MovieReader::maxSeconds, &view);
    EXPECT_LE(checkedBytes, boxWalkBytes(file));
    if (!refusal.empty())
        return;
    std::string handed(std::size_t(view.size()), '\0');
    view.read(readAt, 0, reinterpret_cast<std::uint8_t*>(handed.data()), handed.size());
    EXPECT_LE(samplePasses(handed), longestMovieSamples);
}

// Opens data in a child process: it is refused saying refusal or, for an empty refusal,
// read by FFmpeg (whose one-byte pictures do not decode, so the movie is then refused for
// that, or plays only sound); either way within 64 MB and with little work.
void expectOpenedCheaply(Data const& data, std::string const& refusal) {
    expectLittleWork(data);
    auto growth = test::peakMemoryGrowth([&] {
        std::string error;
        auto reader = MovieReader::openData(data, &error);
        if (!refusal.empty())
            return error == refusal;
        return reader || error.rfind("The movie declares", 0) == std::string::npos;
    });
    ASSERT_TRUE(growth);
    if (!test::sanitizedAllocator) {
        EXPECT_LT(*growth, std::size_t(64) << 20);
    }
}

}

// The shapes that took FFmpeg 15 to 21 s to open, or grew its index to the 40 MB bound of
// one allocation: each is refused, saying why, or opens and reads on to its end, with little
// work and at little cost, whether read alone or decoded and queued for the player.
TEST(MovieEditList, EditsPastTheDeclaredOnesCostNothing) {
    EditedMovie const movies[] {
        {"1,100 edits over the whole media in one track", 1100, Edits::wholeMedia, 1},
        {"1,100 edits over the whole media in two tracks", 1100, Edits::wholeMedia, 2},
        {"40,000 short edits spread over the media in one track", 40'000, Edits::spread, 1},
        {"40,000 short edits spread over the media in two tracks", 40'000, Edits::spread, 2},
    };
    loadDecoders();

    for (auto const& movie : movies) {
        auto const data = std::make_shared<std::vector<std::uint8_t> const>(editedMovie(movie));
        {
            SCOPED_TRACE(movie.name);
            // Unchecked, FFmpeg would walk the samples once for every edit its box holds.
            std::string_view const file(reinterpret_cast<char const*>(data->data()), data->size());
            EXPECT_GT(samplePasses(file), 100 * longestMovieSamples);
            expectLittleWork(data);
        }
        for (bool decoded : {false, true}) {
            SCOPED_TRACE(std::string(movie.name) + (decoded ? ", decoded and queued" : ", read"));
            auto growth = test::movies::peakMemoryGrowth([&] {
                std::string error;
                auto reader = MovieReader::openData(data, &error);
                if (!reader)
                    return !error.empty();
                return decoded ? decodesWhilePaused(std::move(reader)) : readsToItsEnd(*reader);
            });
            ASSERT_TRUE(growth) << "neither refused nor read to its end";
            if (!test::sanitizedAllocator) {
                EXPECT_LT(*growth, media::moviebudget::movieBytes);
            }
        }
    }
}

// What FFmpeg is handed of each: the edit list it declares, and no entry after it.
TEST(MovieEditList, TheViewHoldsTheDeclaredEditAlone) {
    auto const movie = editedMovie({"", 40'000, Edits::spread, 2});
    auto readAt = [&movie](std::int64_t offset, std::uint8_t* buffer, std::size_t size) {
        auto const n = std::min<std::size_t>(size, movie.size() - std::size_t(offset));
        std::copy_n(movie.data() + offset, n, buffer);
        return std::int64_t(n);
    };
    media::movieindex::View view;
    ASSERT_EQ(media::movieindex::check(readAt, std::int64_t(movie.size()), 3600, &view), "");
    std::string bytes(std::size_t(view.size()), '\0');
    view.read(readAt, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    auto const edit = box("elst", be32(0) + be32(1) + be32(10) + be32(0) + be32(0x10000));
    auto const first = bytes.find("elst");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.substr(first - 4, edit.size()), edit);
    auto const second = bytes.find("elst", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(bytes.substr(second - 4, edit.size()), edit);
    EXPECT_EQ(bytes.find("elst", second + 1), std::string::npos);
}

namespace {

// An edit over the whole media of that many ticks, or an empty one of that length.
std::string wholeEdit(std::uint32_t ticks) {
    return be32(ticks) + be32(0) + be32(0x10000);
}
std::string emptyEdit(std::uint32_t ticks) {
    return be32(ticks) + be32(0xffffffff) + be32(0x10000);
}

}

// FFmpeg passes over a track's samples once to index them and once more for each edit but
// leading empty ones: the samples of every track times those passes are at most what the
// reader's longest movie holds at its fastest rate, so that the open's work and FFmpeg's index stay
// within what the longest movie the game plays needs. The most the check lets through
// opens within the budget.
TEST(MovieEditList, EachPassOverTheSamplesCountsAgainstTheLongestMovie) {
    auto const longest
        = std::uint32_t(MovieReader::maxSeconds * media::movieindex::maxSamplesPerSecond);
    struct Case {
        char const* name;
        std::vector<std::uint32_t> samples;
        // The edit list of each track.
        std::string edits;
        bool refused;
    };
    auto const list = [](std::vector<std::string> const& edits) {
        std::string entries;
        for (auto const& edit : edits)
            entries += edit;
        return box("edts", fullBox("elst", be32(std::uint32_t(edits.size())) + entries));
    };
    Case const cases[] {
        {"the longest movie's samples without edits", {longest}, {}, false},
        {"half of them with an edit", {longest / 2}, list({wholeEdit(longest / 2)}), false},
        {"half of them behind an empty edit", {longest / 2},
            list({emptyEdit(1000), wholeEdit(longest / 2)}), false},
        {"a quarter in each of two tracks with an edit", {longest / 4, longest / 4},
            list({wholeEdit(longest / 4)}), false},
        {"half of them with two edits", {longest / 2},
            list({wholeEdit(longest / 4), wholeEdit(longest / 4)}), true},
        {"half of them with an edit and an empty one after it", {longest / 2},
            list({wholeEdit(longest / 2), emptyEdit(1000)}), true},
        {"half of them in each of two tracks with an edit", {longest / 2, longest / 2},
            list({wholeEdit(longest / 2)}), true},
        {"more than the longest movie's", {longest + 1}, {}, true},
    };
    loadDecoders();

    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ForgedTrack> tracks;
        for (auto samples : c.samples) {
            ForgedTrack track;
            track.handler = tracks.empty() ? "vide" : "soun";
            track.samples = samples;
            track.beforeMedia = c.edits;
            // FFmpeg holds a composition offset for every sample, and again through its edit pass.
            track.moreTables = fullBox("ctts", be32(1) + be32(samples) + be32(1));
            tracks.push_back(track);
        }
        expectOpenedCheaply(
            std::make_shared<std::vector<std::uint8_t> const>(forgedMovie(tracks, longest + 1)),
            c.refused ? "The movie declares more samples than the game plays" : "");
    }
}

// FFmpeg's stream probe reads packets until five seconds of the movie have passed, or a
// megabyte of them: 800,000 one-byte pictures at one time, or made so by durations FFmpeg
// takes for negative corrections (it then shortens the samples after them down to a tick
// each), took it 5 to 6 s and 445 MB. The samples of a time table come no faster than the
// reader's rate wherever it is cut: these, as many as the longest movie may hold, are
// refused, cheaply; honest ones open.
TEST(MovieEditList, SamplesCloserThanTheReadersRateAreRefusedCheaply) {
    constexpr std::uint32_t samples = 400'000;
    // The media header of a track of a million ticks a second.
    auto const fineClock = fullBox("mdhd", zeros(8) + be32(1'000'000) + be32(0) + zeros(4));
    // Durations FFmpeg takes for corrections of -480,000 ticks: it shortens the samples
    // after them by as much, here to a tick (a microsecond) each.
    std::string corrections;
    for (int i = 0; i < 5000; ++i)
        corrections += be32(1) + be32(std::uint32_t(-480'000));
    auto const corrected
        = fullBox("stts", be32(5001) + corrections + be32(samples - 5000) + be32(2500));
    struct Case {
        char const* name;
        std::string times;
        bool refused;
    };
    Case const cases[] {
        {"every sample at one time", fullBox("stts", be32(1) + be32(samples) + be32(0)), true},
        {"a thousand at one time, then the rest 2.5 ms apart",
            fullBox("stts", be32(2) + be32(1000) + be32(0) + be32(samples - 1000) + be32(2500)),
            true},
        {"negative corrections, then every sample 2.5 ms apart", corrected, true},
        {"every sample 2.5 ms apart", fullBox("stts", be32(1) + be32(samples) + be32(2500)), false},
        {"four hundred at one time, then the rest 2.5 ms apart",
            fullBox("stts", be32(2) + be32(400) + be32(0) + be32(samples - 400) + be32(2500)),
            false},
    };
    loadDecoders();

    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ForgedTrack track;
        track.samples = samples;
        track.replaced["mdhd"] = fineClock;
        track.replaced["stts"] = c.times;
        expectOpenedCheaply(
            std::make_shared<std::vector<std::uint8_t> const>(forgedMovie({track}, samples)),
            c.refused ? "The movie declares more samples than its duration holds" : "");
    }
}
