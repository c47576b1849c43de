// A decoding process started ahead of a movie (PreparedMovieProcess): the open given it hands it
// the movie rather than starting one, and none is started after it; one left unused is ended
// and reaped as its record goes; one that ended meanwhile, or one of another decoding program, is
// never handed a movie; and it waits confined, with nothing of the game's, before it has any
// movie. A movie handed to it ahead (handMovie) plays as one opened when it plays, and only the
// open of that same file uses it.
#include <foundation/AwaitedWork.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieReader.hpp>
#include <media/PreparedMovieProcess.hpp>
#include <media/SanitizedAllocator.hpp>
#include <support/BuildPaths.hpp>
#include <support/LyingDecoder.hpp>
#include <support/MadeAhead.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include "RowsMemory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using media::MovieReader;
using media::PreparedMovieProcess;

namespace {

// Opens the lying decoder's honest movie and takes its picture; the decoding process's id, or
// 0 when the open or the picture failed (the test failed then).
int openHonestMovie(
    test::TempDir const& dir, std::unique_ptr<PreparedMovieProcess> prepared = nullptr) {
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "an honest picture", dir.path());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error, nullptr, std::move(prepared));
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return 0;
    media::MoviePicture picture;
    media::MovieSound sound;
    EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Picture) << reader->error();
    return test::lying::writtenPid(dir / "decoder.pid");
}

