// The answers of a movie's decoding process, as the game's MovieReader reads them: the process
// may be a hostile movie's, so any bytes it sends end the movie in an error or its end, never
// a crash, a hang or a picture or run of sound outside the reader's bounds. The tests' lying
// decoding process opens as a small movie and sends the input as its answers to every request
// that follows (the rows' memory holds the input too), then says no more. The reader takes up
// to 64 steps, asks for smaller pictures after the eighth (a picture already on its way comes at
// the size asked before), and seeks back to the start after the sixteenth, taking first the
// answers that follow a run of sound unasked. The input's first bytes are read as well as the
// report of a process ended by its allow-list (moviechannel::forbiddenCallName): a call's name of
// letters, digits and underscores, or its number, or nothing.
#include "FuzzSupport.hpp"

#include <media/MovieChannel.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieStream.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The size of the lying process's movie, which no picture passes, and the smaller pictures
// asked for later.
constexpr int movieWidth = 64;
constexpr int movieHeight = 48;
constexpr media::MovieSize smaller {32, 24};

}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceLog();
    ::setenv("QUILLABY_MOVIE_DECODER", QUILLABY_LYING_DECODER, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    media::moviechannel::ForbiddenCall report;
    std::memcpy(&report, data, std::min(size, sizeof report));
    auto const call = media::moviechannel::forbiddenCallName(report);
    FUZZ_CHECK(call.size() <= 64);
    FUZZ_CHECK(std::all_of(call.begin(), call.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
    }));
    auto const movie = fuzz::scratchFolder("MovieAnswers") + "/answers";
    {
        std::ofstream file(movie, std::ios::binary | std::ios::trunc);
        file << "replays the rest of its movie\n";
        file.write(reinterpret_cast<char const*>(data), std::streamsize(size));
    }
    std::string error;
    auto reader = media::MovieReader::openFile(movie, &error);
    FUZZ_CHECK(reader);
    media::MoviePicture picture;
    media::MovieSound sound;
    for (int step = 0; step < 64; ++step) {
        if (step == 8)
            reader->setPictureSize(smaller);
        if (step == 16)
            reader->seek(0);
        auto const got = reader->next(&picture, &sound);
        if (got == media::MovieStep::Picture) {
            FUZZ_CHECK(picture.width > 0 && picture.height > 0);
            FUZZ_CHECK(picture.width <= movieWidth && picture.height <= movieHeight);
            FUZZ_CHECK(picture.bgra.size() == std::size_t(picture.width) * picture.height * 4);
            FUZZ_CHECK(picture.time >= 0);
        } else if (got == media::MovieStep::Sound) {
            FUZZ_CHECK(!sound.samples.empty() && sound.samples.size() % 2 == 0);
            FUZZ_CHECK(sound.time >= 0);
        } else if (got == media::MovieStep::Error) {
            FUZZ_CHECK(!reader->error().empty());
            break;
        } else if (got == media::MovieStep::End) {
            break;
        }
    }
    return 0;
}
