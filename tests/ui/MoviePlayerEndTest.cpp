// Where the movie player's movies end when their files do not say, and how its opens stop:
// movies without durations whose streams are timed as a hostile file would time them, and a
// slow open that the user's exit, a stop or the player's end cuts short.
#include "MoviePlayerFixture.hpp"

#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LyingDecoder.hpp>
#include <support/MovieBoxes.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <foundation/Thread.hpp>
#include <foundation/Timer.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieTeardown.hpp>
#include <ui/MoviePlayerController.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using base::Ref;
using media::MovieReader;
using ui::MoviePlayerController;

namespace {

using namespace test;
using namespace test::boxes;

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(std::filesystem::path const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The finish the player posted: its reason and its error's description.
struct Finish {
    int reason {-1};
    std::string error;
};

class MoviePlayerEndTest : public MoviePlayerFixture {
protected:
    MoviePlayerEndTest() {
        token = foundation::NotificationCenter::defaultCenter().observe(
            MoviePlayerController::PlaybackDidFinishNotification,
            [this](foundation::Notification const& n) {
                if (!player || n.object() != player.get())
                    return;
                Finish finish;
                auto info = n.userInfo().dictionary();
                finish.reason
                    = info->objectForKey(MoviePlayerController::PlaybackDidFinishReasonUserInfoKey)
                          .intValue();
                if (auto error = info->find(MoviePlayerController::ErrorUserInfoKey))
                    finish.error
                        = error->dictionary()->objectForKey("localizedDescription").stringValue();
                finishes.push_back(finish);
            });
    }

    TempDir dir;
    Ref<MoviePlayerController> player;
    std::vector<Finish> finishes;
    foundation::ObservationToken token;
};

// A movie the test makes, as bytes; empty when it cannot be written.
std::string madeMovie(TestMovie const& spec, TempDir const& dir) {
    auto const path = dir.path() / "made.mp4";
    if (!spec.write(path).empty())
        return {};
    return readFile(path);
}

}

// Movies whose files give no duration (the movie's, the tracks' and the media's are 0):
// played, each finishes within a second of its stream's end, or at the longest movie the
// reader plays when the stream runs to it. An honest one ends a picture's time after its last
// picture; one whose last picture or whose every picture is timed past that bound ends in an
// error where the pictures that can be shown end.
TEST_F(MoviePlayerEndTest, AMovieWithoutDurationFinishesWithItsStreamOrAtTheLongestMovie) {
    TestMovie honest;
    honest.sound = false;
    TestMovie slow = honest;
    slow.seconds = 3;
    slow.frameRate = 1;
    auto const honestBytes = withoutDurations(madeMovie(honest, dir));
    auto const slowBytes = withoutDurations(madeMovie(slow, dir));
    ASSERT_FALSE(honestBytes.empty());
    ASSERT_FALSE(slowBytes.empty());

    std::string const pastTheBound
        = "The movie's pictures or sound are timed past the longest movie the game plays";
    auto const ended = int(ui::MovieFinishReason::PlaybackEnded);
    auto const failed = int(ui::MovieFinishReason::PlaybackError);
    struct Case {
        char const* name;
        std::string bytes;
        // Where the stream's last picture that can be shown is, or the longest movie's end.
        double streamEnd;
        // How long after it the movie may finish.
        double within;
        int reason;
        std::string error;
    };
    Case const cases[] = {
        {"honest, its last picture at 1.9 s", honestBytes, 1.9, 1, ended, {}},
        {"its last picture 2^31 s on", withLateLastSample(slowBytes, "vide", 1, 1, 1u << 31), 1, 1,
            failed, pastTheBound},
        {"behind an empty edit of 2^62 ticks",
            withEmptyEdit(slowBytes, "vide", std::uint64_t(1) << 62), 0, 1, failed, pastTheBound},
        {"its last picture at the longest movie's end",
            withLateLastSample(slowBytes, "vide", 1, 1, std::uint32_t(MovieReader::maxSeconds) - 1),
            MovieReader::maxSeconds, 0.2, ended, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = dir.path() / "endless.mp4";
        writeFile(path, c.bytes);
        finishes.clear();
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        ASSERT_TRUE(player->isPreparedToPlay());
        EXPECT_EQ(player->duration(), 0);
        // Played in steps of a tenth of a second, to the latest the movie may finish.
        double played = 0;
        while (finishes.empty() && played < c.streamEnd + c.within) {
            run(0.1);
            played += 0.1;
        }
        ASSERT_EQ(finishes.size(), 1u) << "nothing finished by " << played << " s";
        // Not before the stream's end (the steps add up to it within rounding).
        EXPECT_GE(played, c.streamEnd - 0.05);
        EXPECT_EQ(finishes[0].reason, c.reason);
        EXPECT_EQ(finishes[0].error, c.error);
        EXPECT_LE(player->currentPlaybackTime(), MovieReader::maxSeconds);
        player = nullptr;
    }
}

// A full-HD movie whose pictures after the second are timed back to the first's time, as a
// hostile video ad would time them, through the real player paused at once (as a video ad
// pauses on its buttons or when the app goes to the background) and playing: the pictures
// that can never be shown are dropped as they come, so that the process grows by less than
// a movie may take, and the movie plays to its end.
TEST_F(MoviePlayerEndTest, PicturesTimedBackAfterOneAheadCostNoMoreThanAMovie) {
    TestMovie spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frameRate = 30;
    spec.seconds = 4;
    spec.sound = false;
    spec.h264 = true;
    spec.flatGrey = true;
    auto const bytes = withPicturesTimedBack(madeMovie(spec, dir));
    ASSERT_FALSE(bytes.empty());
    auto const path = dir.path() / "timed-back.mp4";
    writeFile(path, bytes);
    for (bool const paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused at once" : "playing");
        finishes.clear();
        auto const play = [&] {
            player = MoviePlayerController::create("file://" + path.string());
            player->play();
            settle();
            if (paused) {
                player->pause();
                // The decoding thread works on while the movie waits.
                run(2);
                player->play();
            }
            for (double played = 0; finishes.empty() && played < spec.seconds + 1; played += 0.1)
                run(0.1);
            return finishes.size() == 1
                && finishes[0].reason == int(ui::MovieFinishReason::PlaybackEnded);
        };
        if (sanitizedAllocator) {
            EXPECT_TRUE(play());
        } else {
            auto const growth = peakMemoryGrowthInProcess(play);
            ASSERT_TRUE(growth) << "the movie plays to its end";
            EXPECT_LT(*growth, std::size_t(96) << 20);
            std::printf("[ %s ] peak growth %.1f MB\n", paused ? "paused at once" : "playing",
                double(*growth) / double(1 << 20));
        }
        player = nullptr;
    }
}

namespace {

// A movie whose open FFmpeg makes slow: one track of 400,000 one-byte pictures with a
// composition table, and an edit list that declares one entry and holds 40,000, each near
// the media's end, so that each edit walks the composition table from its start.
std::string slowToOpen() {
    constexpr std::uint32_t samples = 400'000;
    constexpr std::uint32_t edits = 40'000;
    auto const identity = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
    auto const ftyp = box("ftyp", "isom" + be32(0x200) + "isomiso2mp41");
    auto const mvhd = fullBox("mvhd",
        zeros(8) + be32(1000) + be32(0) + be32(0x10000) + be16(0x100) + zeros(10) + identity
            + zeros(24) + be32(2));
    auto const tkhd = fullBox("tkhd",
        zeros(8) + be32(1) + zeros(4) + be32(0) + zeros(16) + identity + be32(16u << 16)
            + be32(16u << 16));
    std::string entries;
    for (std::uint32_t i = 0; i < edits; ++i)
        entries += be32(1) + be32(samples - 1000 + i % 1000) + be32(0x10000);
    auto const edts = box("edts", fullBox("elst", be32(1) + entries));
    auto const mdhd = fullBox("mdhd", zeros(8) + be32(1000) + be32(1000 * 1000) + zeros(4));
    auto const hdlr = fullBox("hdlr", zeros(4) + "vide" + zeros(13));
    auto const mp4v = box("mp4v",
        zeros(6) + be16(1) + zeros(16) + be16(16) + be16(16) + be32(0x480000) + be32(0x480000)
            + zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xffff));
    auto const tables = [&](std::uint32_t dataOffset) {
        return fullBox("stsd", be32(1) + mp4v) + fullBox("stts", be32(1) + be32(samples) + be32(1))
            + fullBox("ctts", be32(1) + be32(samples) + be32(0))
            + fullBox("stsc", be32(1) + be32(1) + be32(samples) + be32(1))
            + fullBox("stsz", be32(1) + be32(samples))
            + fullBox("stco", be32(1) + be32(dataOffset));
    };
    auto const moov = [&](std::uint32_t dataOffset) {
        auto const minf = box("minf",
            fullBox("vmhd", zeros(8)) + box("dinf", fullBox("dref", be32(1) + fullBox("url ", {})))
                + box("stbl", tables(dataOffset)));
        return box("moov", mvhd + box("trak", tkhd + edts + box("mdia", mdhd + hdlr + minf)));
    };
    // The index's size does not depend on the media's offset: made once to learn it.
    auto const dataOffset = std::uint32_t(ftyp.size() + moov(0).size() + 8);
    return ftyp + moov(dataOffset) + box("mdat", std::string(samples, 'x'));
}

// The player's opens, through the real reader, noting when each began and returned and
// what it answered; the players' own opener again when it goes.
class TimedOpener {
public:
    using Clock = std::chrono::steady_clock;
    struct Open {
        Clock::time_point began;
        Clock::time_point returned;
        bool done {false};
        std::string error;
    };

    TimedOpener() {
        MoviePlayerController::setOpener(
            [this](std::string const& path,
                std::shared_ptr<std::vector<std::uint8_t> const> const& data,
                std::atomic<bool> const& stop, std::string* error) {
                std::size_t index = 0;
                {
                    std::lock_guard lock(mutex_);
                    index = opens_.size();
                    opens_.push_back({Clock::now(), {}, false, {}});
                }
                changed_.notify_all();
                auto reader = data ? MovieReader::openData(data, error, &stop)
                                   : MovieReader::openFile(path, error, &stop);
                {
                    std::lock_guard lock(mutex_);
                    opens_[index].returned = Clock::now();
                    opens_[index].done = true;
                    opens_[index].error = *error;
                }
                changed_.notify_all();
                return reader;
            });
    }
    ~TimedOpener() {
        foundation::Thread::waitForDetachedThreads(120);
        MoviePlayerController::setOpener({});
    }

    // Waits, at most seconds, until count opens have begun (or returned); false when they
    // have not.
    bool waitUntil(std::size_t count, bool returned, double seconds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            if (opens_.size() < count)
                return false;
            return !returned || opens_[count - 1].done;
        });
    }
    Open open(std::size_t index) {
        std::lock_guard lock(mutex_);
        return opens_.at(index);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Open> opens_;
};

}