// The fields of a process's status (/proc/<pid>/status), by name.
std::map<std::string, std::string> statusOf(int pid) {
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        auto const colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto const value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// Waits (up to ten seconds) until the process has installed its system-call filter and sleeps:
// the real decoding program waiting for its movie. False when it did not.
bool awaitConfined(int pid) {
    for (int tries = 0; tries < 5000; ++tries) {
        auto status = statusOf(pid);
        if (status["Seccomp"] == "2" && status["State"].rfind('S', 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The real decoding program made ahead of the test movie, written in a directory of its own, and
// waiting for it confined; prepared is null (the test failed) when either could not be done.
struct AheadOfTestMovie {
    AheadOfTestMovie() {
        if (auto const written = movie.write(path); !written.empty()) {
            ADD_FAILURE() << written;
            return;
        }
        prepared = test::madeAhead();
        if (!prepared || !awaitConfined(prepared->processId())) {
            ADD_FAILURE() << "no decoding process waits confined";
            prepared = nullptr;
        }
    }

    test::ScopedEnvironment decoder {"QUILLABY_MOVIE_DECODER", build_paths::movieDecoder()};
    test::TempDir dir;
    fs::path const path = dir.path() / "movie.mp4";
    test::TestMovie movie;
    std::unique_ptr<PreparedMovieProcess> prepared;
};

// Reads on to the reader's first picture, which must be the test movie's first, at its size.
void expectFirstPicture(MovieReader& reader, test::TestMovie const& movie) {
    media::MoviePicture picture;
    media::MovieSound sound;
    MovieReader::Step step;
    while ((step = reader.next(&picture, &sound)) == MovieReader::Step::Sound
        || step == MovieReader::Step::More) { }
    ASSERT_EQ(step, MovieReader::Step::Picture) << reader.error();
    EXPECT_EQ(picture.width, movie.width);
    EXPECT_EQ(test::TestMovie::squareLeft(picture.bgra.data(), picture.width, picture.height,
                  test::TestMovie::Layout::BGRA),
        movie.blockLeft(0));
}

// Where a process's heap lies: [heap] in its maps, the C library's break, in one or more mappings.
struct Heap {
    std::uintptr_t first {0};
    std::uintptr_t last {0};
};

Heap heapOf(int pid) {
    Heap heap;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (!line.ends_with("[heap]"))
            continue;
        std::uintptr_t first = 0;
        std::uintptr_t last = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> first >> dash >> last && dash == '-') {
            heap.first = heap.first == 0 ? first : std::min(heap.first, first);
            heap.last = std::max(heap.last, last);
        }
    }
    return heap;
}

// The pages from first to last mapped in the process; -1 when its page map cannot be read. The map
// is read in whole entries, as it must be.
long pagesMapped(int pid, std::uintptr_t first, std::uintptr_t last) {
    int const pagemap = ::open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
    if (pagemap < 0)
        return -1;
    std::vector<std::uint64_t> entries((last - first) / 4096);
    auto const bytes = entries.size() * sizeof(std::uint64_t);
    bool const read
        = ::pread(pagemap, entries.data(), bytes, off_t(first / 4096 * sizeof(std::uint64_t)))
        == ssize_t(bytes);
    ::close(pagemap);
    if (!read || entries.empty())
        return -1;
    return long(std::count_if(
        entries.begin(), entries.end(), [](std::uint64_t entry) { return entry >> 63; }));
}

// This process's open descriptors.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}

// The open given a process started ahead runs in it, and starts none; the next open, given
// none, starts a process of its own.
TEST(PreparedMovieProcess, TheOpenGivenItRunsInItAndStartsNone) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    auto prepared = test::madeAhead();
    ASSERT_TRUE(prepared);
    int const spare = prepared->processId();
    ASSERT_GT(spare, 0);
    auto const started = MovieReader::processesStarted();
    test::TempDir first;
    EXPECT_EQ(openHonestMovie(first, std::move(prepared)), spare);
    EXPECT_EQ(MovieReader::processesStarted(), started);
    test::TempDir second;
    int const fresh = openHonestMovie(second);
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, spare);
    EXPECT_EQ(MovieReader::processesStarted(), started + 1);
}

// A process made elsewhere (startElsewhere) is made on the making thread: the open given it waits
// for its making and runs in it, the movie handed to it ahead, and starts none; an open stopped
// while it waits says so, and starts none either; given up while it is made or once it is, it is
// ended and reaped.
TEST(PreparedMovieProcess, AProcessMadeElsewhereIsWaitedForByItsOpenAndEndedWhenGivenUp) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "an honest picture", dir.path());
    auto const started = MovieReader::processesStarted();
    auto prepared = PreparedMovieProcess::startElsewhere();
    ASSERT_TRUE(prepared);
    prepared->handMovie(path.string());
    EXPECT_TRUE(prepared->isHandedMovie());
    std::string error;
    auto reader = MovieReader::openFile(path.string(), &error, nullptr, std::move(prepared));
    ASSERT_TRUE(reader) << error;
    media::MoviePicture picture;
    media::MovieSound sound;
    EXPECT_EQ(reader->next(&picture, &sound), MovieReader::Step::Picture) << reader->error();
    EXPECT_EQ(MovieReader::processesStarted(), started + 1) << "the open started its own";
    reader.reset();

    std::atomic<bool> const stopped {true};
    auto const before = MovieReader::processesStarted();
    reader = MovieReader::openFile(
        path.string(), &error, &stopped, PreparedMovieProcess::startElsewhere());
    EXPECT_FALSE(reader);
    EXPECT_EQ(error, MovieReader::openStoppedError);
    foundation::AwaitedWork::waitForPending(30);
    EXPECT_LE(MovieReader::processesStarted(), before + 1) << "the stopped open started one";

    int const running = MovieReader::processesRunning();
    for (bool const made : {false, true}) {
        SCOPED_TRACE(made ? "made" : "being made");
        auto given = PreparedMovieProcess::startElsewhere();
        ASSERT_TRUE(given);
        if (made) {
            ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
            EXPECT_GT(given->processId(), 0);
            EXPECT_EQ(MovieReader::processesRunning(), running + 1);
        }
        given.reset();
        ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
        EXPECT_EQ(MovieReader::processesRunning(), running);
    }
}

