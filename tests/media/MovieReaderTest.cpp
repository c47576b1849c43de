// The movie reader and decoder over movies the test makes: a red square crossing a blue
// ground one step a picture, with a tone.
#include <media/AudioOutput.hpp>
#include <media/AudioQueue.hpp>
#include <media/FFmpegMovieReader.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieStream.hpp>
#include <support/BuildPaths.hpp>
#include <support/LyingDecoder.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include "LoopbackOutput.hpp"
#include "RowsMemory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using media::MovieDecoder;
using media::MoviePicture;
using media::MovieReader;

namespace {

std::vector<std::uint8_t> readBytes(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(std::filesystem::path const& path, std::vector<std::uint8_t> const& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string littleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

std::vector<std::uint8_t> bytesOf(std::string const& text) {
    return {text.begin(), text.end()};
}

// The seconds the calling thread has waited in a run queue for a processor so far (the second
// field of its schedstat); 0 where it cannot be read. The reader's bounds do not count that time
// of the thread that waits for an answer, so a test that judges a wait by the wall clock takes
// off what of it the test's own thread, the waiter, spent there.
double ownRunQueueSeconds() {
    std::ifstream in("/proc/thread-self/schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(in >> ran >> waited))
        return 0;
    return double(waited) / 1e9;
}

// Gives the first sample entry of type `from` the type `to`, and renames the decoder
// description after it (which would otherwise name the codec again) so that readers skip
// it; false when there is no such entry.
bool retypeSampleEntry(
    std::vector<std::uint8_t>& bytes, std::string_view from, std::string_view to) {
    auto entry = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (entry == bytes.end())
        return false;
    std::copy(to.begin(), to.end(), entry);
    std::string_view const description = "esds";
    auto found = std::search(entry, bytes.end(), description.begin(), description.end());
    if (found == bytes.end())
        return false;
    std::string_view const skip = "skip";
    std::copy(skip.begin(), skip.end(), found);
    return true;
}

// Where the file's last chunk of samples starts: the largest offset of its chunk tables.
std::size_t lastChunkOffset(std::vector<std::uint8_t> const& bytes) {
    std::string_view const table = "stco";
    std::size_t last = 0;
    auto be32 = [&](std::size_t at) {
        return std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16
            | std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    for (auto at = std::search(bytes.begin(), bytes.end(), table.begin(), table.end());
         at != bytes.end(); at = std::search(at + 1, bytes.end(), table.begin(), table.end())) {
        auto const body = std::size_t(at - bytes.begin()) + 4;
        for (std::size_t i = 0, count = be32(body + 4); i < count; ++i)
            last = std::max(last, be32(body + 8 + 4 * i));
    }
    return last;
}

// Reads to the end or an error; the last step.
MovieReader::Step readToTheEnd(MovieReader& reader) {
    MovieReader::Step step = MovieReader::Step::More;
    for (int i = 0; i < 5000 && step != MovieReader::Step::End && step != MovieReader::Step::Error;
         ++i)
        step = reader.next(nullptr, nullptr);
    return step;
}

int blockLeft(MoviePicture const& picture) {
    return test::TestMovie::squareLeft(
        picture.bgra.data(), picture.width, picture.height, test::TestMovie::Layout::BGRA);
}

class MovieReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(spec.write(path), ""); }

    std::unique_ptr<MovieReader> open() {
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        EXPECT_TRUE(reader) << error;
        return reader;
    }

    test::TempDir dir;
    test::TestMovie spec;
    std::filesystem::path path = dir.path() / "movie.mp4";
};

}

TEST_F(MovieReaderTest, TheHeaderGivesSizeDurationRateAndStreams) {
    auto reader = open();
    ASSERT_TRUE(reader);
    auto const& info = reader->info();
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_NEAR(info.duration, 2, 0.1);
    EXPECT_NEAR(info.frameRate, 10, 0.01);
    EXPECT_TRUE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
}

// In either container (QuickTime keeps the sound's configuration in a box of its own),
// from the file or from memory, every picture comes at its time and the sound runs in
// step with it, from the start to the end.
TEST_F(MovieReaderTest, EveryPictureAndTheSoundComeInOrder) {
    auto const quickTime = dir.path() / "movie.mov";
    ASSERT_EQ(spec.write(quickTime), "");
    for (auto const& file : {path, quickTime}) {
        for (bool fromMemory : {false, true}) {
            SCOPED_TRACE(
                file.filename().string() + (fromMemory ? " from memory" : " from the file"));
            std::unique_ptr<MovieReader> reader;
            std::string error;
            if (fromMemory)
                reader = MovieReader::openData(
                    std::make_shared<std::vector<std::uint8_t> const>(readBytes(file)), &error);
            else
                reader = MovieReader::openFile(file.string(), &error);
            ASSERT_TRUE(reader) << error;
            MoviePicture picture;
            media::MovieSound sound;
            std::vector<int> lefts;
            std::size_t soundFrames = 0;
            double firstSound = -1;
            double soundEnd = 0;
            double lastTime = -1;
            for (int i = 0; i < 1000; ++i) {
                auto step = reader->next(&picture, &sound);
                if (step == MovieReader::Step::End)
                    break;
                ASSERT_NE(step, MovieReader::Step::Error) << reader->error();
                if (step == MovieReader::Step::Picture) {
                    ASSERT_EQ(picture.bgra.size(), std::size_t(64 * 48 * 4));
                    EXPECT_GT(picture.time, lastTime);
                    lastTime = picture.time;
                    EXPECT_NEAR(picture.time, double(lefts.size()) / spec.frameRate, 1e-3);
                    lefts.push_back(blockLeft(picture));
                } else if (step == MovieReader::Step::Sound) {
                    ASSERT_EQ(sound.samples.size() % 2, 0u);
                    if (firstSound < 0)
                        firstSound = sound.time;
                    soundFrames += sound.samples.size() / 2;
                    soundEnd
                        = sound.time + double(sound.samples.size() / 2) / MovieReader::soundRate;
                }
            }
            ASSERT_EQ(int(lefts.size()), spec.pictureCount());
            for (int i = 0; i < spec.pictureCount(); ++i)
                EXPECT_NEAR(lefts[std::size_t(i)], spec.blockLeft(i), 1) << "picture " << i;
            // Two seconds of stereo at the output rate, give or take the encoder's padding,
            // starting with the first picture and ending with the movie.
            EXPECT_NEAR(double(soundFrames) / MovieReader::soundRate, spec.seconds, 0.1);
            EXPECT_NEAR(firstSound, 0, 0.01);
            EXPECT_NEAR(soundEnd, spec.seconds, 0.1);
            EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::End);
        }
    }
}

// A movie played on from a picture on show already: the pictures at or before its time are passed
// over in the decoding process, never handed over, the sound all there; the first one handed over
// is the next, whole. A seek ends the passing over: from the start again, the first picture comes.
TEST_F(MovieReaderTest, PicturesPassedOverAreNeverHandedOverUntilASeek) {
    struct Case {
        char const* name;
        double through;
        int firstHanded; // the first picture handed over, by its number
    };
    double const frame = 1.0 / spec.frameRate;
    Case const cases[] {{"none", -1, 0}, {"the first", 0, 1}, {"the first three", 2 * frame, 3}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = open();
        ASSERT_TRUE(reader);
        reader->passOverPicturesThrough(c.through);
        MoviePicture picture;
        media::MovieSound sound;
        // The first picture handed over, and the sound that came before it, in seconds.
        auto const firstPicture = [&](double* soundBefore) {
            *soundBefore = 0;
            for (int i = 0; i < 200; ++i) {
                auto const step = reader->next(&picture, &sound);
                if (step == MovieReader::Step::Picture)
                    return true;
                EXPECT_NE(step, MovieReader::Step::Error) << reader->error();
                if (step == MovieReader::Step::Error || step == MovieReader::Step::End)
                    return false;
                if (step == MovieReader::Step::Sound)
                    *soundBefore += double(sound.samples.size() / 2) / MovieReader::soundRate;
            }
            return false;
        };
        double soundBefore = 0;
        ASSERT_TRUE(firstPicture(&soundBefore));
        EXPECT_NEAR(picture.time, c.firstHanded * frame, 1e-3);
        ASSERT_EQ(picture.bgra.size(), std::size_t(64 * 48 * 4));
        EXPECT_NEAR(blockLeft(picture), spec.blockLeft(c.firstHanded), 1);
        // The sound runs from the start whatever pictures were passed over: it reaches the
        // picture handed over, give or take the runs the stream lays ahead of it.
        EXPECT_GE(soundBefore, picture.time - 0.05);
        ASSERT_TRUE(reader->seek(0)) << reader->error();
        ASSERT_TRUE(firstPicture(&soundBefore));
        EXPECT_NEAR(picture.time, 0, 1e-3) << "a seek did not end the passing over";
    }
}

// Rows whose length is no multiple of the converter's block (which writes past a row's
// end) come out packed, each picture exactly width x height, the square where it is.
TEST(MovieReaderSizes, PicturesOfAnyWidthArePackedRowAfterRow) {
    // Widths that pad their rows in the converter; a picture larger than the memory its
    // rows are handed over in, which comes in parts; and one so wide that a band of its rows
    // does not fit that memory either.
    struct Size {
        int width;
        int height;
        bool h264;
    };
    for (auto [width, height, h264] : {Size {50, 30, false}, {66, 34, false}, {98, 36, false},
             {130, 40, false}, {1280, 720, false}, {12800, 80, true}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        test::TempDir dir;
        test::TestMovie spec;
        spec.width = width;
        spec.height = height;
        spec.h264 = h264;
        spec.seconds = 0.5;
        spec.sound = false;
        auto path = dir.path() / "movie.mp4";
        ASSERT_EQ(spec.write(path), "");
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        MoviePicture picture;
        media::MovieSound sound;
        int index = 0;
        for (auto step = reader->next(&picture, &sound); step != MovieReader::Step::End;
             step = reader->next(&picture, &sound)) {
            ASSERT_NE(step, MovieReader::Step::Error) << reader->error();
            if (step != MovieReader::Step::Picture)
                continue;
            ASSERT_EQ(picture.bgra.size(), std::size_t(width) * std::size_t(height) * 4);
            EXPECT_NEAR(blockLeft(picture), spec.blockLeft(index), 1) << "picture " << index;
            // The last pixel is the blue ground, not a neighbour row's leftovers.
            auto const* last = picture.bgra.data() + picture.bgra.size() - 4;
            EXPECT_GT(last[0], 150) << "blue";
            EXPECT_LT(last[2], 100) << "red";
            ++index;
        }
        EXPECT_EQ(index, spec.pictureCount());
    }
}

// A picture asked for smaller than the movie comes scaled down to that size, each side no larger
// than the movie's, and the same whichever way it comes: converted band by band in the decoding
// process, handed over whole or in parts, or converted whole in one call. The memory the rows come
// through holds no page until the first picture is asked for, and then as many as a picture of the
// size asked is converted in: the whole memory only for one that comes in parts.
TEST(MovieReaderSizes, APictureAskedSmallerComesScaledAsAWholeConversionGivesIt) {
    struct Case {
        media::MovieSize asked;
        media::MovieSize comes;
    };
    Case const cases[] {
        {{0, 0}, {1280, 720}},
        {{640, 360}, {640, 360}},
        {{960, 640}, {960, 640}},
        {{2000, 100}, {1280, 100}},
        {{90, 1000}, {90, 720}},
        // Larger than the memory the rows are handed over in: in parts.
        {{1270, 710}, {1270, 710}},
    };
    test::TempDir dir;
    test::TestMovie spec;
    spec.width = 1280;
    spec.height = 720;
    spec.seconds = 0.3;
    spec.sound = false;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.width) + " x " + std::to_string(c.asked.height));
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {0})
            << "pages made before a picture was asked for";
        auto whole = media::FFmpegMovieReader::openStream(std::fopen(path.c_str(), "rb"), &error);
        ASSERT_TRUE(whole) << error;
        reader->setPictureSize(c.asked);
        whole->setPictureSize(c.asked);
        MoviePicture picture;
        MoviePicture wholePicture;
        int index = 0;
        for (auto step = reader->next(&picture, nullptr); step != MovieReader::Step::End;
             step = reader->next(&picture, nullptr)) {
            ASSERT_NE(step, MovieReader::Step::Error) << reader->error();
            if (step != MovieReader::Step::Picture)
                continue;
            auto wholeStep = whole->next(&wholePicture, nullptr);
            while (wholeStep == media::MovieStep::More)
                wholeStep = whole->next(&wholePicture, nullptr);
            ASSERT_EQ(wholeStep, media::MovieStep::Picture) << whole->error();
            ASSERT_EQ(picture.width, c.comes.width);
            ASSERT_EQ(picture.height, c.comes.height);
            ASSERT_EQ(picture.bgra.size(), std::size_t(c.comes.width) * c.comes.height * 4);
            ASSERT_EQ(wholePicture.width, c.comes.width);
            ASSERT_EQ(wholePicture.height, c.comes.height);
            EXPECT_TRUE(picture.bgra == wholePicture.bgra) << "picture " << index;
            // The square where the movie has it, scaled (where it stays some pixels wide).
            if (c.comes.width >= spec.width / 4) {
                EXPECT_NEAR(
                    blockLeft(picture), spec.blockLeft(index) * c.comes.width / spec.width, 2)
                    << "picture " << index;
            }
            ++index;
        }
        EXPECT_EQ(index, spec.pictureCount());
        std::uint64_t const converted = media::movieConversionBytes(c.comes.width, c.comes.height);
        std::uint64_t const pages = std::min<std::uint64_t>(
            (converted + 4095) / 4096 * 4096, media::moviechannel::rowsBytes);
        EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {pages})
            << "a picture converted in " << converted << " bytes";
    }
}