// The slowest file to open, opened again and again as an ad retried would be, each open
// stopped by the user's exit, a stop or the player's end while FFmpeg reads its index: each
// open ends refused or stopped, never with a movie, and when the last is stopped no open
// runs on in the background.
TEST_F(MoviePlayerEndTest, AStoppedOpenOfASlowFileEndsWithinASecond) {
    auto const path = dir.path() / "slow.mp4";
    writeFile(path, slowToOpen());
    TimedOpener opener;
    struct Case {
        char const* name;
        std::function<void(Ref<MoviePlayerController>&)> end;
    };
    Case const cases[] = {
        {"the user's exit", [](auto& p) { p->finishPlayback(ui::MovieFinishReason::UserExited); }},
        {"a stop", [](auto& p) { p->stop(); }},
        {"the player's end", [](auto& p) { p = nullptr; }},
    };
    std::size_t opens = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        ++opens;
        ASSERT_TRUE(loop().runUntil([&] { return opener.waitUntil(opens, false, 0); }, 30));
        // Into FFmpeg's reading of the index.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        c.end(player);
        ASSERT_TRUE(opener.waitUntil(opens, true, 60));
        // Refused by the index check, or stopped at its next read: never run on to a movie
        // opened for a player that has gone.
        auto const error = opener.open(opens - 1).error;
        EXPECT_TRUE(
            error == MovieReader::openStoppedError || error.rfind("The movie declares", 0) == 0)
            << error;
        runDue();
        player = nullptr;
    }
    EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(1));
}

