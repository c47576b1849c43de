// The decoding process's bounds: every stream shape the open accepts plays whole within them,
// and each bound (its heap, its processor time, its files) is reached by a movie through the
// real decoding program and ends the movie in an error of its own. The bounds are reached
// through builds of the same program with one bound lowered (tests/media/CMakeLists.txt),
// which the reader is pointed to as the game's setting names a decoding program.
#include <media/MovieBudget.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

using media::MovieDecoder;
using media::MovieReader;

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;

char const* const pictureRefusal
    = "The movie's pictures need more memory than the game gives a movie";
char const* const heapRefusal = "The movie needs more memory than the game gives a movie";
char const* const timeRefusal = "The movie needs more time to decode than the game gives a movie";

// How a movie went through the decoder, played as the player plays it.
struct Played {
    bool opened {false};
    std::string error;
    MovieDecoder::Status status {MovieDecoder::Status::Decoding};
    int pictures {0};
    double duration {0};
    double frameRate {0};
    std::size_t heapPeak {0};
};

// Opens the movie and plays it through the decoder to its end or an error, every picture taken
// at its time and handed back once the next replaces it.
Played play(std::filesystem::path const& path) {
    Played played;
    auto reader = MovieReader::openFile(path.string(), &played.error);
    played.opened = reader != nullptr;
    if (!reader)
        return played;
    played.duration = reader->info().duration;
    played.frameRate = reader->info().frameRate;
    MovieDecoder decoder(std::move(reader));
    base::PictureBytes shown;
    for (int i = 0; i < 100'000; ++i) {
        double const time = i / played.frameRate;
        decoder.setPlaybackTime(time);
        decoder.waitForPicture(time, 10);
        if (auto picture = decoder.takePictureWaiting(time)) {
            ++played.pictures;
            decoder.giveBack(std::exchange(shown, std::move(picture->bgra)));
        }
        if (decoder.status() != MovieDecoder::Status::Decoding && decoder.queuedPictureBytes() == 0)
            break;
    }
    played.status = decoder.status();
    played.error = decoder.error();
    played.heapPeak = decoder.decodingHeapPeakBytes();
    decoder.giveBack(std::move(shown));
    return played;
}

// The process of this program's own that runs the program at path (named by its file, cut to the
// 15 bytes the system keeps of a name): its id, or -1 unless there is exactly one.
int childRunning(std::filesystem::path const& program) {
    std::string const name = program.filename().string().substr(0, 15);
    int found = -1;
    int count = 0;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
         entry.increment(failed)) {
        std::string const id = entry->path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream statFile(entry->path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // "<id> (<name>) <state> <parent's id> ...": the name may hold anything.
        auto const open = stat.find('(');
        auto const close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        char state = 0;
        long parent = -1;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
            continue;
        if (parent == long(::getpid()) && stat.compare(open + 1, close - open - 1, name) == 0) {
            // The maker of decoding processes runs the same program, and decodes nothing.
            std::ifstream commandFile(entry->path() / "cmdline");
            std::string const command(
                (std::istreambuf_iterator<char>(commandFile)), std::istreambuf_iterator<char>());
            if (::getpgid(std::stoi(id)) == std::stoi(id)
                && command.find(std::string(1, '\0') + media::moviechannel::makerArgument)
                    != std::string::npos)
                continue;
            found = std::stoi(id);
            ++count;
        }
    }
    return count == 1 ? found : -1;
}

// A process's processor time so far, in seconds, in the two ways the system counts it: the time it
// ran (its schedstat's first field), and the time its bound on processor time (RLIMIT_CPU) is kept
// in, the process's profiling clock, which charges a tick's whole time to the task that runs as it
// comes. A process that runs in bursts shorter than a tick between others may be charged far less
// than it ran. -1 once it cannot be read.
struct ProcessorTime {
    double ran {-1};
    double charged {-1};
};
ProcessorTime processorTime(int pid) {
    ProcessorTime time;
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ran = 0;
    if (schedstat >> ran)
        time.ran = double(ran) / 1e9;
    // The system's id of a process's clock names the process and the clock in its last two bits:
    // the one the C library gives is the time it ran (2), and its profiling clock is 0.
    clockid_t clock;
    timespec charged {};
    if (::clock_getcpuclockid(pid, &clock) == 0
        && ::clock_gettime(clock & ~clockid_t(3), &charged) == 0)
        time.charged = double(charged.tv_sec) + double(charged.tv_nsec) / 1e9;
    return time;
}

test::TestMovie h264Movie(int width, int height, char const* preset, int references, int bFrames) {
    test::TestMovie movie;
    movie.width = width;
    movie.height = height;
    movie.frameRate = 30;
    // One key picture, so that the decoder's references fill up and are never let go at once:
    // x264's slowest preset codes most pictures of a movie this still as B-frames, few of them
    // kept as references, and three seconds give it more than 16.
    movie.seconds = 3;
    movie.keyInterval = movie.pictureCount();
    movie.h264 = true;
    movie.preset = preset;
    movie.referenceFrames = references;
    movie.bFrames = bFrames;
    return movie;
}

}