// A decoder held at its first picture, as a player prepared ahead of its play makes it, decodes
// that picture (with the sound before it) and takes no further step however long it waits; a
// seek while held brings the picture there, and let go it fills its queue as any other does.
TEST(MovieDecoderHeld, StopsAtItsFirstPictureUntilLetGo) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.width = 320;
    spec.height = 240;
    spec.frameRate = 30;
    spec.seconds = 2;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    std::size_t const pictureBytes = 320 * 240 * 4;
    MovieDecoder decoder(std::move(reader), true);
    ASSERT_TRUE(decoder.waitWhileDecoding(30));
    EXPECT_EQ(decoder.queuedPictureBytes(), pictureBytes);
    // The step that queued the picture is counted as it ends, a moment after the picture is in.
    for (int tries = 0; decoder.stepping() && tries < 10000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(decoder.stepping());
    auto const steps = decoder.stepsTaken();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(decoder.stepsTaken(), steps) << "a held decoder stepped on";
    EXPECT_EQ(decoder.queuedPictureBytes(), pictureBytes);

    decoder.seek(1);
    ASSERT_TRUE(decoder.waitWhileDecoding(30));
    EXPECT_EQ(decoder.queuedPictureBytes(), pictureBytes);
    auto picture = decoder.takePictureWaiting(1);
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->time, 1, 1e-3);
    decoder.giveBack(std::move(picture->bgra));

    decoder.setPlaybackTime(1);
    decoder.setHeldAtFirstPicture(false);
    ASSERT_TRUE(decoder.waitWhileDecoding(30));
    EXPECT_GE(decoder.queuedPictureBytes(), 10 * pictureBytes)
        << "let go, the decoder fills half a second of pictures";
}