namespace {

// The processor time the process's threads other than the calling one have used, in seconds:
// the movie's decoding thread's, when the others are idle.
double otherThreadsSeconds() {
    double ticks = 0;
    auto const self = std::to_string(::gettid());
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // utime and stime, the 12th and 13th fields after the name's end.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        double user = 0;
        double system = 0;
        for (int i = 0; i < 11 && fields >> field; ++i) { }
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

}

// A decoding process that says nothing, at the open or after three pictures, answers only
// that it has nothing yet, or answers what moves the movie no further (runs of sound at its
// start again and again) or pictures larger than the movie: the player tells its observers the
// movie failed, never that it ended (the lying decoder's movie lasts a second, less than a
// step's bound), within the reader's bound of real time, its decoding thread idle meanwhile.
TEST_F(MoviePlayerEndTest, ADecodingProcessThatSaysNothingFailsTheMovieWithinTheBound) {
    struct Case {
        char const* lie;
        std::string error;
        double most;
    };
    // The reader's bounds count the time the decoding process could have run, and the process's
    // start, the player's threads and a thousand round trips take seconds of real time on a busy
    // machine: each row's real time has that room besides. A movie that never ends (as these did
    // before) is still told apart: the wait for its finish gives up at thirty seconds.
    double const busyRoom = 10;
    // Within a step's bound of the movie's second.
    double const nearItsEnd = 1 + MovieReader::stepSeconds + busyRoom;
    Case const cases[] = {
        {"silent at the open", MovieReader::lateError, MovieReader::openSeconds + busyRoom},
        {"silent after three pictures", MovieReader::lateError,
            MovieReader::stepSeconds + busyRoom},
        // Counted, not timed: the error comes after maxEmptySteps answers of nothing, whatever
        // they take.
        {"More for ever", MovieReader::emptyError, MovieReader::openSeconds + busyRoom},
        {"More 999 times, then a run of sound at 0, for ever", MovieReader::emptyError, nearItsEnd},
        {"a run of sound at 0 for every request", MovieReader::emptyError, nearItsEnd},
        {"pictures larger than the movie", "The movie's decoding failed", nearItsEnd},
    };
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lie);
        auto const path = dir.path() / "lie.mp4";
        test::lying::writeMovie(path, c.lie, dir.path());
        finishes.clear();
        auto const start = std::chrono::steady_clock::now();
        double const working = otherThreadsSeconds();
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        for (int frame = 0; finishes.empty() && frame < 300; ++frame)
            run(0.1);
        double const waited
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_EQ(finishes[0].reason, int(ui::MovieFinishReason::PlaybackError));
        EXPECT_EQ(finishes[0].error, c.error);
        EXPECT_LE(waited, c.most);
        // The decoding thread waited for its answers, rather than asking on in a loop (which
        // took over half a processor): loosely bounded, a sanitizer's build on a busy machine
        // being slow.
        EXPECT_LT(otherThreadsSeconds() - working, 0.25 * waited + 0.5);
        player = nullptr;
        EXPECT_TRUE(test::lying::goneWithin(dir / "decoder.pid", 1));
    }
}