// The memory the pictures' rows come through holds no page while the process started ahead waits
// for its movie. Handed a movie ahead, whose first picture it may convert in the whole memory, the
// process finds the memory made whole: made before the game maps it, its pages mapped a run at a
// time, not each by a fault of its own (a page never made costs one on its own). The faults are
// the whole test program's, whose making thread makes and hands the process.
TEST(PreparedMovieProcess, TheRowsMemoryIsMadeAsTheMovieIsHandedWithoutAFaultForEachPage) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::lying::writeMovie(path, "an honest picture", dir.path());
    long const pages = long(media::moviechannel::rowsBytes / 4096);
    rusage before {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    auto prepared = test::madeAhead();
    rusage started {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &started), 0);
    ASSERT_TRUE(prepared);
    ASSERT_GT(prepared->processId(), 0);
    EXPECT_LT(started.ru_minflt - before.ru_minflt, pages / 4)
        << "of the rows' " << pages << " pages, started";
    EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {0})
        << "pages made before the movie was handed";
    prepared->handMovie(path.string());
    ASSERT_TRUE(foundation::AwaitedWork::waitForPending(60));
    rusage handed {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &handed), 0);
    ASSERT_TRUE(prepared->isHandedMovie());
    EXPECT_LT(handed.ru_minflt - started.ru_minflt, pages / 4)
        << "of the rows' " << pages << " pages, handed";
    EXPECT_EQ(test::movies::rowsMemoryHeld(),
        std::vector<std::uint64_t> {media::moviechannel::rowsBytes});
}

// The real decoding program started ahead decodes the movie it is handed.
TEST(PreparedMovieProcess, TheDecodingProgramStartedAheadDecodesTheMovieHandedToIt) {
    AheadOfTestMovie ahead;
    ASSERT_TRUE(ahead.prepared);
    auto const started = MovieReader::processesStarted();
    std::string error;
    auto reader
        = MovieReader::openFile(ahead.path.string(), &error, nullptr, std::move(ahead.prepared));
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(MovieReader::processesStarted(), started) << "the process started ahead was not used";
    EXPECT_EQ(reader->info().width, ahead.movie.width);
    expectFirstPicture(*reader, ahead.movie);
}

// A copy of the maker decodes its movie in heap of its own, not in the free blocks of the heap it
// shares with the maker: every page it first writes there costs a fault of its own, where the
// heap's growth comes in large pages. The decoders' contexts it makes as it opens the movie
// (the H.264 decoder's alone is three quarters of a megabyte) would fill those blocks.
TEST(PreparedMovieProcess, ACopyDecodesInHeapOfItsOwnNotAmongThePagesItSharesWithTheMaker) {
#ifdef QUILLABY_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "a sanitizer's allocator makes no heap of the C library's";
#endif
    AheadOfTestMovie ahead;
    ASSERT_TRUE(ahead.prepared);
    int const pid = ahead.prepared->processId();
    Heap const shared = heapOf(pid);
    ASSERT_LT(shared.first, shared.last);
    long const waiting = pagesMapped(pid, shared.first, shared.last);
    if (waiting < 0)
        GTEST_SKIP() << "the decoding process's page map cannot be read here";
    std::string error;
    auto reader
        = MovieReader::openFile(ahead.path.string(), &error, nullptr, std::move(ahead.prepared));
    ASSERT_TRUE(reader) << error;
    expectFirstPicture(*reader, ahead.movie);
    long const decoding = pagesMapped(pid, shared.first, shared.last);
    EXPECT_LT(decoding - waiting, 64)
        << "pages first written among the heap shared with the maker, of "
        << (shared.last - shared.first) / 4096;
    EXPECT_GT(heapOf(pid).last, shared.last) << "the heap did not grow";
}

// An open that hands the process started ahead its movie only then (a parked player's play) makes
// the rows' pages its first pictures are asked in while the process opens the movie: none before
// the open, as far as it was told (to a whole page) once it is open, and the rest only as a larger
// picture is asked. The pictures come whole through pages made either way.
TEST(PreparedMovieProcess, TheRowsMemoryToldOfIsMadeAsTheProcessOpensTheMovie) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    test::TestMovie movie;
    ASSERT_EQ(movie.write(path), "");
    std::uint64_t const whole = media::moviechannel::rowsBytes;
    std::uint64_t const picture
        = std::min<std::uint64_t>(MovieReader::conversionBytes(movie.width, movie.height), whole);
    auto const pages = [](std::uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    struct Case {
        char const* what;
        std::size_t told;
        std::uint64_t opened;
    };
    Case const cases[] = {
        {"none told", 0, 0},
        {"a page and a byte", 4097, 8192},
        {"the picture's", std::size_t(picture), pages(picture)},
        {"the whole memory, its last page too", whole, whole},
    };
    for (auto const& [what, told, opened] : cases) {
        SCOPED_TRACE(what);
        auto prepared = test::madeAhead();
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(awaitConfined(prepared->processId()));
        prepared->setRowsAtOpen(told);
        EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {0});
        std::string error;
        auto reader = MovieReader::openFile(path.string(), &error, nullptr, std::move(prepared));
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {opened});
        expectFirstPicture(*reader, movie);
        EXPECT_EQ(test::movies::rowsMemoryHeld(),
            std::vector<std::uint64_t> {std::max(opened, pages(picture))});
    }
}