// The stream shapes the open accepts, each played whole: every picture shown, the movie at its
// end with no error. The decoder holds a stream's reference frames and the pictures it keeps
// back for reordering (B-frames) at once, which sets what a movie needs of the decoding
// process's memory; a shape the process cannot hold is refused at the open, before any
// picture, never stopped once pictures were shown.
TEST(MovieBounds, EveryStreamShapeTheOpenAcceptsPlaysWhole) {
    struct Case {
        char const* name;
        test::TestMovie movie;
        // Whether it may be refused at the open instead; never once it plays.
        bool mayBeRefused;
    };
    Case const cases[] {
        // x264's slowest preset: 16 reference frames, up to 8 B-frames in a pyramid (level
        // 5.0), the most pictures an encoder's own settings make the decoder hold, at a video
        // ad's usual size and at the tablet's.
        {"x264 veryslow at 1280 x 720", h264Movie(1280, 720, "veryslow", 0, -1), false},
        {"x264 veryslow at 1024 x 768", h264Movie(1024, 768, "veryslow", 0, -1), false},
        // A full-HD ad as encoders make it: 4 reference frames (the most H.264's level 4
        // allows at that size) and 3 B-frames.
        {"full HD, 4 reference frames and 3 B-frames", h264Movie(1920, 1080, "ultrafast", 4, 3),
            false},
        // More reference frames at full HD than its levels up to 4.2 allow: honest streams of
        // level 5, which the process may not hold.
        {"full HD, 6 reference frames and 3 B-frames", h264Movie(1920, 1080, "ultrafast", 6, 3),
            true},
        {"full HD, 16 reference frames", h264Movie(1920, 1080, "ultrafast", 16, 0), true},
    };
    test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = dir.path() / "movie.mp4";
        ASSERT_EQ(c.movie.write(path), "");
        auto const played = play(path);
        std::printf("[ %s ] %s, %d pictures, the decoding process's heap at most %.1f MB\n", c.name,
            played.opened ? "opened" : ("refused: " + played.error).c_str(), played.pictures,
            double(played.heapPeak) / double(megabyte));
        if (!played.opened && c.mayBeRefused) {
            EXPECT_EQ(played.error, pictureRefusal);
            continue;
        }
        ASSERT_TRUE(played.opened) << played.error;
        EXPECT_EQ(played.status, MovieDecoder::Status::Ended) << played.error;
        EXPECT_EQ(played.error, "");
        EXPECT_EQ(played.pictures, c.movie.pictureCount());
        EXPECT_LE(played.heapPeak, media::moviebudget::decodingHeapBytes);
    }
}

// The decoding process's heap, counted allocation by allocation, refuses what passes its bound
// whatever asked for it: a full-HD movie that the open accepts, decoded by the program with a
// heap of 16 MB, ends in the heap's own error, through the decoder as the player plays it.
TEST(MovieBounds, TheHeapsBoundEndsTheMovieInItsOwnError) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator is not counted, so the heap has no bound";
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(h264Movie(1920, 1080, "ultrafast", 4, 3).write(path), "");
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::smallHeapDecoder());
    auto const played = play(path);
    EXPECT_TRUE(played.opened) << "the open needs less: " << played.error;
    EXPECT_EQ(played.status, MovieDecoder::Status::Failed);
    EXPECT_EQ(played.error, heapRefusal);
}

// The processor time the process may take: a movie read again and again, by the program with a
// second of it, ends in the time's own error. The passes go on until the movie ends in an error,
// or the process has been charged for well past its bound and the system's kill a second after it,
// in the time the bound is kept in. How many passes that takes is no fixed count: each pass
// converts its pictures at full HD, and alone the process took its second in 9 to 19 passes (the
// debug and the optimised builds), but with eight of these tests side by side beside 16 busy loops
// on 8 cores in 11 to 46 (325 to 1,392 pictures), having run up to three seconds by then: the
// bound counts ticks (above), and a busy machine gives the process's bursts between them.
TEST(MovieBounds, TheProcessorTimesBoundEndsTheMovieInItsOwnError) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    auto movie = h264Movie(1920, 1080, "ultrafast", 1, 0);
    movie.seconds = 1;
    ASSERT_EQ(movie.write(path), "");
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::shortTimeDecoder());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error);
    ASSERT_TRUE(reader) << error;
    int const process = childRunning(build_paths::shortTimeDecoder());
    ASSERT_GT(process, 0) << "the decoding process is found";
    ASSERT_GE(processorTime(process).charged, 0) << "its profiling clock is read";
    // The bound (a second) and the kill, a second after it, have both passed by then.
    constexpr double pastBothBounds = 3;
    media::MoviePicture picture;
    media::MovieSound sound;
    int pictures = 0;
    int passes = 0;
    ProcessorTime time {0, 0};
    for (; reader->error().empty() && time.charged < pastBothBounds; ++passes) {
        MovieReader::Step step;
        while ((step = reader->next(&picture, &sound)) != MovieReader::Step::End
            && step != MovieReader::Step::Error)
            pictures += step == MovieReader::Step::Picture ? 1 : 0;
        if (step == MovieReader::Step::End && !reader->seek(0))
            break;
        auto const now = processorTime(process);
        time = {std::max(time.ran, now.ran), std::max(time.charged, now.charged)};
    }
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(reader->error(), timeRefusal)
        << "after " << passes << " passes (" << pictures << " pictures), the process charged for "
        << time.charged << " s, having run " << time.ran << " s";
}

// Files: the process may write none. The program that writes to one before it reads its movie
// (as code that took it over would) ends, and the movie with it, in an error that says why
// rather than the decoding's failure.
TEST(MovieBounds, AWriteToAFileEndsTheMovieInItsOwnError) {
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(h264Movie(64, 48, "ultrafast", 1, 0).write(path), "");
    auto const before = std::filesystem::file_size(path);
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::fileWritingDecoder());
    auto const played = play(path);
    EXPECT_FALSE(played.opened);
    EXPECT_EQ(played.pictures, 0);
    // The bound on files ends it, or a filter of the process's calls that keeps it from opening
    // the file first: either says so.
    EXPECT_NE(played.error, "");
    EXPECT_NE(played.error, "The movie's decoding failed");
    EXPECT_EQ(std::filesystem::file_size(path), before) << "the movie's file is as it was";
    std::printf("the movie ended: %s\n", played.error.c_str());
}
