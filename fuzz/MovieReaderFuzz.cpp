// Movie files from servers (video ads, offer-wall videos) and the bundle: any bytes open
// as a movie or are refused, and decoding a damaged one ends in an error or its end,
// never a crash. Every picture has the size the reader promises (within maxPixels and the
// size asked for, its rows filling it) and sound comes as whole stereo frames, each timed within
// the longest movie the reader plays and each run after the one before it. The work per input is
// bounded: a few hundred steps, a few dozen pictures, one seek back to the start, after which the
// pictures come scaled down to half the movie's size, as a player asks for them. Half the inputs
// first have their first picture held unconverted and converted twice, as the decoding process
// does with a movie handed to it ahead of its play.
//
// So is its memory, by the bound the movie's decoding process holds its heap to
// (moviebudget::decodingHeapBytes): the heap bytes held at once while an input is opened and
// read never pass it. The target reads as the decoding process does (quillaby-movie-decoder:
// from an open file, each picture handed on in bands of rows as it is converted) and counts
// its heap as that process does, every block by its usable size as it is allocated and
// released. That process's counting allocator (MovieHeap.cpp, which replaces the C library's)
// cannot run under AddressSanitizer, which brings an allocator of its own: the target counts
// the same blocks through the sanitizer's hooks instead, each by the usable size the C
// library's allocator would give it, and checks the same bound. The decoding process would
// refuse an input past it ("needs more memory than the game gives a movie"); here it is a
// finding, a shape that only the heap's bound stops, past every part's own bound
// (MovieBudget.hpp). What a process holds before it reads a movie is not counted.
#include "FuzzSupport.hpp"

#include <media/FFmpegMovieReader.hpp>
#include <media/MovieBudget.hpp>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using media::FFmpegMovieReader;

namespace {

constexpr int maxSteps = 400;
constexpr int maxPictures = 24;

// What the decoding process's heap may hold.
constexpr std::size_t heapBound = media::moviebudget::decodingHeapBytes;

// The heap bytes held now, and the most held since the input began. The reader and
// FFmpeg run on the fuzzer's thread only, but the hooks may run on any.
std::atomic<std::size_t> heldBytes {0};
std::atomic<std::size_t> mostHeldBytes {0};

// The usable size the C library's allocator gives a block of size bytes, as the decoding
// process counts it: the size and the chunk's head word, rounded up to 16 bytes, at least 32,
// less the head word. (Blocks the allocator maps on their own get up to a page more, which
// the count leaves out.)
std::size_t usableSize(std::size_t size) {
    return std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t(15)) - 8;
}

void countAllocation(void const volatile*, std::size_t size) {
    auto const usable = usableSize(size);
    auto const held = heldBytes.fetch_add(usable) + usable;
    auto most = mostHeldBytes.load();
    while (held > most && !mostHeldBytes.compare_exchange_weak(most, held)) { }
}

void countRelease(void const volatile* pointer) {
    // Called before the block is released, while the allocator still knows its size.
    if (pointer)
        heldBytes.fetch_sub(usableSize(__sanitizer_get_allocated_size(pointer)));
}

// Takes each picture's rows as the decoding process sends them: a band at a time, all of
// the picture's bytes, packed.
class PictureCheck final : public FFmpegMovieReader::PictureSink {
public:
    bool begin(media::MoviePicture const& picture) override {
        FUZZ_CHECK(left_ == 0);
        FUZZ_CHECK(picture.width > 0 && picture.height > 0);
        FUZZ_CHECK(std::int64_t(picture.width) * picture.height <= media::moviebudget::maxPixels);
        FUZZ_CHECK(
            asked.isEmpty() || (picture.width <= asked.width && picture.height <= asked.height));
        left_ = std::size_t(picture.width) * std::size_t(picture.height) * 4;
        return true;
    }
    bool rows(std::uint8_t const* rows, std::size_t bytes) override {
        FUZZ_CHECK(rows && bytes > 0 && bytes <= left_);
        left_ -= bytes;
        return true;
    }
    // Whether the picture begun last came whole.
    bool whole() const { return left_ == 0; }

