// quillaby-movie-decoder: reads and decodes one movie for a MovieReader of the game, in a
// process of its own. It is started with the socket to its reader and the memory its pictures'
// rows are handed over in, possibly ahead of its movie: it loads its libraries, bounds itself
// (its heap, counted allocation by allocation; its processor time; no files written, no core
// dumps; its address space past what it has mapped by then), confines itself, says it is ready and
// waits; its reader then hands it the movie open for reading (MovieChannel.hpp). It answers its
// reader's requests one at a time until the reader hangs up, a step's answer that is a run of sound
// followed by the next step's. Whatever the movie makes FFmpeg's libraries keep is this process's
// to hold or refuse, and goes back to the system when it ends.
//
// Its premise is that a hostile movie may take FFmpeg over, so it confines itself before it
// is handed the movie (MovieSandbox.hpp): it is killed when the game ends (a parent-death signal),
// forgets the environment it was started with, loads FFmpeg's libraries, enters namespaces of
// its own where the system allows (no network, no IPC, no privilege over the game), and holds
// itself to the system calls decoding makes. From then on it may read its movie, send and
// receive on its channel, read its own status, write standard error, take and give back
// private anonymous memory that is never executable, wait, read the clock, signal itself and
// end. It may not open, create, change or delete any file, map one, map memory shared, make a
// socket or connect, start a process, a thread or a program, signal or trace another process or
// read its memory: any such call ends it at once, and its reader reports the movie's failure
// and the call. Where the system cannot
// confine it, it reads nothing of the movie and refuses it, saying why.
#include <media/FFmpegMovieReader.hpp>
#include <media/MemoryPages.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieHeap.hpp>
#include <media/MovieMaker.hpp>
#include <media/MoviePictureConversion.hpp>
#include <media/MovieProcessBounds.hpp>
#include <media/MovieSandbox.hpp>
#include <media/SanitizedAllocator.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace media;

namespace {

constexpr int channel = moviechannel::channelDescriptor;

bool answer(moviechannel::Kind kind, void const* payload = nullptr, std::size_t bytes = 0) {
    moviechannel::Header header;
    header.kind = kind;
    header.payload = bytes;
    header.peakBytes = moviebounds::peakResident();
    header.heapPeakKilobytes = moviebounds::heapPeak();
    return moviechannel::send(channel, header, payload);
}

bool answer(moviechannel::Kind kind, std::string_view text) {
    return answer(kind, text.data(), text.size());
}

// What the reader says of a movie once the heap refused an allocation: whatever FFmpeg made of
// the refusal (some of its allocations it goes on without), the movie needed more than it has.
constexpr char const* heapRefusal = "The movie needs more memory than the game gives a movie";

// What the reader says of a failure, or of the heap's refusal behind it.
std::string why(std::string const& error) {
    if (movieheap::refused())
        return heapRefusal;
    return error.substr(0, moviechannel::maxTextBytes);
}

// The memory the rows of pictures are handed over in (MovieChannel.hpp), mapped for writing;
// null when it cannot be. It holds no page while the process waits for its movie: the reader makes
// them once it hands the movie over, as far as the pictures it asks for need (RowsPages maps them).
std::uint8_t* mapRowsMemory() {
    struct stat file { };
    if (::fstat(moviechannel::rowsDescriptor, &file) != 0
        || std::uint64_t(file.st_size) < moviechannel::rowsBytes)
        return nullptr;
    void* memory = ::mmap(nullptr, moviechannel::rowsBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
        moviechannel::rowsDescriptor, 0);
    ::close(moviechannel::rowsDescriptor);
    return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
}

// Maps the pages of the rows' memory that rows are about to be written in, once the reader has
// made them: read a page at a time, a fault maps a run of the pages the file holds (written
// first, each page would cost a fault of its own), and the mapping, shared and writable, takes
// the writes that follow without another.
class RowsPages {
public:
    explicit RowsPages(std::uint8_t* memory)
        : memory_(memory) { }