// A decoder whose reader is asked for pictures smaller than the movie's queues them at that size,
// as many more as fit the queue's bytes; asked for another size while it plays, it gives the
// pictures decoded from then on at that size, after those queued at the old one.
TEST(MovieDecoderSizes, SmallerPicturesQueueAtTheirSizeAndANewSizeComesAfterTheQueued) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frameRate = 30;
    spec.seconds = 2;
    spec.sound = false;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    reader->setPictureSize({320, 180});
    MovieDecoder decoder(std::move(reader));
    ASSERT_TRUE(decoder.waitWhileDecoding(30));
    std::size_t const small = 320 * 180 * 4;
    auto const queued = decoder.queuedPictureBytes();
    EXPECT_EQ(queued % small, 0u);
    // Four pictures of the movie's own size fill the queue's bytes; a half second's fit now.
    EXPECT_GE(queued / small, 12u);
    EXPECT_LE(queued, MovieDecoder::aheadBytes);
    decoder.setPictureSize({640, 360});
    base::PictureBytes shown;
    media::MovieSize const before {320, 180};
    media::MovieSize const after {640, 360};
    media::MovieSize last = before;
    int larger = 0;
    for (int i = 0; i < spec.pictureCount(); ++i) {
        double const time = double(i) / spec.frameRate;
        decoder.waitForPicture(time, 10);
        auto picture = decoder.takePictureWaiting(time);
        ASSERT_TRUE(picture) << "picture " << i;
        media::MovieSize const size {picture->width, picture->height};
        if (last == after)
            EXPECT_EQ(size, after) << "picture " << i << " of the old size after one of the new";
        else
            EXPECT_TRUE(size == before || size == after) << "picture " << i;
        larger += size == after ? 1 : 0;
        last = size;
        EXPECT_NEAR(picture->time, time, 1e-3);
        decoder.giveBack(std::exchange(shown, std::move(picture->bgra)));
    }
    decoder.giveBack(std::move(shown));
    EXPECT_GE(larger, spec.pictureCount() - 18) << "all but the queued";
}

// The decoding process converting pictures scaled down keeps its heap within its bound for the
// shapes that play at their own size, the heaviest among them: a full-HD ad fitted to the phone's
// screen, a full-HD picture filling an upright phone, the tablet's size with 16 reference frames
// fitted to the phone.
TEST(MovieDecoderSizes, ScaledPicturesKeepTheDecodingHeapWithinItsBound) {
    struct Case {
        char const* name;
        int width;
        int height;
        int references;
        int bFrames;
        media::MovieSize asked;
    };
    Case const cases[] {
        {"full HD, 4 reference frames and 3 B-frames", 1920, 1080, 4, 3, {960, 540}},
        {"the largest picture, one reference frame", 1920, 1088, 1, 0, {1707, 960}},
        {"the tablet's size, 16 reference frames", 1024, 768, 16, 0, {853, 640}},
    };
    test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMovie movie;
        movie.width = c.width;
        movie.height = c.height;
        movie.frameRate = 30;
        movie.seconds = 1;
        movie.sound = false;
        movie.h264 = true;
        movie.referenceFrames = c.references;
        movie.bFrames = c.bFrames;
        movie.flatGrey = true;
        auto const path = dir.path() / "movie.mp4";
        ASSERT_EQ(movie.write(path), "");
        std::size_t heaps[2] {};
        for (int scaled = 0; scaled < 2; ++scaled) {
            std::string error;
            auto reader = MovieReader::openFile(path.string(), &error);
            ASSERT_TRUE(reader) << error;
            if (scaled)
                reader->setPictureSize(c.asked);
            MoviePicture picture;
            int pictures = 0;
            auto step = reader->next(&picture, nullptr);
            for (; step != MovieReader::Step::End && step != MovieReader::Step::Error;
                 step = reader->next(&picture, nullptr))
                pictures += step == MovieReader::Step::Picture ? 1 : 0;
            EXPECT_EQ(step, MovieReader::Step::End) << reader->error();
            EXPECT_EQ(pictures, movie.pictureCount());
            heaps[scaled] = reader->decodingHeapPeakBytes();
            EXPECT_LE(heaps[scaled], media::moviebudget::decodingHeapBytes);
        }
        std::printf("[ %s ] the decoding process's heap at most %.1f MB, scaled %.1f MB\n", c.name,
            double(heaps[0]) / double(1 << 20), double(heaps[1]) / double(1 << 20));
    }
}

namespace {

// The decoding program started as a reader starts it, on the movie at path, and the test's end
// of its socket; it ends when the socket closes.
struct DecodingProcess {
    pid_t pid {-1};
    int socket {-1};

