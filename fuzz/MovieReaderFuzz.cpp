// Movie files from servers (video ads, offer-wall videos) and the bundle: any bytes open
// as a movie or are refused, and decoding a damaged one ends in an error or its end,
// never a crash. Every picture has the size the reader promises (within maxPixels, its
// RGBA bytes filling it) and sound comes as whole stereo frames, each timed within the
// longest movie the reader plays and each run after the one before it. The work per input
// is bounded: a few hundred steps, a few dozen pictures, one seek back to the start. So is
// its memory: the heap bytes held at once while an input is opened and read never pass a
// movie's budget, counted allocation by allocation through the sanitizer's hooks.
#include "FuzzSupport.hpp"

#include <media/FFmpegMovieReader.hpp>
#include <media/MovieBudget.hpp>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using media::FFmpegMovieReader;

namespace {

constexpr int maxSteps = 400;
constexpr int maxPictures = 24;

// What a movie may grow the game by, whatever its shape (MovieBudget.hpp sums its parts);
// the reader alone, without the player's queue, holds less.
constexpr std::size_t movieBudget = media::moviebudget::movieBytes;

// The heap bytes held now, and the most held since the input began. The reader and
// FFmpeg run on the fuzzer's thread only, but the hooks may run on any.
std::atomic<std::size_t> heldBytes {0};
std::atomic<std::size_t> mostHeldBytes {0};

void countAllocation(void const volatile*, std::size_t size) {
    auto const held = heldBytes.fetch_add(size) + size;
    auto most = mostHeldBytes.load();
    while (held > most && !mostHeldBytes.compare_exchange_weak(most, held)) { }
}

void countRelease(void const volatile* pointer) {
    // Called before the block is released, while the allocator still knows its size.
    if (pointer)
        heldBytes.fetch_sub(__sanitizer_get_allocated_size(pointer));
}

// Reads on until the end, an error or the budget; answers the pictures seen.
int readSome(FFmpegMovieReader& reader, int steps) {
    media::MoviePicture picture;
    media::MovieSound sound;
    int pictures = 0;
    double lastSound = -1;
    for (int i = 0; i < steps && pictures < maxPictures; ++i) {
        auto step = reader.next(&picture, &sound);
        switch (step) {
        case FFmpegMovieReader::Step::Picture:
            FUZZ_CHECK(picture.width > 0 && picture.height > 0);
            FUZZ_CHECK(
                std::int64_t(picture.width) * picture.height <= FFmpegMovieReader::maxPixels);
            FUZZ_CHECK(picture.rgba.size() == std::size_t(picture.width) * picture.height * 4);
            FUZZ_CHECK(picture.time >= 0 && picture.time <= FFmpegMovieReader::maxSeconds);
            ++pictures;
            break;
        case FFmpegMovieReader::Step::Sound:
            FUZZ_CHECK(!sound.samples.empty() && sound.samples.size() % 2 == 0);
            FUZZ_CHECK(sound.time >= 0 && sound.time <= FFmpegMovieReader::maxSeconds);
            // Each run follows the one before it, those without a time of their own too.
            FUZZ_CHECK(sound.time > lastSound);
            lastSound = sound.time;
            break;
        case FFmpegMovieReader::Step::More:
            break;
        case FFmpegMovieReader::Step::End:
            return pictures;
        case FFmpegMovieReader::Step::Error:
            FUZZ_CHECK(!reader.error().empty());
            FUZZ_CHECK(reader.next(&picture, &sound) == FFmpegMovieReader::Step::Error);
            return pictures;
        }
    }
    return pictures;
}

}

// FFmpeg's libraries are loaded when the first movie opens: open one before the first
// timed input, since loading them on a busy machine can outlast an input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceLog();
    std::string error;
    FFmpegMovieReader::openData(std::make_shared<std::vector<std::uint8_t> const>(1, 0), &error);
    __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease);
    return 0;
}

namespace {

// Opens and reads data as a player would.
void play(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    auto bytes = std::make_shared<std::vector<std::uint8_t> const>(data, data + size);
    std::string error;
    auto reader = FFmpegMovieReader::openData(bytes, &error);
    if (!reader) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    auto const& info = reader->info();
    FUZZ_CHECK(info.hasVideo || info.hasAudio);
    FUZZ_CHECK(info.duration >= 0 && info.duration <= FFmpegMovieReader::maxSeconds);
    FUZZ_CHECK(info.frameRate >= 1 && info.frameRate <= 120);
    if (info.hasVideo)
        FUZZ_CHECK(std::int64_t(info.width) * info.height <= FFmpegMovieReader::maxPixels);
    readSome(*reader, maxSteps);
    if (reader->seek(0))
        readSome(*reader, maxSteps / 4);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const before = heldBytes.load();
    mostHeldBytes.store(before);
    play(data, size);
    FUZZ_CHECK(mostHeldBytes.load() - before <= movieBudget);
    return 0;
}