    // Maps the pages of the memory's first bytes not mapped yet.
    void reach(std::size_t bytes) {
        bytes = std::min(bytes, moviechannel::rowsBytes);
        if (memory_ && bytes > mapped_) {
            touchPages(memory_ + mapped_, bytes - mapped_);
            mapped_ = bytes;
        }
    }
    // The pages a picture of size is converted in.
    void reach(MovieSize size) { reach(movieConversionBytes(size.width, size.height)); }

private:
    std::uint8_t* const memory_;
    std::size_t mapped_ {0};
};

// Sends a picture's header, the process's peaks in it (they go once a picture), with the Rows
// message of its first rows, bytes of them in the rows' memory: one write.
bool sendPicture(moviechannel::Header picture, std::uint64_t bytes) {
    picture.peakBytes = moviebounds::peakResident();
    picture.heapPeakKilobytes = moviebounds::heapPeak();
    moviechannel::Header rows;
    rows.kind = moviechannel::Kind::Rows;
    rows.payload = bytes;
    moviechannel::Header const both[2] = {picture, rows};
    return moviechannel::sendBytes(channel, both, sizeof both);
}

// Hands each picture over as it is converted: its rows are converted in the rows' memory,
// band after band, and handed over as the memory fills and at the picture's end, so that the
// process never holds more of a converted picture than that memory and the rows' bytes are
// copied once, by the reader, out of the memory they were converted in. The picture's
// header goes with its first rows.
class PictureSender final : public FFmpegMovieReader::PictureSink {
public:
    explicit PictureSender(std::uint8_t* rowsMemory)
        : rowsMemory_(rowsMemory) { }

    bool begin(MoviePicture const& picture) override {
        header_ = {};
        header_.kind = moviechannel::Kind::Picture;
        header_.width = picture.width;
        header_.height = picture.height;
        header_.time = picture.time;
        header_.payload = std::uint64_t(picture.width) * std::uint64_t(picture.height) * 4;
        left_ = header_.payload;
        filled_ = 0;
        failed_ = false;
        return rowsMemory_ != nullptr;
    }
    std::uint8_t* bandMemory(std::size_t bytes) override {
        if (bytes > moviechannel::rowsBytes || failed_)
            return nullptr;
        if (filled_ + bytes > moviechannel::rowsBytes && !handOver(false))
            return nullptr;
        return rowsMemory_ + filled_;
    }
    bool rows(std::uint8_t const* rows, std::size_t bytes) override {
        if (failed_ || bytes > left_)
            return false;
        if (rows == rowsMemory_ + filled_) {
            filled_ += bytes;
            left_ -= bytes;
        } else {
            // Converted elsewhere (a band too wide for the memory): copied in, a part at a
            // time.
            while (bytes > 0) {
                if (filled_ == moviechannel::rowsBytes && !handOver(false))
                    return false;
                std::size_t const part = std::min(bytes, moviechannel::rowsBytes - filled_);
                std::memcpy(rowsMemory_ + filled_, rows, part);
                filled_ += part;
                left_ -= part;
                rows += part;
                bytes -= part;
            }
        }
        // The last rows: the reader's next request says it has copied them.
        return left_ != 0 || handOver(true);
    }

private:
    // Says that the rows filled lie in the rows' memory, after the picture's header when they
    // are its first; unless they are its last, waits until the reader has copied them out.
    bool handOver(bool last) {
        moviechannel::Header rows;
        rows.kind = moviechannel::Kind::Rows;
        rows.payload = filled_;
        bool sent;
        if (header_.kind == moviechannel::Kind::Picture) {
            sent = sendPicture(header_, filled_);
            header_.kind = moviechannel::Kind::Rows;
        } else {
            sent = moviechannel::send(channel, rows);
        }
        filled_ = 0;
        moviechannel::Header answer;
        failed_ = !sent
            || (!last
                && (!moviechannel::receive(channel, &answer, sizeof answer)
                    || answer.kind != moviechannel::Kind::Copied));
        return !failed_;
    }