    explicit DecodingProcess(std::filesystem::path const& path) {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return;
        socket = sockets[0];
        int const movie = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int const rows = ::memfd_create("rows", MFD_CLOEXEC);
        if (movie >= 0 && rows >= 0
            && ::ftruncate(rows, off_t(media::moviechannel::rowsBytes)) == 0) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(
                &actions, sockets[1], media::moviechannel::channelDescriptor);
            posix_spawn_file_actions_adddup2(&actions, rows, media::moviechannel::rowsDescriptor);
            auto const program = MovieReader::decodingProgram();
            char* arguments[] = {const_cast<char*>("quillaby-movie-decoder"), nullptr};
            if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy(&actions);
            // Handed its movie as a reader hands it, once it says it is ready (its end ends the
            // wait: the test holds no copy of its socket).
            ::close(std::exchange(sockets[1], -1));
            media::moviechannel::Header ready;
            if (pid > 0
                && !(media::moviechannel::receive(socket, &ready, sizeof ready)
                    && ready.kind == media::moviechannel::Kind::Ready
                    && media::moviechannel::sendMovie(
                        socket, movie, media::moviechannel::noDeadline))) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (sockets[1] >= 0)
            ::close(sockets[1]);
        if (movie >= 0)
            ::close(movie);
        if (rows >= 0)
            ::close(rows);
    }
    ~DecodingProcess() {
        if (socket >= 0)
            ::close(socket);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    // The header of the next answer, past the steps that give nothing; the rest of the answer
    // (a picture's rows, the text of an error) read and dropped.
    media::moviechannel::Header answer(media::moviechannel::Header const& request) {
        using media::moviechannel::Kind;
        media::moviechannel::Header header;
        header.kind = Kind::End;
        for (int i = 0; i < 100; ++i) {
            if (!media::moviechannel::send(socket, request)
                || !media::moviechannel::receive(socket, &header, sizeof header)
                || header.kind != Kind::More)
                break;
        }
        if (header.kind == Kind::Error && header.payload <= media::moviechannel::maxTextBytes) {
            std::string text(header.payload, '\0');
            media::moviechannel::receive(socket, text.data(), text.size());
        }
        // The picture's rows, handed over whole at this size: only their header comes.
        media::moviechannel::Header rows;
        if (header.kind == Kind::Picture
            && (!media::moviechannel::receive(socket, &rows, sizeof rows) || rows.kind != Kind::Rows
                || rows.payload != header.payload))
            header.kind = Kind::End;
        return header;
    }
};

}

// The decoding process converts a picture to the size its reader asks for only within the
// movie's size: a size past the movie's, or a side of none, is answered with an error.
TEST(MovieDecoderSizes, TheDecodingProcessAnswersASizeOutsideTheMoviesWithAnError) {
    using media::moviechannel::Kind;
    struct Case {
        media::MovieSize asked;
        Kind kind;
        media::MovieSize comes;
    };
    Case const cases[] {
        {{0, 0}, Kind::Picture, {64, 48}},
        {{64, 48}, Kind::Picture, {64, 48}},
        {{32, 20}, Kind::Picture, {32, 20}},
        {{1, 1}, Kind::Picture, {1, 1}},
        {{65, 48}, Kind::Error, {}},
        {{64, 49}, Kind::Error, {}},
        {{0, 24}, Kind::Error, {}},
        {{32, 0}, Kind::Error, {}},
        {{-32, 24}, Kind::Error, {}},
        {{32, -24}, Kind::Error, {}},
    };
    test::TempDir dir;
    test::TestMovie spec;
    spec.sound = false;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    DecodingProcess process(path);
    ASSERT_GT(process.pid, 0);
    media::moviechannel::Header opened;
    media::moviechannel::Info info;
    ASSERT_TRUE(media::moviechannel::receive(process.socket, &opened, sizeof opened));
    ASSERT_EQ(opened.kind, Kind::Opened);
    ASSERT_TRUE(media::moviechannel::receive(process.socket, &info, sizeof info));
    // One request after another: an error answered, the process goes on to the next.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.width) + " x " + std::to_string(c.asked.height));
        media::moviechannel::Header request;
        request.kind = Kind::Next;
        request.width = c.asked.width;
        request.height = c.asked.height;
        auto const answer = process.answer(request);
        EXPECT_EQ(answer.kind, c.kind);
        if (c.kind == Kind::Picture) {
            EXPECT_EQ(answer.width, c.comes.width);
            EXPECT_EQ(answer.height, c.comes.height);
        }
    }
}

// A decoding process taken over by a hostile movie may answer anything: what it answers is
// checked as outside input, and a lie ends the movie in an error, the game unharmed.
TEST(MovieReaderChecks, ADecodingProcessThatLiesEndsTheMovieInAnError) {
    struct Case {
        char const* lie;
        MovieReader::Step step;
        // The size the reader asks for.
        media::MovieSize asked {};
    };
    Case const cases[] = {
        {"an honest picture", MovieReader::Step::Picture},
        {"an honest picture", MovieReader::Step::Picture, {64, 48}},
        // Its own size, larger than asked.
        {"an honest picture", MovieReader::Step::Error, {32, 48}},
        {"an honest picture", MovieReader::Step::Error, {64, 24}},
        {"the memory shrunk under the reader", MovieReader::Step::Picture},
        {"rows past the memory", MovieReader::Step::Error},
        {"rows past the picture", MovieReader::Step::Error},
        {"no rows", MovieReader::Step::Error},
        {"a picture's bytes not its size", MovieReader::Step::Error},
        {"a picture larger than the largest", MovieReader::Step::Error},
        {"the rows' bytes on the socket", MovieReader::Step::Error},
        {"an unknown answer", MovieReader::Step::Error},
        // Larger than the movie, no size asked.
        {"pictures larger than the movie", MovieReader::Step::Error},
    };
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& [lie, expected, asked] : cases) {
        SCOPED_TRACE(lie);
        test::lying::writeMovie(path, lie, dir.path());
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        reader->setPictureSize(asked);
        MoviePicture picture;
        media::MovieSound sound;
        auto const step = reader->next(&picture, &sound);
        EXPECT_EQ(step, expected) << reader->error();
        if (expected == MovieReader::Step::Picture) {
            EXPECT_EQ(picture.width, 64);
            EXPECT_EQ(picture.height, 48);
            EXPECT_EQ(picture.bgra.size(), std::size_t(64 * 48 * 4));
        } else {
            EXPECT_EQ(reader->error(), "The movie's decoding failed");
        }
    }
}

// After a run of sound the process may answer the next step unasked, no more than a few runs
// in a row, and a picture that answers it comes at the size asked with the run, however the size
// asked changed since; one larger than that was asked is still a lie.
TEST(MovieReaderChecks, AnswersUnaskedFollowOnlyARunOfSoundAndOnlyAFewInARow) {
    struct Case {
        char const* lie;
        media::MovieSize asked; // before the first step
        media::MovieSize askedAfterTheSound;
        std::vector<MovieReader::Step> steps;
    };
    using enum MovieReader::Step;
    std::vector<MovieReader::Step> soundsThenError(media::moviechannel::maxSoundsUnasked, Sound);
    soundsThenError.push_back(Error);
    Case const cases[] = {
        {"sound unasked for ever", {}, {}, soundsThenError},
        {"a picture unasked after a run of sound", {}, {32, 24}, {Sound, Picture}},
        {"a picture unasked after a run of sound", {64, 48}, {32, 24}, {Sound, Picture}},
        {"a picture unasked after a run of sound", {32, 24}, {32, 24}, {Sound, Error}},
    };
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.lie) + " asked " + std::to_string(c.asked.width));
        test::lying::writeMovie(path, c.lie, dir.path());
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        reader->setPictureSize(c.asked);
        MoviePicture picture;
        media::MovieSound sound;
        std::vector<MovieReader::Step> steps;
        while (steps.size() < c.steps.size()) {
            steps.push_back(reader->next(&picture, &sound));
            if (steps.back() == Sound)
                reader->setPictureSize(c.askedAfterTheSound);
            if (steps.back() == Error)
                break;
        }
        EXPECT_EQ(steps, c.steps);
        if (steps.back() == Picture) {
            EXPECT_EQ(picture.width, 64);
            EXPECT_EQ(picture.bgra.size(), std::size_t(64 * 48 * 4));
        } else {
            EXPECT_EQ(reader->error(), "The movie's decoding failed");
        }
    }
}