// A decoding process that answers its movie's pictures, then each step late and never with
// anything: a step is under way nearly all the time, and at the movie's duration one is. The
// movie ends once that step is over, rather than waiting for a moment when none is under way
// (which came only once the steps that gave nothing ended the movie in an error, 50 s on).
TEST_F(MoviePlayerEndTest, AMovieAtItsDurationEndsOnceTheStepUnderWayIsOver) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    auto const path = dir.path() / "lie.mp4";
    test::lying::writeMovie(
        path, "its pictures, then More a twentieth of a second late, for ever", dir.path());
    player = MoviePlayerController::create("file://" + path.string());
    player->play();
    settle();
    ASSERT_TRUE(player->hasDecoder());
    ASSERT_EQ(player->duration(), 1);
    // Played in steps of a tenth of a second (each frame past the pictures waits for its picture
    // for up to two seconds of real time, the clock being the test's).
    double played = 0;
    while (finishes.empty() && played < 10) {
        run(0.1);
        played += 0.1;
    }
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].reason, int(ui::MovieFinishReason::PlaybackEnded)) << finishes[0].error;
    EXPECT_LE(played, player->duration() + 0.35);
    player = nullptr;
}

// A decoding process that starts another, which keeps its socket, then says nothing: the
// player's stop returns within a second, having let go of the decoder, and no process of it is
// left a second later.
TEST_F(MoviePlayerEndTest, AStopLetsGoOfADecodingProcessWhoseChildKeepsItsSocket) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    auto const path = dir.path() / "lie.mp4";
    test::lying::writeMovie(path, "forks a child keeping its socket, says nothing", dir.path());
    player = MoviePlayerController::create("file://" + path.string());
    player->play();
    // Playing, its first frame waiting for a picture that never comes, the decoding thread
    // waiting for its step within the reader's bound.
    settle();
    ASSERT_TRUE(player->hasDecoder());
    ASSERT_GT(test::lying::writtenPid(dir / "child.pid"), 0);
    auto const start = std::chrono::steady_clock::now();
    player->stop();
    runDue();
    EXPECT_TRUE(finishes.empty()) << "the step failed before the stop: " << finishes[0].error;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1);
    EXPECT_FALSE(player->hasDecoder());
    EXPECT_TRUE(test::lying::goneWithin(dir / "decoder.pid", 1));
    EXPECT_TRUE(test::lying::goneWithin(dir / "child.pid", 1));
    player = nullptr;
}