    std::uint8_t* const rowsMemory_;
    moviechannel::Header header_;
    std::uint64_t left_ {0};
    std::size_t filled_ {0};
    bool failed_ {false};
};

// Holds a picture's rows as they are converted, packed from the start of the rows' memory, and
// hands nothing over: the rehearsal's sink, for a picture that fits that memory (one that does
// not fails its conversion).
class HoldingSink final : public FFmpegMovieReader::PictureSink {
public:
    explicit HoldingSink(std::uint8_t* rowsMemory)
        : rowsMemory_(rowsMemory) { }

    bool begin(MoviePicture const&) override {
        filled_ = 0;
        return rowsMemory_ != nullptr;
    }
    // A band that does not fit after the rows held (its padding and slack) is converted in the
    // converter's own memory, and its rows copied in.
    std::uint8_t* bandMemory(std::size_t bytes) override {
        return filled_ + bytes <= moviechannel::rowsBytes ? rowsMemory_ + filled_ : nullptr;
    }
    bool rows(std::uint8_t const* rows, std::size_t bytes) override {
        if (filled_ + bytes > moviechannel::rowsBytes)
            return false;
        if (rows != rowsMemory_ + filled_)
            std::memcpy(rowsMemory_ + filled_, rows, bytes);
        filled_ += bytes;
        return true;
    }
    // The bytes of the rows held.
    std::size_t bytes() const { return filled_; }

private:
    std::uint8_t* const rowsMemory_;
    std::size_t filled_ {0};
};

// What a rehearsal leaves for the first requests: the runs of sound that come before the movie's
// first picture, then that picture, which the reader holds unconverted, its header saying its own
// size and its time; and whether its rows at that size lie whole in the rows' memory (its header's
// payload their bytes).
struct Rehearsed {
    std::deque<MovieSound> sounds;
    std::optional<moviechannel::Header> picture;
    bool rowsReady {false};
    bool empty() const { return sounds.empty() && !picture; }
};

// The most steps a rehearsal takes to the first picture, and the most sound it keeps on the way:
// a movie whose pictures come only after much of its sound is rehearsed no further.
constexpr int maxRehearsalSteps = 64;
constexpr std::size_t maxRehearsedSoundBytes = 256 * 1024;

// Handed its movie ahead of its play, the process has time to decode the movie's first picture
// and the sound before it, and to convert the picture once at its own size, before the first
// request: the first requests are answered with what it kept, in the order the movie gives them,
// and a player sees the first picture as soon as it asks. The reader is only read on, never sent
// back, so the movie plays exactly as it would have; an error met on the way comes after the
// sound kept before it, where the play would have met it.
void rehearse(FFmpegMovieReader& reader, std::uint8_t* rowsMemory, Rehearsed& kept) {
    if (!reader.info().hasVideo)
        return;
    reader.holdPictures(true);
    MoviePicture picture;
    MovieSound sound;
    std::size_t soundBytes = 0;
    for (int steps = 0; steps < maxRehearsalSteps && soundBytes < maxRehearsedSoundBytes; ++steps) {
        auto const step = reader.next(&picture, &sound);
        if (step == MovieStep::Sound) {
            soundBytes += sound.samples.size() * sizeof(std::int16_t);
            kept.sounds.push_back(std::move(sound));
            sound = {};
            continue;
        }
        if (step == MovieStep::Picture) {
            moviechannel::Header header;
            header.kind = moviechannel::Kind::Picture;
            header.width = picture.width;
            header.height = picture.height;
            header.time = picture.time;
            kept.picture = header;
        }
        if (step != MovieStep::More)
            break;
    }
    reader.holdPictures(false);
    // A picture too large for the rows' memory is converted when it is asked for, at the size
    // asked for then.
    if (!kept.picture
        || std::uint64_t(kept.picture->width) * std::uint64_t(kept.picture->height) * 4
            > moviechannel::rowsBytes)
        return;
    HoldingSink sink(rowsMemory);
    reader.setPictureSink(&sink);
    if (reader.convertHeldPicture(&picture, true)) {
        kept.picture->payload = sink.bytes();
        kept.rowsReady = true;
    }
    reader.setPictureSink(nullptr);
}

// Whether size is a picture's (both sides above 0) no larger than the movie's.
bool fitsMovie(MovieSize size, MovieInfo const& info) {
    return size.width > 0 && size.height > 0 && size.width <= info.width
        && size.height <= info.height;
}

// How a step was answered: the request is answered whole, or, after a run of sound, the next
// step's answer is to follow unasked.
enum class Answered { No, Whole, SoundThenNext };

Answered sentWhole(bool sent) {
    return sent ? Answered::Whole : Answered::No;
}

// followed: the next step's answer follows this one without a request (SoundThenNext).
Answered answerSound(MovieSound const& sound, bool followed) {
    if (sound.samples.size() * sizeof(std::int16_t) > moviechannel::maxSoundBytes)
        return sentWhole(
            answer(moviechannel::Kind::Error, "The movie's sound cannot be converted"));
    moviechannel::Header header;
    header.kind = followed ? moviechannel::Kind::SoundThenNext : moviechannel::Kind::Sound;
    header.time = sound.time;
    header.payload = sound.samples.size() * sizeof(std::int16_t);
    header.peakBytes = moviebounds::peakResident();
    header.heapPeakKilobytes = moviebounds::heapPeak();
    if (!moviechannel::send(channel, header, sound.samples.data()))
        return Answered::No;
    return followed ? Answered::SoundThenNext : Answered::Whole;
}

Answered answerStep(
    FFmpegMovieReader& reader, MoviePicture& picture, MovieSound& sound, bool soundFollowed) {
    if (movieheap::refused())
        return sentWhole(answer(moviechannel::Kind::Error, heapRefusal));
    switch (reader.next(&picture, &sound)) {
    case MovieStep::Picture:
        // Sent already, as it was converted.
        return Answered::Whole;
    case MovieStep::Sound:
        return answerSound(sound, soundFollowed);
    case MovieStep::More:
        return sentWhole(answer(moviechannel::Kind::More));
    case MovieStep::End:
        return sentWhole(answer(moviechannel::Kind::End));
    case MovieStep::Error:
        // Partway through a picture too: the reader takes the error in place of its rows.
        break;
    }
    return sentWhole(answer(moviechannel::Kind::Error, why(reader.error())));
}

// Answers the next of the steps a rehearsal kept: a run of sound, then the picture, its rows
// converted already when it is asked for at its own size, else converted now at the size asked.
Answered answerKept(FFmpegMovieReader& reader, Rehearsed& kept, MovieSize size,
    MoviePicture& picture, bool soundFollowed) {
    if (movieheap::refused())
        return sentWhole(answer(moviechannel::Kind::Error, heapRefusal));
    if (!kept.sounds.empty()) {
        MovieSound const run = std::move(kept.sounds.front());
        kept.sounds.pop_front();
        return answerSound(run, soundFollowed);
    }
    auto const held = *kept.picture;
    bool const ready = kept.rowsReady
        && convertedSize(held.width, held.height, size) == MovieSize {held.width, held.height};
    kept = {};
    if (ready) {
        // Its rows lie whole in the rows' memory: handed over as one part.
        reader.dropHeldPicture();
        return sentWhole(sendPicture(held, held.payload));
    }
    // Sent as it is converted.
    return sentWhole(reader.convertHeldPicture(&picture)
        || answer(moviechannel::Kind::Error, why(reader.error())));
}

int serve(std::uint8_t* rowsMemory, RowsPages& rowsPages, bool ahead) {
    if (!rowsMemory) {
        answer(moviechannel::Kind::Refused, "The movie's decoder cannot be started");
        return 0;
    }
    std::string error;
    auto reader
        = FFmpegMovieReader::openStream(::fdopen(moviechannel::movieDescriptor, "rb"), &error);
    if (!reader || movieheap::refused()) {
        answer(moviechannel::Kind::Refused, why(error));
        return 0;
    }
    auto const& info = reader->info();
    moviechannel::Info wire;
    wire.duration = info.duration;
    wire.frameRate = info.frameRate;
    wire.width = info.width;
    wire.height = info.height;
    wire.hasVideo = info.hasVideo;
    wire.hasAudio = info.hasAudio;
    if (!answer(moviechannel::Kind::Opened, &wire, sizeof wire))
        return 0;
    Rehearsed kept;
    if (ahead) {
        // Handed ahead, the memory was made whole (the first picture may fill it).
        rowsPages.reach(moviechannel::rowsBytes);
        rehearse(*reader, rowsMemory, kept);
    }
    PictureSender sender(rowsMemory);
    reader->setPictureSink(&sender);
    MoviePicture picture;
    MovieSound sound;
    moviechannel::Header request;
    while (moviechannel::receive(channel, &request, sizeof request)) {
        bool answered = false;
        if (request.kind == moviechannel::Kind::Next) {
            // The size asked for: none (the movie's own), or within the movie's.
            MovieSize const size {request.width, request.height};
            if (size == MovieSize {} || fitsMovie(size, info)) {
                // The reader made the pages a picture of this size is converted in before it
                // asked.
                rowsPages.reach(convertedSize(info.width, info.height, size));
                reader->setPictureSize(size);
                reader->passOverPicturesThrough(request.time);
                // Each run of sound is followed by the next step's answer, up to the most in a
                // row; the rows' memory is free all the while, the reader having asked.
                auto outcome = Answered::SoundThenNext;
                for (int unasked = 0; outcome == Answered::SoundThenNext; ++unasked) {
                    bool const followed = unasked < moviechannel::maxSoundsUnasked;
                    outcome = kept.empty() ? answerStep(*reader, picture, sound, followed)
                                           : answerKept(*reader, kept, size, picture, followed);
                }
                answered = outcome == Answered::Whole;
            } else {
                answered = answer(
                    moviechannel::Kind::Error, "The picture size asked for is out of range");
            }
        } else if (request.kind == moviechannel::Kind::Seek) {
            // The seek lets the picture held go.
            kept = {};
            answered = answer(reader->seek(request.time) ? moviechannel::Kind::Sought
                                                         : moviechannel::Kind::NotSought);
        }
        if (!answered)
            break;
    }
    return 0;
}

}