// An open stopped while it waits for the rest of an answer says it was stopped, whichever part
// of the answer it waited for.
TEST(MovieReaderChecks, AnOpenStoppedHalfwayThroughAnAnswerSaysItWasStopped) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "a refusal without its reason", dir.path());
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    std::atomic<bool> stop {false};
    // The refusal's header comes at once and its reason never: the stop ends the wait.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error, &stop);
    stopper.join();
    EXPECT_FALSE(reader);
    EXPECT_EQ(error, MovieReader::openStoppedError);
}

// A decoding process that ends at any moment, or answers nothing, or nothing that carries
// anything, ends the open or the movie in an error within the reader's bound, whoever keeps
// its socket; and no process of it is left once the reader is gone.
TEST(MovieReaderChecks, ADecodingProcessThatEndsOrSaysNothingEndsTheMovieInAnErrorWithinABound) {
    std::string const failed = "The movie's decoding failed";
    struct Case {
        char const* lie;
        // The pictures that come before the error; -1 when the open fails.
        int pictures;
        std::string error;
        // The least and most seconds the failing wait lasts.
        double least;
        double most;
    };
    double const openBound = MovieReader::openSeconds;
    double const stepBound = MovieReader::stepSeconds;
    // Without waiting for the bound of the wait it ends: under it by a margin, and with all the
    // room a sanitizer's build on a busy machine needs to start a process (seconds) besides.
    double const underOpen = openBound - 1;
    double const underStep = stepBound - 0.5;
    // A wait that runs to its bound ends within a second of it, in the time the waiter could
    // have run (the time it waited for a processor is taken off before judging); the open's
    // bound starts once the process is started, which takes seconds of real time on a busy
    // machine besides.
    double const pastOpen = openBound + 1 + 4;
    double const pastStep = stepBound + 1;
    Case const cases[] = {
        {"exits at once", -1, failed, 0, underOpen},
        {"killed before its first answer", -1, failed, 0, underOpen},
        {"stopped before its first answer", -1, MovieReader::lateError, openBound, pastOpen},
        {"silent at the open", -1, MovieReader::lateError, openBound, pastOpen},
        {"silent after three pictures", 3, MovieReader::lateError, stepBound, pastStep},
        {"More for ever", 0, MovieReader::emptyError, 0, underStep},
        {"More 999 times, then a run of sound at 0, for ever", 0, MovieReader::emptyError, 0,
            underStep},
        {"a run of sound at 0 for every request", 0, MovieReader::emptyError, 0, underStep},
        // Moving the movie almost nowhere an answer pays for almost no step.
        {"pictures a microsecond apart", MovieReader::maxEmptySteps, MovieReader::emptyError, 0,
            underStep},
        {"one frame of sound an answer", 0, MovieReader::emptyError, 0, underStep},
        {"forks a child keeping its socket, says nothing", 0, MovieReader::lateError, stepBound,
            pastStep},
        {"forks a child keeping its socket, ends", 0, MovieReader::lateError, stepBound, pastStep},
    };
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lie);
        test::TempDir dir;
        auto const path = dir.path() / "movie.mp4";
        test::lying::writeMovie(path, c.lie, dir.path());
        auto start = std::chrono::steady_clock::now();
        double queuedAtStart = ownRunQueueSeconds();
        auto seconds = [&start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        if (c.pictures < 0) {
            EXPECT_FALSE(reader);
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_TRUE(reader) << error;
            MoviePicture picture;
            media::MovieSound sound;
            int pictures = 0;
            int steps = 0;
            int empty = 0;
            auto step = MovieReader::Step::Picture;
            for (; steps < 10000; ++steps) {
                start = std::chrono::steady_clock::now();
                queuedAtStart = ownRunQueueSeconds();
                step = reader->next(&picture, &sound);
                if (step == MovieReader::Step::Picture)
                    ++pictures;
                else if (step == MovieReader::Step::More)
                    ++empty;
                else if (step != MovieReader::Step::Sound)
                    break;
            }
            EXPECT_EQ(step, MovieReader::Step::Error);
            EXPECT_EQ(pictures, c.pictures);
            // Steps that move the movie no further end it once maxEmptySteps of them come in a
            // row: after at most a cycle of the lie that moves it on once.
            EXPECT_LE(steps, 2 * MovieReader::maxEmptySteps + 2);
            EXPECT_EQ(reader->error(), c.error);
            // A process answering nothing for ever is given exactly the steps the bound allows.
            if (std::string_view(c.lie) == "More for ever") {
                EXPECT_EQ(empty, MovieReader::maxEmptySteps);
            }
        }
        double const waited = seconds();
        double const queued = ownRunQueueSeconds() - queuedAtStart;
        EXPECT_GE(waited, c.least - 0.05);
        EXPECT_LE(waited - queued, c.most)
            << "waited " << waited << " s, of which " << queued << " s for a processor";
        reader.reset();
        EXPECT_TRUE(test::lying::goneWithin(dir / "decoder.pid", 0));
        EXPECT_TRUE(test::lying::goneWithin(dir / "child.pid", 1));
    }
}

namespace {

// The processor time, in seconds, of a clock (a thread's or the process's).
double cpuSeconds(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Played {
    MovieDecoder::Status status {MovieDecoder::Status::Decoding};
    std::string error;
    // The processor time the program's threads other than the player's took while the movie
    // played: the decoding thread's.
    double decodingCPUSeconds {0};
};

// Plays the lying decoder's movie told lie to its end, or to its failure, on simulated time (30
// frames a second of the movie's second, each waiting for its picture), as a player would.
Played playLie(std::filesystem::path const& folder, char const* lie) {
    auto const path = folder / "movie.mp4";
    test::lying::writeMovie(path, lie, folder);
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    Played played;
    if (!reader) {
        ADD_FAILURE() << error;
        return played;
    }
    double const processAtStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double const ownAtStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    {
        MovieDecoder movie(std::move(reader));
        for (int frame = 0; frame <= 30 && movie.status() == MovieDecoder::Status::Decoding;
             ++frame) {
            double const at = frame / 30.0;
            movie.waitForPicture(at, 10);
            if (auto picture = movie.takePictureWaiting(at))
                movie.giveBack(std::move(picture->bgra));
        }
        // The end, which comes once asked for past the last picture.
        movie.waitForPicture(2, 10);
        played.status = movie.status();
        played.error = movie.error();
        played.decodingCPUSeconds = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processAtStart)
            - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ownAtStart);
    }
    return played;
}

}

// A decoding process that answers as often as it is asked, each answer moving the movie almost
// nowhere (pictures a microsecond apart, a frame of sound an answer) or nothing many times
// between its pictures, costs the game's decoding thread no more than the honest process of a
// movie of the same size and rate: it ends in an error once its answers pass what its progress
// pays for, or plays with the decoding thread's processor time within 1.5 times the honest
// movie's, played the same way. Processor time, not the wall clock's: a busy machine slows both
// alike.
TEST(MovieDecoderChecks, AnswersThatMoveTheMovieAlmostNowhereCostNoMoreThanAnHonestMovie) {
    struct Case {
        char const* lie;
        char const* honest;
    };
    Case const cases[] = {
        {"pictures a microsecond apart", "pictures at their times"},
        {"200 answers of nothing before each picture at its time", "pictures at their times"},
        {"one frame of sound an answer", "sound in runs of 1024 frames"},
    };
    test::TempDir dir;
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lie);
        auto const honest = playLie(dir.path(), c.honest);
        EXPECT_EQ(honest.status, MovieDecoder::Status::Ended) << honest.error;
        auto const lying = playLie(dir.path(), c.lie);
        if (lying.status == MovieDecoder::Status::Failed) {
            EXPECT_EQ(lying.error, MovieReader::emptyError);
        } else {
            EXPECT_LE(lying.decodingCPUSeconds, 1.5 * honest.decodingCPUSeconds)
                << "the honest movie's decoding thread took " << honest.decodingCPUSeconds << " s";
        }
    }
}

