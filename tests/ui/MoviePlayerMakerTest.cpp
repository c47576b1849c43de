// The movie player with a maker of decoding processes that misbehaves (tests/media/
// MisbehavingMaker.cpp): slow to load its libraries, stopped, or silent. The player's calls on
// the main thread return at once, and the main run loop turns on time throughout, on the real
// clock: the making waits on its own thread.
#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <foundation/AwaitedWork.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Timer.hpp>
#include <media/MovieDecoder.hpp>
#include <ui/MoviePlayerController.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

using ui::MoviePlayerController;

namespace {

using Clock = std::chrono::steady_clock;

// The time each thread of this process has waited in a run queue for a processor so far, in
// nanoseconds (the second field of its schedstat), and the main thread's time on a processor.
struct QueueCounts {
    std::map<int, std::uint64_t> waited;
    std::uint64_t mainRan {0};

    static QueueCounts read() {
        QueueCounts counts;
        std::error_code failed;
        for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", failed)) {
            std::ifstream in(task.path() / "schedstat");
            std::uint64_t ran = 0;
            std::uint64_t waited = 0;
            if (!(in >> ran >> waited))
                continue;
            int const id = std::atoi(task.path().filename().c_str());
            counts.waited[id] = waited;
            if (id == ::getpid())
                counts.mainRan = ran;
        }
        return counts;
    }
};

// The wall time since a moment, less the time the process's threads waited for a processor
// meanwhile (each thread's wait counted, up to the whole time): what the main thread took
// itself, running or waiting on something (a socket, a lock), beyond what a busy machine kept
// from it, directly or through a thread of the process it waited for (one that held a lock it
// needed, say). A main thread that waits on a decoding process waits that long in its own time:
// the process's other threads sleep meanwhile.
class OwnTime {
public:
    OwnTime()
        : wall_(Clock::now())
        , counts_(QueueCounts::read()) { }
    double seconds() const {
        auto const now = QueueCounts::read();
        std::uint64_t queued = 0;
        for (auto const& [id, waited] : now.waited) {
            auto const before = counts_.waited.find(id);
            if (before != counts_.waited.end() && waited > before->second)
                queued += waited - before->second;
        }
        double const wall = std::chrono::duration<double>(Clock::now() - wall_).count();
        return std::max(0.0, wall - double(queued) / 1e9);
    }
    // The part of it the main thread ran on a processor.
    double ran() const { return double(QueueCounts::read().mainRan - counts_.mainRan) / 1e9; }

private:
    Clock::time_point wall_;
    QueueCounts counts_;
};

struct Maker {
    char const* name;
    char const* (*program)();
    // What the log says of it.
    char const* said;
};