// Test builds of this program define it to run code of their own where FFmpeg would first read
// the movie, confined as FFmpeg is there, with the rows' memory FFmpeg's pictures are converted
// in; the program's own does nothing.
extern "C" void quillabyMovieDecoderBeforeFirstRead(std::uint8_t* rowsMemory);
extern "C" __attribute__((weak)) void quillabyMovieDecoderBeforeFirstRead(std::uint8_t*) {
}

// Test builds of this program define it to run code of their own in the maker, once it has
// greeted the game and before it loads its libraries (a maker that is slow, stops or falls
// silent there); the program's own does nothing.
extern "C" void quillabyMovieMakerAfterGreeting();
extern "C" __attribute__((weak)) void quillabyMovieMakerAfterGreeting() {
}

int main(int argc, char** argv) {
    // Ended with the game; a game gone already has no one to answer.
    if (!moviesandbox::tieToStarter())
        return 0;
    // A reader that hangs up ends the process at its next answer, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::string_view const argument = argc > 1 ? argv[1] : "";
    // Started anew ahead of its movie, it has time to open each decoder once, so that the movie's
    // open finds what FFmpeg makes once a process made and its memory in the heap; started for
    // a movie that waits, it does not keep it waiting for that.
    bool warmUp = argument == moviechannel::aheadArgument;
    if (argument == moviechannel::makerArgument) {
        // The maker (MovieMaker.hpp): its libraries loaded once, it makes the game's decoding
        // processes, and goes on from here only in each of them, as one the game started.
        ::close_range(moviechannel::channelDescriptor + 1, ~0u, 0);
        if (!moviemaker::greet())
            return 0;
        quillabyMovieMakerAfterGreeting();
        ::dup2(STDIN_FILENO, moviechannel::movieDescriptor);
        moviesandbox::forgetEnvironment();
        // A maker without its libraries makes nothing: the game, seeing it end, starts each
        // decoding process itself, whose refusal says why.
        if (!moviesandbox::loadLibraries())
            return 0;
        // What FFmpeg makes once a process (its decoders' tables) is made here, once: each copy
        // finds it made and shares its pages with the maker, reading them only. A copy, made
        // ahead of its movie or not, opens no decoder before its movie: what that would leave in
        // its heap (the decoders' contexts, freed) it would hold while it waits, a video ad's
        // process all day, and its movie's open, which takes no more pages without it than a
        // process that made its own tables took with it, makes them then.
        FFmpegMovieReader::warmUp();
        if (!moviemaker::serve(argv[1]))
            return 0;
        warmUp = false;
        // Tied now to the game, whose child it is.
        if (!moviesandbox::tieToStarter())
            return 0;
    }
    ::close_range(moviechannel::rowsDescriptor + 1, ~0u, 0);
    // The movie's place is held (by standard input, /dev/null) until the movie comes, so that
    // nothing opened meanwhile takes it.
    ::dup2(STDIN_FILENO, moviechannel::movieDescriptor);
    moviesandbox::forgetEnvironment();
    // Readied ahead of its movie: the game may start the process before it has one, so that
    // the libraries' loading, and what FFmpeg makes once a process, is done by the time a movie
    // is to play. It is confined before it is handed the movie, and a process that cannot be
    // confined is never handed one: it answers why in place of Ready.
    if (auto const unready = moviesandbox::prepare(); !unready.empty()) {
        answer(moviechannel::Kind::Refused, unready);
        return 0;
    }
    moviebounds::openStatus();
    std::uint8_t* const rowsMemory = mapRowsMemory();
    if (!moviebounds::bound()) {
        answer(moviechannel::Kind::Refused, moviesandbox::unconfinedError);
        return 0;
    }
    if (warmUp)
        FFmpegMovieReader::warmUp();
    // From here on the process can only decode and answer, and take its movie.
    if (auto const refusal = moviesandbox::confine(rowsMemory); !refusal.empty()) {
        answer(moviechannel::Kind::Refused, refusal);
        return 0;
    }
    // A reader that hangs up before handing a movie over (the game ending, or giving up its
    // process waiting ahead) ends it.
    bool ahead = false;
    if (!moviechannel::takeMovie(channel, &ahead))
        return 0;
    // What taking the movie needed is taken back: from here on the process holds the
    // allow-list alone, as one started with its movie would.
    if (!moviesandbox::narrow()) {
        answer(moviechannel::Kind::Refused, moviesandbox::unconfinedError);
        return 0;
    }
    quillabyMovieDecoderBeforeFirstRead(rowsMemory);
    RowsPages rowsPages(rowsMemory);
    try {
        return serve(rowsMemory, rowsPages, ahead);
    } catch (std::bad_alloc const&) {
        answer(moviechannel::Kind::Error, why("Out of memory"));
    } catch (std::exception const&) {
        answer(moviechannel::Kind::Error, "The movie's decoding failed");
    }
    return 1;
}