// A stop from another thread wakes a step that waits for a process that said nothing, even
// when a process it started keeps its socket, and every process of it is gone a moment later.
// A decoder is ready to start playback at a moment once the picture of that moment is decoded,
// however late its decoding process answers, or once nothing more will come.
TEST(MovieDecoderStart, ReadyOnceThePictureOfTheMomentIsDecodedOrNoneWillCome) {
    struct Case {
        char const* lie;
        double at;
        // Ready at once (the lie answers at once) or only after two seconds.
        bool late;
        // The grey of the picture there once ready; -1 for none.
        int grey;
    };
    Case const cases[] = {
        {"pictures at their times, the first late", 0, true, 10},
        {"pictures at their times, the first late", 0.3, true, 70},
        {"More for ever", 0.5, false, -1},
    };
    test::TempDir dir;
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.lie) + " at " + std::to_string(c.at));
        auto const path = dir.path() / "movie.mp4";
        test::lying::writeMovie(path, c.lie, dir.path());
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        MovieDecoder movie(std::move(reader));
        auto const start = std::chrono::steady_clock::now();
        auto const waited = [&start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        bool ready = false;
        while (!ready && waited() < 10) {
            ready = movie.readyToStart(c.at);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(ready);
        if (c.late) {
            EXPECT_GT(waited(), 2) << "not before the picture is there";
        } else {
            EXPECT_LT(waited(), 2);
        }
        auto picture = movie.takePictureWaiting(c.at);
        EXPECT_EQ(picture ? int(picture->bgra[0]) : -1, c.grey);
    }
}

TEST(MovieReaderChecks, AStopWakesAStepWhoseProcessStartedAnotherThatKeepsItsSocket) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "forks a child keeping its socket, says nothing", dir.path());
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    std::atomic<bool> returned {false};
    std::thread stepper([&] {
        MoviePicture picture;
        media::MovieSound sound;
        EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Error);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const stopped = std::chrono::steady_clock::now();
    reader->stop();
    stepper.join();
    EXPECT_LT(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 0.5);
    EXPECT_TRUE(returned);
    EXPECT_EQ(reader->error(), "The movie's decoding was stopped");
    reader.reset();
    EXPECT_TRUE(test::lying::goneWithin(dir / "decoder.pid", 0));
    EXPECT_TRUE(test::lying::goneWithin(dir / "child.pid", 1));
}

// A decoding process that says nothing when asked to seek: the seek fails within the reader's
// bound, and the movie with it.
TEST(MovieReaderChecks, ASeekThatIsNotAnsweredFailsWithinTheBound) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "silent at a seek", dir.path());
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    auto const start = std::chrono::steady_clock::now();
    double const queuedAtStart = ownRunQueueSeconds();
    EXPECT_FALSE(reader->seek(0.5));
    double const waited
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Judged in the time the waiting thread could have run, as the bound counts it.
    double const queued = ownRunQueueSeconds() - queuedAtStart;
    EXPECT_GE(waited, MovieReader::stepSeconds - 0.05);
    EXPECT_LE(waited - queued, MovieReader::stepSeconds + 1)
        << "waited " << waited << " s, of which " << queued << " s for a processor";
    EXPECT_EQ(reader->error(), MovieReader::lateError);
    MoviePicture picture;
    media::MovieSound sound;
    EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Error);
    reader.reset();
    EXPECT_TRUE(test::lying::goneWithin(dir / "decoder.pid", 0));
}

// A seek goes back, and the pictures after it are measured from there: more than maxEmptySteps
// pictures, then a seek to the start and the same pictures again, all given, where each of the
// second run would otherwise be no later than the last of the first.
TEST(MovieReaderChecks, ASeekMeasuresThePicturesAfterItFromWhereItWent) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "pictures from the start again at each seek", dir.path());
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    constexpr int count = MovieReader::maxEmptySteps + 10;
    MoviePicture picture;
    media::MovieSound sound;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "before the seek" : "after it");
        int pictures = 0;
        while (pictures < count && reader->next(&picture, &sound) == MovieReader::Step::Picture)
            ++pictures;
        EXPECT_EQ(pictures, count) << reader->error();
        EXPECT_DOUBLE_EQ(picture.time, (count - 1) / 10.0);
        ASSERT_TRUE(reader->seek(0)) << reader->error();
    }
}

// Where no decoding program can be started, the open says so, naming it and why.
TEST(MovieReaderChecks, AnOpenWithoutADecodingProgramSaysWhichCannotBeStartedAndWhy) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    std::ofstream(path) << "never read";
    auto const missing = dir.path() / "quillaby-movie-decoder";
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", missing.c_str());
    std::string error;
    EXPECT_FALSE(MovieReader::openFile(path.string(), &error));
    EXPECT_EQ(error,
        std::string(MovieReader::cannotStartError) + ": " + missing.string()
            + ": No such file or directory");
}

// Whatever was read before it: nothing, the first run of sound (whose process may be answering
// the next step unasked as the seek comes), or the first picture.
TEST_F(MovieReaderTest, SeekingStartsAgainAtTheKeyFrameBefore) {
    for (auto const readFirst :
        {MovieReader::Step::End, MovieReader::Step::Sound, MovieReader::Step::Picture}) {
        SCOPED_TRACE(int(readFirst));
        auto reader = open();
        ASSERT_TRUE(reader);
        MoviePicture picture;
        media::MovieSound sound;
        for (int i = 0; i < 100 && readFirst != MovieReader::Step::End; ++i) {
            auto step = reader->next(&picture, &sound);
            ASSERT_NE(step, MovieReader::Step::Error);
            if (step == readFirst)
                break;
        }
        ASSERT_TRUE(reader->seek(1.25)) << reader->error();
        bool sounded = false;
        for (int i = 0; i < 100; ++i) {
            auto step = reader->next(&picture, &sound);
            ASSERT_NE(step, MovieReader::Step::Error) << reader->error();
            ASSERT_NE(step, MovieReader::Step::End);
            if (step == MovieReader::Step::Sound && !sounded) {
                // The sound after the seek is the sound from there, not what came before it.
                EXPECT_GT(sound.time, 0.5);
                sounded = true;
            }
            if (step == MovieReader::Step::Picture)
                break;
        }
        EXPECT_GT(picture.time, 0.5);
        EXPECT_LE(picture.time, 1.25);
        EXPECT_NEAR(blockLeft(picture), spec.blockLeftAt(picture.time), 1);
    }
}