    // The size the reader was asked for.
    media::MovieSize asked;

private:
    std::size_t left_ {0};
};

// Reads on until the end, an error or the budget; answers the pictures seen.
int readSome(FFmpegMovieReader& reader, PictureCheck const& check, int steps) {
    media::MoviePicture picture;
    media::MovieSound sound;
    int pictures = 0;
    double lastSound = -1;
    for (int i = 0; i < steps && pictures < maxPictures; ++i) {
        auto step = reader.next(&picture, &sound);
        switch (step) {
        case FFmpegMovieReader::Step::Picture:
            // Its rows went to the check, whole, and the buffer was left alone.
            FUZZ_CHECK(check.whole());
            FUZZ_CHECK(picture.bgra.empty());
            FUZZ_CHECK(picture.time >= 0 && picture.time <= media::moviebudget::maxSeconds);
            ++pictures;
            break;
        case FFmpegMovieReader::Step::Sound:
            FUZZ_CHECK(!sound.samples.empty() && sound.samples.size() % 2 == 0);
            FUZZ_CHECK(sound.time >= 0 && sound.time <= media::moviebudget::maxSeconds);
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

// Reads on to the first picture as the decoding process does with a movie handed to it ahead of
// its play: the picture held unconverted, converted once and kept, then converted again as the
// first request asks for it.
void rehearse(FFmpegMovieReader& reader, PictureCheck const& check) {
    media::MoviePicture picture;
    media::MovieSound sound;
    reader.holdPictures(true);
    auto step = FFmpegMovieReader::Step::More;
    for (int i = 0; i < maxSteps / 4; ++i) {
        step = reader.next(&picture, &sound);
        if (step != FFmpegMovieReader::Step::More && step != FFmpegMovieReader::Step::Sound)
            break;
    }
    reader.holdPictures(false);
    if (step != FFmpegMovieReader::Step::Picture)
        return;
    FUZZ_CHECK(picture.bgra.empty() && picture.width > 0 && picture.height > 0);
    if (reader.convertHeldPicture(&picture, true))
        FUZZ_CHECK(check.whole());
    if (reader.convertHeldPicture(&picture))
        FUZZ_CHECK(check.whole());
    else
        FUZZ_CHECK(!reader.error().empty());
    // Converted and let go: nothing is held any more.
    FUZZ_CHECK(!reader.convertHeldPicture(&picture));
}

}

// FFmpeg's libraries are loaded when the first movie opens: open one before the first
// timed input, since loading them on a busy machine can outlast an input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceLog();
    FFmpegMovieReader::warmUp();
    __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease);
    return 0;
}

namespace {

// Opens and reads data as the decoding process does, from an open file (a memory file
// here, as the game hands the process a movie's bytes), its pictures handed on in bands.
void play(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    // An empty memory file cannot be made: the reader refuses an empty file at its first box.
    if (size == 0)
        return;
    std::string error;
    auto reader = FFmpegMovieReader::openStream(
        ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb"), &error);
    if (!reader) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    PictureCheck check;
    reader->setPictureSink(&check);
    auto const& info = reader->info();
    FUZZ_CHECK(info.hasVideo || info.hasAudio);
    FUZZ_CHECK(info.duration >= 0 && info.duration <= media::moviebudget::maxSeconds);
    FUZZ_CHECK(info.frameRate >= 1 && info.frameRate <= 120);
    if (info.hasVideo)
        FUZZ_CHECK(std::int64_t(info.width) * info.height <= media::moviebudget::maxPixels);
    // Half the inputs (by their last byte) start as a movie handed to its process ahead does.
    if (data[size - 1] & 1)
        rehearse(*reader, check);
    readSome(*reader, check, maxSteps);
    if (info.hasVideo) {
        check.asked = {std::max(1, info.width / 2), std::max(1, info.height / 2)};
        reader->setPictureSize(check.asked);
    }
    if (reader->seek(0))
        readSome(*reader, check, maxSteps / 4);
    reader->setPictureSink(nullptr);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const before = heldBytes.load();
    mostHeldBytes.store(before);
    play(data, size);
    FUZZ_CHECK(mostHeldBytes.load() - before <= heapBound);
    return 0;
}