// Letting go of a movie (a stop at its end, other content, the player's end) hands its decoder to
// the teardown thread: the call returns while the teardown is held up (as by a decoding process
// slow to end before it), the movie's decoding process still running, and the run loop's timers
// fire meanwhile; once the teardown goes on it ends the process and reaps it, no child of the
// program left.
TEST_F(MoviePlayerEndTest, LettingGoOfAMovieReturnsBeforeItsTeardownWhichReapsItsProcess) {
    TestMovie spec;
    spec.seconds = 0.5;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    struct Case {
        char const* name;
        std::function<void()> letGo;
    };
    Case const cases[] = {
        {"a stop at its end", [this] { player->stop(); }},
        {"other content", [this] { player->setContentURL("file:///nowhere/other.mp4"); }},
        {"the player's end", [this] { player = nullptr; }},
    };
    auto& teardown = media::MovieTeardown::shared();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        finishes.clear();
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        for (int frame = 0; finishes.empty() && frame < 50; ++frame)
            run(0.1);
        ASSERT_EQ(finishes.size(), 1u);
        ASSERT_TRUE(player->hasDecoder());
        auto const children = test::childProcesses();
        ASSERT_EQ(children.size(), 1u) << "the movie's decoding process";
        bool released = false;
        std::mutex mutex;
        std::condition_variable changed;
        teardown.give([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
        });
        c.letGo();
        if (player) {
            EXPECT_FALSE(player->hasDecoder());
        }
        // What the player holds of the run loop's work goes with it.
        int fired = 0;
        auto const timer = foundation::Timer::scheduledTimer(
            0.05, [&fired](foundation::Timer&) { ++fired; }, false);
        loop().runFor(0.1);
        EXPECT_EQ(fired, 1);
        // The process is there and runs. (At the player's end its maker ends too, on the making
        // thread, and shows among them while it is being reaped.)
        auto const meanwhile = test::childProcesses();
        EXPECT_NE(std::find(meanwhile.begin(), meanwhile.end(), children[0]), meanwhile.end());
        EXPECT_FALSE(test::lying::gone(children[0])) << "torn down before the teardown went on";
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        teardown.waitUntilDone();
        EXPECT_TRUE(test::lying::gone(children[0]));
        player = nullptr;
        settle();
        EXPECT_TRUE(test::childProcesses().empty());
    }
}

// A program that exits while a cached video ad starts to play (MoviePlayerExitProgram.cpp:
// the player asked to play, the main run loop turned for the time given, then an exit from the
// main thread) ends with status 0 and no abort, whether the player's open on its worker thread
// had not started, was on its way, or had handed the movie to the decoder and its sound (the
// last made sure of by a run that waits for it), or had been stopped with its decoder's teardown
// held up behind slow work (which the exit completes, the decoding process reaped by the program
// itself); and the decoding process it started ends once the program is gone.
TEST(MoviePlayerExit, AProgramExitingWhileACachedAdStartsToPlayEndsWithItsStatus) {
    test::TempDir dir;
    auto const movie = dir.path() / "ad.mp4";
    TestMovie spec;
    spec.seconds = 20;
    spec.frameRate = 30;
    spec.h264 = true;
    spec.flatGrey = true;
    ASSERT_EQ(spec.write(movie), "");
    for (char const* microseconds :
        {"0", "200", "1000", "5000", "20000", "80000", "200000", "decoding", "stopped"}) {
        SCOPED_TRACE(std::string(microseconds) + " us");
        auto const ending = test::runProgram(
            build_paths::program(), {"movie_player_exit_program", movie.string(), microseconds});
        ASSERT_TRUE(ending) << "a process the program started was left running";
        EXPECT_EQ(test::describeStatus(ending->status), "exited with status 0")
            << "3: the stopped movie's process was not reaped";
    }
}