TEST_F(MovieReaderTest, DamagedMoviesAreRefusedOrEndInAnError) {
    auto streamed = spec;
    streamed.fastStart = true;
    auto streamedPath = dir.path() / "streamed.mp4";
    ASSERT_EQ(streamed.write(streamedPath), "");
    auto const whole = readBytes(path);
    auto const streamedBytes = readBytes(streamedPath);
    auto garbled = streamedBytes;
    for (std::size_t i = garbled.size() / 3; i < garbled.size(); i += 7)
        garbled[i] ^= 0x5a;
    auto const lastChunk = lastChunkOffset(streamedBytes);
    ASSERT_GT(lastChunk, streamedBytes.size() / 2);
    struct Case {
        char const* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
    };
    std::vector<Case> cases {
        {"empty", {}, false},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}, false},
        {"cut before its index", {whole.begin(), whole.begin() + long(whole.size() / 2)}, false},
        {"cut after its index",
            {streamedBytes.begin(), streamedBytes.begin() + long(streamedBytes.size() * 6 / 10)},
            true},
        {"garbled", garbled, true},
        // The demuxer meets the end of the file where a chunk would start.
        {"cut where its last chunk starts",
            {streamedBytes.begin(), streamedBytes.begin() + long(lastChunk)}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto reader = MovieReader::openData(
            std::make_shared<std::vector<std::uint8_t> const>(c.bytes), &error);
        ASSERT_EQ(reader != nullptr, c.opens) << error;
        if (!reader) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(readToTheEnd(*reader), MovieReader::Step::Error);
        EXPECT_FALSE(reader->error().empty());
    }
}

// Read whole, a movie of the kinds the game plays opens (its index passes the reader's
// bounds) and ends with End, whatever its tracks, its container and the place of its index;
// played to the end after going back, the same.
TEST(MovieReaderEnd, AMovieReadWholeEnds) {
    struct Case {
        char const* name;
        bool sound;
        bool fastStart;
        double seconds;
    };
    Case const cases[] {
        {"movie.mp4", true, false, 2},
        {"streamed.mp4", true, true, 2},
        {"movie.mov", true, false, 1},
        {"silent.mp4", false, false, 1},
        {"silent.mov", false, true, 1},
        {"one picture.mp4", true, false, 0.1},
    };
    test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMovie spec;
        spec.sound = c.sound;
        spec.fastStart = c.fastStart;
        spec.seconds = c.seconds;
        auto const path = dir.path() / c.name;
        ASSERT_EQ(spec.write(path), "");
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(readToTheEnd(*reader), MovieReader::Step::End) << reader->error();
        ASSERT_TRUE(reader->seek(c.seconds / 2));
        EXPECT_EQ(readToTheEnd(*reader), MovieReader::Step::End) << reader->error();
    }
}