class MoviePlayerMakerTest : public ::testing::TestWithParam<Maker> {
protected:
    MoviePlayerMakerTest() {
        foundation::RunLoop::main().reset();
        // Pictures alone: opening the sound's output is none of the maker's.
        spec.seconds = 1;
        spec.sound = false;
        EXPECT_EQ(spec.write(movie), "");
    }
    ~MoviePlayerMakerTest() override {
        if (HasFailure()) {
            for (auto const& line : log.lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        }
        player = nullptr;
        // The player's process and the maker's hold go on the making thread.
        foundation::AwaitedWork::waitForPending(60);
        foundation::RunLoop::main().reset();
    }

    // The maker's program, copied into the test's folder: a maker is known by its program, and one
    // that failed another test of this program (its process then started anew) is not tried
    // again.
    std::string program(Maker const& maker) {
        auto const copy = dir.path() / maker.name;
        std::filesystem::copy_file(maker.program(), copy);
        return copy.string();
    }

    // Sets reason to the finish reason of the movie that finishes, while the answer is kept.
    static auto watchFinish(int& reason) {
        return foundation::NotificationCenter::defaultCenter().observe(
            MoviePlayerController::PlaybackDidFinishNotification,
            [&reason](foundation::Notification const& n) {
                reason
                    = n.userInfo()
                          .dictionary()
                          ->objectForKey(MoviePlayerController::PlaybackDidFinishReasonUserInfoKey)
                          .intValue();
            });
    }

    // Runs f on the main thread, noting how long it held it.
    void held(std::function<void()> const& f) {
        OwnTime const took;
        f();
        longestCall = std::max(longestCall, took.seconds());
    }

    // Turns the main run loop for up to seconds or until done, with a timer every 10 ms noting
    // the longest gap between its firings in the main thread's own time.
    void turn(double seconds, std::function<bool()> const& done) {
        auto last = std::make_shared<OwnTime>();
        auto timer = foundation::Timer::scheduledTimer(
            0.01,
            [&, last](foundation::Timer&) mutable {
                double const gap = last->seconds();
                if (gap > frameGap)
                    lostPastFrames += gap - frameGap;
                if (gap > longestGap) {
                    longestGap = gap;
                    longestGapRan = last->ran();
                    longestGapAt = std::chrono::duration<double>(Clock::now() - begun).count();
                }
                *last = OwnTime();
                if (player && player->pictureView()->contentVersion() != shownVersion) {
                    shownVersion = player->pictureView()->contentVersion();
                    if (!player->pictureView()->picture().isEmpty())
                        ++picturesShown;
                }
            },
            true);
        foundation::RunLoop::main().runUntil(done, seconds);
        timer->invalidate();
    }

    test::TempDir dir;
    std::filesystem::path const movie = dir.path() / "intro.mp4";
    test::TestMovie spec;
    test::LogCapture log;
    base::Ref<MoviePlayerController> player;
    Clock::time_point const begun = Clock::now();
    double longestCall {0};
    // When the longest gap ended, in seconds from the test's start.
    double longestGapAt {0};
    double longestGapRan {0};
    // The time the gaps between the timer's firings lasted past frameGap, in all.
    double lostPastFrames {0};
    // The longest the main thread may be held (a player's call, a gap between frames).
    static constexpr double frameGap = 0.05;
    // A machine busy with other work holds a thread now and then for longer, through nothing
    // the thread waits for: a lock held by a thread of the process that the machine keeps
    // waiting, a page it faults in. The run-queue waits of the process's threads are taken off
    // each gap, but not that. Such holds come once or twice a run, each under a tenth of a
    // second: a gap may pass frameGap by this much, and all of them together by as much. A main
    // thread that waits for a misbehaving maker is held for seconds.
    static constexpr double hiccup = 0.2;
    double longestGap {0};
    std::uint64_t shownVersion {0};
    int picturesShown {0};
};

// The intro's way: the player made and its process started as the game loads, then the movie
// handed, prepared and played. The maker's trouble makes the movie late (the stopped and the
// silent one are ended at their bound, and the movie's process is started anew), never the
// frames: no call holds the main thread past 50 ms of its own time, nor any gap between the
// timer's firings but for the machine's own hiccups. The log says why the movie was late.
TEST_P(MoviePlayerMakerTest, AMisbehavingMakerCostsTheMainThreadNoFrame) {
    auto const& maker = GetParam();
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", program(maker).c_str());
    int finishReason = -1;
    auto finished = watchFinish(finishReason);
    auto const start = Clock::now();
    held([&] {
        player = MoviePlayerController::create("file://" + movie.string());
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        player->prepareDecodingProcess();
    });
    turn(0.5, [] { return false; });
    held([&] { player->prepareToPlay(); });
    held([&] { player->play(); });
    turn(60, [&] { return finishReason >= 0; });
    double const took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(finishReason, int(ui::MovieFinishReason::PlaybackEnded));
    EXPECT_GE(picturesShown, 5) << "the movie did not play";
    EXPECT_GT(took, 2.5) << "the maker's trouble did not make the movie late";
    // A call is held by the busy machine's hiccups as a gap between frames is.
    EXPECT_LT(longestCall, frameGap + hiccup) << "a player's call held the main thread";
    EXPECT_LT(longestGap, frameGap + hiccup)
        << "the main thread was held between frames, " << longestGapAt << " s in, running "
        << longestGapRan << " s of it";
    EXPECT_LT(lostPastFrames, hiccup) << "the main thread was held between frames, the longest "
                                      << longestGap << " s, " << longestGapAt << " s in";
    EXPECT_TRUE(log.contains(maker.said)) << "the log does not say why the movie was late";
}

// A player that goes while its process is being made leaves no process behind: the making
// thread ends the one made for it once its making is over. The main thread is not held.
TEST_P(MoviePlayerMakerTest, APlayerGoneWhileItsProcessIsMadeLeavesNoProcess) {
    auto const& maker = GetParam();
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", program(maker).c_str());
    held([&] {
        player = MoviePlayerController::create("file://" + movie.string());
        player->prepareToPlay();
    });
    turn(0.2, [] { return false; });
    held([&] { player = nullptr; });
    turn(0.2, [] { return false; });
    EXPECT_LT(longestCall, frameGap + hiccup);
    EXPECT_LT(longestGap, frameGap + hiccup) << longestGapAt << " s in";
    EXPECT_LT(lostPastFrames, hiccup);
    // Its making over, within the maker's bounds.
    EXPECT_TRUE(foundation::AwaitedWork::waitForPending(60));
    EXPECT_EQ(test::childProcesses(), std::vector<int>())
        << "a decoding process outlived its player";
    EXPECT_EQ(test::childProcesses(test::Children::Makers), std::vector<int>())
        << "the maker outlived its last hold";
}

// A movie with sound: its output's opening waits on the audio device, which may hold it long on
// a busy machine. Here every opening is held for half a second: the opens that bring the movie
// (played at once, and played from its parked picture, opened again at the play) open it on
// their own threads, never on the main one, whose frames go on meanwhile; the movie plays.
class MovieSoundOutputOpeningTest : public MoviePlayerMakerTest {
protected:
    MovieSoundOutputOpeningTest() {
        // Long enough to play on past the held opening: a movie played from its parked picture
        // runs from the play, its decoder made once the opening is over.
        spec.seconds = 3;
        spec.sound = true;
        EXPECT_EQ(spec.write(movie), "");
        media::MovieSoundOutput::setOpening([this] {
            ++openings;
            if (std::this_thread::get_id() == mainThread)
                ++openedOnMain;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
    }
    ~MovieSoundOutputOpeningTest() override { media::MovieSoundOutput::setOpening({}); }

    std::thread::id const mainThread = std::this_thread::get_id();
    std::atomic<int> openings {0};
    std::atomic<int> openedOnMain {0};
};

TEST_F(MovieSoundOutputOpeningTest, TheMainThreadNeverOpensASoundOutput) {
    struct Case {
        char const* name;
        bool parkedFirst;
    };
    Case const cases[] {{"played at once", false}, {"played from its parked picture", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        openings = 0;
        openedOnMain = 0;
        longestGap = 0;
        lostPastFrames = 0;
        int finishReason = -1;
        auto finished = watchFinish(finishReason);
        held([&] {
            player = MoviePlayerController::create("file://" + movie.string());
            player->view()->setFrame(
                graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
            player->setShouldAutoplay(false);
            player->prepareToPlay();
        });
        if (c.parkedFirst) {
            turn(60, [&] { return player->isParked(); });
            ASSERT_TRUE(player->isParked());
        }
        held([&] { player->play(); });
        picturesShown = 0;
        turn(60, [&] { return finishReason >= 0; });
        EXPECT_EQ(finishReason, int(ui::MovieFinishReason::PlaybackEnded));
        EXPECT_GE(picturesShown, 5) << "the movie did not play";
        EXPECT_GE(openings.load(), 1) << "no sound output was opened";
        EXPECT_EQ(openedOnMain.load(), 0) << "the main thread opened a sound output";
        EXPECT_LT(longestCall, frameGap + hiccup) << "a player's call held the main thread";
        EXPECT_LT(longestGap, frameGap + hiccup)
            << "the main thread was held between frames, " << longestGapAt << " s in";
        EXPECT_LT(lostPastFrames, hiccup);
        player = nullptr;
        foundation::AwaitedWork::waitForPending(60);
    }
}

INSTANTIATE_TEST_SUITE_P(Makers, MoviePlayerMakerTest,
    ::testing::Values(Maker {"SlowToLoad", build_paths::slowMaker, "its libraries were loading"},
        Maker {"Stopped", build_paths::stoppedMaker, "stopped"},
        Maker {"Silent", build_paths::silentMaker, "answered nothing within its bound"}),
    [](auto const& made) { return std::string(made.param.name); });

}