// The process started ahead waits confined before it has any movie, as one started for its
// movie is before it reads it: its system-call filter installed, no new privileges, its
// environment wiped, its own network namespace where the system allows one, and no descriptor
// but its standard ones, its socket and its status.
TEST(PreparedMovieProcess, TheProcessStartedAheadWaitsConfinedWithNoMovie) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::ScopedEnvironment secret("QUILLABY_TEST_SECRET", "the player's session token");
    auto prepared = test::madeAhead();
    ASSERT_TRUE(prepared);
    int const spare = prepared->processId();
    ASSERT_GT(spare, 0);
    ASSERT_TRUE(awaitConfined(spare));
    // The memory its pictures' rows will come through: mapped, and no page of it made.
    EXPECT_EQ(test::movies::rowsMemoryHeld(), std::vector<std::uint64_t> {0});
    auto status = statusOf(spare);
    EXPECT_EQ(status["NoNewPrivs"], "1");
    auto const folder = fs::path("/proc") / std::to_string(spare);
    std::ifstream environment(folder / "environ", std::ios::binary);
    std::string const environmentText {std::istreambuf_iterator<char>(environment), {}};
    EXPECT_EQ(environmentText.find("QUILLABY"), std::string::npos);
    std::error_code ignored;
    auto const theirs = fs::read_symlink(folder / "ns/net", ignored);
    auto const ours = fs::read_symlink("/proc/self/ns/net", ignored);
    if (theirs != ours) {
        EXPECT_NE(fs::read_symlink(folder / "ns/ipc", ignored),
            fs::read_symlink("/proc/self/ns/ipc", ignored));
    }
    std::vector<std::string> held;
    for (auto const& entry : fs::directory_iterator(folder / "fd")) {
        auto const number = entry.path().filename().string();
        auto const target = fs::read_symlink(entry.path(), ignored).string();
        held.push_back(number + " " + target);
        // Standard input, output and error are /dev/null; the socket, its status.
        bool const expected = target == "/dev/null" || target.rfind("socket:", 0) == 0
            || target == "/proc/" + std::to_string(spare) + "/status";
        EXPECT_TRUE(expected) << "descriptor " << number << ": " << target;
    }
    EXPECT_LE(held.size(), 5u);
}

// A process started ahead that no movie takes is ended and reaped when its record goes, however
// far it got (still loading, waiting for its movie, or handed one): no process, no zombie and no
// descriptor of the game's left.
TEST(PreparedMovieProcess, AProcessStartedAheadAndGivenUpIsEndedAndReaped) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::TempDir dir;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(test::TestMovie().write(path), "");
    // The maker of decoding processes, and the socket the game holds to it, last as long as the
    // program: made before the count, by a first process given up at once.
    test::madeAhead().reset();
    std::size_t const before = openDescriptors();
    int const running = MovieReader::processesRunning();
    for (char const* stage : {"still loading", "ready and waiting", "handed its movie"}) {
        SCOPED_TRACE(stage);
        auto prepared = test::madeAhead();
        ASSERT_TRUE(prepared);
        int const spare = prepared->processId();
        ASSERT_GT(spare, 0);
        EXPECT_EQ(MovieReader::processesRunning(), running + 1);
        if (std::string_view(stage) != "still loading") {
            ASSERT_TRUE(awaitConfined(spare));
        }
        if (std::string_view(stage) == "handed its movie") {
            prepared->handMovie(path.string());
            EXPECT_TRUE(prepared->isHandedMovie());
            ASSERT_TRUE(foundation::AwaitedWork::waitForPending(60));
        }
        prepared.reset();
        // Reaped: not even a zombie is left with its id.
        EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(spare)));
        EXPECT_EQ(MovieReader::processesRunning(), running);
        EXPECT_EQ(openDescriptors(), before);
    }
}

