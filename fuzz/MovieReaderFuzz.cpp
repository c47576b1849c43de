// Movie files from servers (video ads, offer-wall videos) and the bundle: any bytes open
// as a movie or are refused, and decoding a damaged one ends in an error or its end,
// never a crash. Every picture has the size the reader promises (within maxPixels, its
// RGBA bytes filling it) and sound comes as whole stereo frames, each timed within the
// longest movie the reader plays. The work per input is
// bounded: a few hundred steps, a few dozen pictures, one seek back to the start.
#include "FuzzSupport.hpp"

#include <media/MovieReader.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using media::MovieReader;

namespace {

constexpr int maxSteps = 400;
constexpr int maxPictures = 24;

// Reads on until the end, an error or the budget; answers the pictures seen.
int readSome(MovieReader& reader, int steps) {
    media::MoviePicture picture;
    media::MovieSound sound;
    int pictures = 0;
    for (int i = 0; i < steps && pictures < maxPictures; ++i) {
        auto step = reader.next(&picture, &sound);
        switch (step) {
        case MovieReader::Step::Picture:
            FUZZ_CHECK(picture.width > 0 && picture.height > 0);
            FUZZ_CHECK(std::int64_t(picture.width) * picture.height <= MovieReader::maxPixels);
            FUZZ_CHECK(picture.rgba.size() == std::size_t(picture.width) * picture.height * 4);
            FUZZ_CHECK(picture.time >= 0 && picture.time <= MovieReader::maxSeconds);
            ++pictures;
            break;
        case MovieReader::Step::Sound:
            FUZZ_CHECK(!sound.samples.empty() && sound.samples.size() % 2 == 0);
            FUZZ_CHECK(sound.time >= 0 && sound.time <= MovieReader::maxSeconds);
            break;
        case MovieReader::Step::More:
            break;
        case MovieReader::Step::End:
            return pictures;
        case MovieReader::Step::Error:
            FUZZ_CHECK(!reader.error().empty());
            FUZZ_CHECK(reader.next(&picture, &sound) == MovieReader::Step::Error);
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
    MovieReader::openData(std::make_shared<std::vector<std::uint8_t> const>(1, 0), &error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    auto bytes = std::make_shared<std::vector<std::uint8_t> const>(data, data + size);
    std::string error;
    auto reader = MovieReader::openData(bytes, &error);
    if (!reader) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    auto const& info = reader->info();
    FUZZ_CHECK(info.hasVideo || info.hasAudio);
    FUZZ_CHECK(info.duration >= 0 && info.duration <= MovieReader::maxSeconds);
    FUZZ_CHECK(info.frameRate >= 1 && info.frameRate <= 120);
    if (info.hasVideo)
        FUZZ_CHECK(std::int64_t(info.width) * info.height <= MovieReader::maxPixels);
    readSome(*reader, maxSteps);
    if (reader->seek(0))
        readSome(*reader, maxSteps / 4);
    return 0;
}