TEST_F(MovieReaderTest, AFileThatIsNotThereIsRefused) {
    std::string error;
    EXPECT_FALSE(MovieReader::openFile((dir.path() / "absent.mp4").string(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(MovieReaderTest, TheDecoderHandsOverThePictureOfTheMomentAndHoldsLittleAhead) {
    auto reader = open();
    ASSERT_TRUE(reader);
    auto decoder = std::make_unique<MovieDecoder>(std::move(reader));
    for (double at : {0.0, 0.55, 1.35}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(decoder->waitForPicture(at, 10));
        auto picture = decoder->takePictureWaiting(at);
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->time, at + 1e-3);
        EXPECT_NEAR(blockLeft(*picture), spec.blockLeftAt(at), 1);
        EXPECT_FALSE(decoder->takePictureWaiting(at)) << "a picture is handed over once";
    }
    // Going back drops what was decoded ahead and starts there again.
    decoder->seek(0.25);
    ASSERT_TRUE(decoder->waitForPicture(0.25, 10));
    auto picture = decoder->takePictureWaiting(0.25);
    ASSERT_TRUE(picture);
    EXPECT_NEAR(blockLeft(*picture), spec.blockLeftAt(0.25), 1);
    // Played on to the end, the decoder ends where the movie does.
    ASSERT_TRUE(decoder->waitForPicture(5, 10));
    EXPECT_EQ(decoder->status(), MovieDecoder::Status::Ended);
    EXPECT_NEAR(decoder->endTime(), spec.seconds, 0.15);
}

// The sound waiting for the output stays within its bound, over a movie whose sound goes on
// for longer than the bound after its pictures, which want the reading to go on all the while.
// Playback moving on without the output, what waits falls late for it and the oldest is
// dropped; with the output playing in time (a loopback device played up to the playback time),
// the sound waits for it at the bound, and none of it is dropped or missing.
// A movie whose clock starts after its decoder ran from the movie's start (a play from a parked
// picture) drops the sound before the clock's moment, whether decoded before the call (waiting for
// the output) or after it, and keeps the rest from there: the sound waiting starts at that moment.
// A seek ends it.
TEST_F(MovieReaderTest, TheSoundBeforeItsStartIsDroppedUntilASeek) {
    test::LoopbackOutput loopback;
    struct Case {
        char const* name;
        double from;
        bool sought;
        // Whether the decoder had decoded the sound up to the moment before the call.
        bool decodedFirst;
    };
    Case const cases[] {{"from the start", 0, false, false}, {"from 0.3 s", 0.3, false, false},
        {"from 0.3 s, then sought to the start", 0.3, true, false},
        {"from 0.3 s, the sound before it decoded already", 0.3, false, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = open();
        ASSERT_TRUE(reader);
        MovieDecoder decoder(std::move(reader));
        ASSERT_TRUE(decoder.soundOutput()) << "a loopback device is always there";
        if (c.decodedFirst) {
            decoder.setPlaybackTime(0);
            ASSERT_TRUE(decoder.waitWhileDecoding(10));
            ASSERT_GT(double(decoder.soundBacklogFrames()), c.from * MovieReader::soundRate)
                << "the sound up to the moment waits";
        }
        decoder.dropSoundBefore(c.from);
        // The decoder reads from the movie's start as it is made: what sound it took before the
        // seek goes at the seek, counted dropped by then.
        std::size_t droppedBeforeSeek = 0;
        if (c.sought) {
            decoder.seek(0);
            droppedBeforeSeek = decoder.soundCounts().dropped;
        }
        double const kept = c.sought ? 0 : c.from;
        decoder.setPlaybackTime(kept);
        ASSERT_TRUE(decoder.waitWhileDecoding(10));
        auto const sound = decoder.soundCounts();
        auto const waiting = decoder.soundBacklogFrames();
        EXPECT_EQ(sound.decoded, sound.played + waiting + sound.dropped);
        // The sound from its start up to the moment dropped (the encoder may start it a few
        // samples in); what waits runs from there up to where the decoding stopped.
        EXPECT_NEAR(double(sound.dropped - droppedBeforeSeek), kept * MovieReader::soundRate,
            0.005 * MovieReader::soundRate);
        EXPECT_GT(waiting, 0u);
        EXPECT_NEAR(double(sound.decoded - sound.dropped), double(waiting), 1);
    }
}

TEST_F(MovieReaderTest, TheSoundWaitingForTheOutputIsBounded) {
    test::LoopbackOutput loopback;
    test::TestMovie longSound;
    longSound.seconds = 1;
    longSound.soundAfterPictures = MovieDecoder::soundBacklog + 2;
    auto const longPath = dir.path() / "long-sound.mp4";
    ASSERT_EQ(longSound.write(longPath), "");
    double const end = longSound.seconds + longSound.soundAfterPictures;
    auto const bound = std::size_t(MovieDecoder::soundBacklog * MovieReader::soundRate);
    for (bool const outputPlays : {false, true}) {
        SCOPED_TRACE(outputPlays ? "the output playing" : "the output never started");
        std::string error;
        auto reader = MovieReader::openFile(longPath.string(), &error);
        ASSERT_TRUE(reader) << error;
        MovieDecoder decoder(std::move(reader));
        auto* output = decoder.soundOutput();
        ASSERT_TRUE(output) << "a loopback device is always there";
        decoder.setSoundRunning(outputPlays);
        std::size_t rendered = 0;
        std::size_t mostWaiting = 0;
        for (int step = 0; step <= int(end * 10) + 5; ++step) {
            double const time = step / 10.0;
            decoder.setPlaybackTime(time);
            ASSERT_TRUE(decoder.waitWhileDecoding(10));
            mostWaiting = std::max(mostWaiting, decoder.soundBacklogFrames());
            auto const due = std::size_t(std::llround(time * MovieReader::soundRate));
            if (outputPlays && due > rendered) {
                media::AudioOutput::render(output->device(), due - rendered);
                ASSERT_TRUE(output->sync(5));
                rendered = due;
            }
        }
        EXPECT_EQ(decoder.status(), MovieDecoder::Status::Ended) << decoder.error();
        auto const sound = decoder.soundCounts();
        auto const waiting = decoder.soundBacklogFrames();
        EXPECT_LE(mostWaiting, bound);
        EXPECT_EQ(sound.decoded, sound.played + waiting + sound.dropped);
        EXPECT_GT(sound.decoded, bound) << "more sound than the bound";
        if (outputPlays) {
            EXPECT_EQ(sound.dropped, 0u);
            EXPECT_EQ(sound.starved, 0u);
            EXPECT_GT(mostWaiting, bound / 2) << "the sound waits at the bound";
        } else {
            EXPECT_EQ(sound.played, 0u);
            EXPECT_GT(sound.dropped, 0u);
        }
    }
}

TEST_F(MovieReaderTest, ADecoderDestroyedMidwayStopsItsThread) {
    test::TestMovie longer;
    longer.seconds = 20;
    longer.sound = false;
    auto longPath = dir.path() / "long.mp4";
    ASSERT_EQ(longer.write(longPath), "");
    for (int i = 0; i < 5; ++i) {
        std::string error;
        auto reader = MovieReader::openFile(longPath.string(), &error);
        ASSERT_TRUE(reader) << error;
        auto decoder = std::make_unique<MovieDecoder>(std::move(reader));
        decoder->setPlaybackTime(i * 3.0);
        decoder->waitForPicture(i * 0.5, 10);
        EXPECT_EQ(decoder->status(), MovieDecoder::Status::Decoding);
    }
}

// What an ad server or a damaged download might hand over in place of a movie: files of
// other kinds, each valid in its own format. They are refused by their first bytes, with
// the reader's own message, so FFmpeg never reads them (no demuxer is tried on them).
TEST(MovieReaderFormats, FilesThatAreNotMP4OrQuickTimeAreRefusedUnread) {
    using namespace std::string_literals;
    auto const wavData = std::string(8000, '\0');
    auto const wav = "RIFF"s + littleEndian(36 + 8000, 4) + "WAVEfmt "s + littleEndian(16, 4)
        + littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(8000, 4) + littleEndian(16000, 4)
        + littleEndian(2, 2) + littleEndian(16, 2) + "data"s + littleEndian(8000, 4) + wavData;
    auto const avi = "RIFF"s + littleEndian(4 + 12 + 64, 4) + "AVI LIST"s + littleEndian(4 + 64, 4)
        + "hdrlavih"s + littleEndian(56, 4) + std::string(56, '\0');
    // EBML head of document type "matroska", then a segment of unknown size.
    auto const mkv = "\x1a\x45\xdf\xa3\xa3\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04"s
        + "\x42\xf3\x81\x08\x42\x82\x88"s + "matroska"s + "\x42\x87\x81\x04\x42\x85\x81\x02"s
        + "\x18\x53\x80\x67\x01\xff\xff\xff\xff\xff\xff\xff"s + std::string(64, '\0');
    // A 1 x 1 GIF.
    auto const gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"s
        + "\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"s
        + "\x02\x02\x44\x01\x00\x3b"s;
    // MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, behind an ID3 tag and without one.
    std::string frames;
    for (int i = 0; i < 4; ++i)
        frames += "\xff\xfb\x90\x64"s + std::string(413, '\0');
    auto const mp3 = "ID3\x03\x00\x00\x00\x00\x00\x00"s + frames;

    struct Case {
        char const* name;
        std::string bytes;
    };
    Case const cases[] {
        {"MP3", mp3},
        {"MP3 without a tag", frames},
        {"MKV", mkv},
        {"AVI", avi},
        {"GIF", gif},
        {"WAV", wav},
        {"an MP4 box head cut short", "\x00\x00\x00\x20"s + "fty"s},
        {"a box too small for its own head", "\x00\x00\x00\x04"s + "ftypisom"s},
    };
    test::TempDir dir;
    for (auto const& c : cases) {
        for (bool fromMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromMemory ? " from memory" : " from a file"));
            std::string error;
            std::unique_ptr<MovieReader> reader;
            if (fromMemory) {
                reader = MovieReader::openData(
                    std::make_shared<std::vector<std::uint8_t> const>(bytesOf(c.bytes)), &error);
            } else {
                auto path = dir.path() / "movie.mp4";
                writeBytes(path, bytesOf(c.bytes));
                reader = MovieReader::openFile(path.string(), &error);
            }
            EXPECT_FALSE(reader);
            EXPECT_EQ(error, "The movie is not an MP4 or QuickTime file");
        }
    }
}

// An MP4 file whose pictures are not of a kind the game plays: FFmpeg opens no decoder
// for them, so the movie is refused.
TEST(MovieReaderFormats, OnlyH264MPEG4AndAACStreamsAreDecoded) {
    struct Case {
        char const* name;
        bool sound;
        // The sample entry retyped, and its new type; none when from is empty.
        std::string_view from;
        std::string_view to;
        bool opens;
        bool hasAudio;
    };
    Case const cases[] {
        {"MPEG-4 pictures and AAC sound", true, "", "", true, true},
        {"PNG pictures", false, "mp4v", "png ", false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::TestMovie spec;
        spec.seconds = 0.5;
        spec.sound = c.sound;
        auto path = dir.path() / "movie.mp4";
        ASSERT_EQ(spec.write(path), "");
        auto bytes = readBytes(path);
        if (!c.from.empty()) {
            ASSERT_TRUE(retypeSampleEntry(bytes, c.from, c.to));
        }
        std::string error;
        auto reader = MovieReader::openData(
            std::make_shared<std::vector<std::uint8_t> const>(std::move(bytes)), &error);
        ASSERT_EQ(reader != nullptr, c.opens) << error;
        if (!reader) {
            EXPECT_EQ(error, "The movie has no pictures or sound that can be decoded");
            continue;
        }
        EXPECT_TRUE(reader->info().hasVideo);
        EXPECT_EQ(reader->info().hasAudio, c.hasAudio);
    }
}