// A process started ahead that ended before its movie came (killed, its end seen or still on its
// way) is replaced by one started for the open, which succeeds.
TEST(PreparedMovieProcess, AProcessStartedAheadThatEndedIsReplacedAndTheOpenSucceeds) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (bool const waited : {true, false}) {
        SCOPED_TRACE(waited ? "its end seen" : "its end on its way");
        auto prepared = test::madeAhead();
        ASSERT_TRUE(prepared);
        int const spare = prepared->processId();
        ASSERT_GT(spare, 0);
        ASSERT_EQ(::kill(spare, SIGKILL), 0);
        while (waited && !test::lying::gone(spare))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        test::TempDir dir;
        int const used = openHonestMovie(dir, std::move(prepared));
        EXPECT_GT(used, 0);
        EXPECT_NE(used, spare);
    }
}

// A process started ahead of the decoding program the setting named before it changed is not
// handed the movie: the open runs the program named now, and the old one is ended.
TEST(PreparedMovieProcess, AProcessStartedAheadOfAnotherProgramIsNotUsed) {
    std::unique_ptr<PreparedMovieProcess> prepared;
    {
        test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieAttacker());
        prepared = test::madeAhead();
        ASSERT_TRUE(prepared);
    }
    int const spare = prepared->processId();
    ASSERT_GT(spare, 0);
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    test::TempDir dir;
    int const used = openHonestMovie(dir, std::move(prepared));
    EXPECT_GT(used, 0);
    EXPECT_NE(used, spare);
    EXPECT_TRUE(test::lying::gone(spare));
}

namespace {

// A step of a movie as its reader answers it: its kind, time, size and a digest of its bytes.
struct Answered {
    MovieReader::Step step;
    double time;
    int width;
    int height;
    std::size_t digest;
    bool operator==(Answered const&) const = default;
};

std::ostream& operator<<(std::ostream& out, Answered const& a) {
    return out << int(a.step) << " at " << a.time << " " << a.width << "x" << a.height << " #"
               << a.digest;
}

// Every step of the movie from the reader's open to its end (or its first error), the pictures
// asked at size, after a seek to seekTo when it is not negative. After a seek, the sound's digest
// is left out: the sound decoder's first run after a seek carries what it decoded before.
std::vector<Answered> readWhole(MovieReader& reader, media::MovieSize size, double seekTo) {
    reader.setPictureSize(size);
    if (seekTo >= 0) {
        EXPECT_TRUE(reader.seek(seekTo));
    }
    std::vector<Answered> steps;
    media::MoviePicture picture;
    media::MovieSound sound;
    for (int count = 0; count < 10000; ++count) {
        auto const step = reader.next(&picture, &sound);
        if (step == MovieReader::Step::More)
            continue;
        Answered answered {step, 0, 0, 0, 0};
        if (step == MovieReader::Step::Picture) {
            answered = {step, picture.time, picture.width, picture.height,
                std::hash<std::string_view> {}(std::string_view(
                    reinterpret_cast<char const*>(picture.bgra.data()), picture.bgra.size()))};
        } else if (step == MovieReader::Step::Sound) {
            answered = {step, sound.time, 0, 0,
                seekTo >= 0 ? 0
                            : std::hash<std::string_view> {}(std::string_view(
                                reinterpret_cast<char const*>(sound.samples.data()),
                                sound.samples.size() * sizeof(std::int16_t)))};
        }
        steps.push_back(answered);
        if (step != MovieReader::Step::Picture && step != MovieReader::Step::Sound)
            break;
    }
    return steps;
}

// Waits (up to ten seconds) until the process has taken its movie: its second system-call filter,
// which it installs once it has, is in place.
bool awaitMovieTaken(int pid) {
    for (int tries = 0; tries < 5000; ++tries) {
        if (statusOf(pid)["Seccomp_filters"] == "2")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}

// A movie handed to the process ahead of its play plays exactly as one opened when it plays:
// every picture and run of sound, at its time, whether the process kept its first picture for
// the first request, decodes it again at the smaller size asked for, went back to the start for
// a picture larger than the memory it hands pictures over in, or the player seeks first.
TEST(PreparedMovieProcess, AMovieHandedAheadPlaysExactlyAsOneOpenedWhenItPlays) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    struct Case {
        char const* name;
        test::TestMovie movie;
        media::MovieSize size;
        double seekTo;
    };
    test::TestMovie small;
    small.h264 = true;
    // B-frames: the decoder gives its pictures in another order than it reads them.
    test::TestMovie delayed;
    delayed.h264 = true;
    delayed.bFrames = 3;
    delayed.referenceFrames = 4;
    delayed.frameRate = 2;
    delayed.seconds = 3;
    delayed.preset = "medium";
    // Half a second of its tone before its first picture.
    test::TestMovie toneFirst;
    toneFirst.firstPicture = 5;
    test::TestMovie large;
    large.width = 1024;
    large.height = 800;
    large.seconds = 0.5;
    large.flatGrey = true;
    Case const cases[] {
        {"its first picture kept", small, {}, -1},
        {"a movie of B-frames", delayed, {}, -1},
        {"sound kept before its first picture", toneFirst, {}, -1},
        {"sound kept, then a smaller picture asked for", toneFirst, {32, 24}, -1},
        {"a smaller picture asked for", small, {32, 24}, -1},
        {"a picture larger than the hand-over's memory", large, {}, -1},
        {"a seek first", small, {}, 0.95},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto const path = dir.path() / "movie.mp4";
        ASSERT_EQ(c.movie.write(path), "");
        std::string error;
        auto opened = MovieReader::openFile(path.string(), &error);
        ASSERT_TRUE(opened) << error;
        auto const expected = readWhole(*opened, c.size, c.seekTo);
        opened.reset();
        ASSERT_GT(expected.size(), 2u);
        EXPECT_EQ(expected.back().step, MovieReader::Step::End);
        if (c.movie.firstPicture > 0) {
            EXPECT_EQ(expected[0].step, MovieReader::Step::Sound);
        }

        auto prepared = test::madeAhead(path.string());
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(awaitMovieTaken(prepared->processId()));
        auto const started = MovieReader::processesStarted();
        auto handed = MovieReader::openFile(path.string(), &error, nullptr, std::move(prepared));
        ASSERT_TRUE(handed) << error;
        EXPECT_EQ(MovieReader::processesStarted(), started)
            << "the process handed the movie was not used";
        EXPECT_EQ(readWhole(*handed, c.size, c.seekTo), expected);
    }
}

// A process handed a movie ahead is handed no other: the open of another movie, or of the same
// path since replaced or written over, ends it and decodes the movie it opens.
TEST(PreparedMovieProcess, AProcessHandedAnotherMovieIsEndedAndTheOpenDecodesItsOwn) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder());
    test::TestMovie handed;
    test::TestMovie opened;
    opened.width = 80;
    for (char const* change : {"another path", "replaced", "written over"}) {
        SCOPED_TRACE(change);
        test::TempDir dir;
        auto const path = dir.path() / "movie.mp4";
        ASSERT_EQ(handed.write(path), "");
        auto prepared = test::madeAhead(path.string());
        ASSERT_TRUE(prepared);
        int const spare = prepared->processId();
        ASSERT_GT(spare, 0);
        ASSERT_TRUE(awaitMovieTaken(spare));
        auto open = path;
        if (std::string_view(change) == "another path") {
            open = dir.path() / "other.mp4";
            ASSERT_EQ(opened.write(open), "");
        } else if (std::string_view(change) == "replaced") {
            ASSERT_EQ(opened.write(dir.path() / "new.mp4"), "");
            fs::rename(dir.path() / "new.mp4", path);
        } else {
            ASSERT_EQ(opened.write(path), "");
        }
        std::string error;
        auto reader = MovieReader::openFile(open.string(), &error, nullptr, std::move(prepared));
        ASSERT_TRUE(reader) << error;
        EXPECT_TRUE(test::lying::gone(spare));
        EXPECT_EQ(reader->info().width, opened.width);
        expectFirstPicture(*reader, opened);
    }
}
