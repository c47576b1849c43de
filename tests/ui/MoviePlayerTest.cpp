#include "MoviePlayerFixture.hpp"

#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LoopbackServer.hpp>
#include <support/LyingDecoder.hpp>
#include <support/MovieBoxes.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include <foundation/Thread.hpp>
#include <foundation/Timer.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieStream.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/MoviePlayerViewController.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

using base::Ref;
using test::Journal;
using ui::MoviePlayerController;
using Player = ui::MoviePlayerController;
using Entries = std::vector<std::string>;

namespace {

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(std::filesystem::path const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The player's picture as its view draws it, at scale pixels a point.
graphics::Image drawn(ui::View& view, float scale = 1) {
    ui::GraphicsContext context(view.bounds().size, scale);
    view.drawRect(context, view.bounds());
    return context.makeImage();
}

// The left edge of the red square along the picture's middle row, or -1. The encoder
// softens the square's edges by a pixel: positions compare within one (the square moves
// by more than two pixels a picture).
int blockLeft(graphics::Image const& image) {
    return test::TestMovie::squareLeft(image.pixels().data(), image.width(), image.height());
}

// An opener for the players that holds each open until the test lets it go, noting the
// thread it ran on; it is the players' again when the gate goes.
class GatedOpener {
public:
    GatedOpener() {
        MoviePlayerController::setOpener(
            [this](std::string const& path,
                std::shared_ptr<std::vector<std::uint8_t> const> const& data,
                std::atomic<bool> const& stop, std::string* error) {
                std::unique_lock lock(mutex_);
                ++opens_;
                openedOnMainThread_ = openedOnMainThread_ || foundation::Thread::isMainThread();
                released_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
                lock.unlock();
                return data ? media::MovieReader::openData(data, error, &stop)
                            : media::MovieReader::openFile(path, error, &stop);
            });
    }
    ~GatedOpener() {
        release();
        foundation::Thread::waitForDetachedThreads(30);
        MoviePlayerController::setOpener({});
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    int opens() {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    bool openedOnMainThread() {
        std::lock_guard lock(mutex_);
        return openedOnMainThread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int opens_ {0};
    bool openedOnMainThread_ {false};
    bool open_ {false};
};

class MoviePlayerTest : public test::MoviePlayerFixture {
protected:
    MoviePlayerTest() {
        auto failure = spec.write(movie);
        EXPECT_EQ(failure, "");
        token = foundation::NotificationCenter::defaultCenter().observe(
            "", [this](foundation::Notification const& n) {
                if (n.object() == player.get())
                    journal.add(describe(n));
            });
    }

    // The notification's name without the platform's prefixes, with the finish
    // reason and error code when it has them.
    static std::string describe(foundation::Notification const& n) {
        std::string name = n.name();
        for (std::string prefix : {"MPMoviePlayer", "MPMovie"}) {
            if (name.starts_with(prefix)) {
                name = name.substr(prefix.size());
                break;
            }
        }
        if (auto info = n.userInfo().dictionary()) {
            if (auto reason = info->find(Player::PlaybackDidFinishReasonUserInfoKey))
                name += " reason " + reason->stringValue();
            if (auto error = info->find(Player::ErrorUserInfoKey))
                name += " error " + error->dictionary()->objectForKey("code").stringValue();
        }
        return name;
    }
    // Plays player from the start in a view of the movie's own size.
    void playAtNaturalSize() {
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        player->play();
        settle();
        journal.take();
    }
    int shownBlockLeft() { return blockLeft(drawn(*player->pictureView())); }

    test::TempDir dir;
    test::TestMovie spec;
    std::filesystem::path movie = dir.path() / "Intro.mp4";
    Ref<MoviePlayerController> player = MoviePlayerController::create("file://" + movie.string());
    Journal journal;
    foundation::ObservationToken token;
};

}

TEST_F(MoviePlayerTest, PlayLoadsPlaysAndEndsOnTheRunLoop) {
    player->play();
    EXPECT_EQ(journal.take(), Entries {}) << "nothing is posted inside play";
    settle();
    EXPECT_EQ(journal.take(),
        (Entries {"LoadStateDidChangeNotification", "ContentPreloadDidFinishNotification",
            "DurationAvailableNotification", "PlaybackStateDidChangeNotification"}));
    EXPECT_EQ(
        player->loadState(), ui::MovieLoadState::Playable | ui::MovieLoadState::PlaythroughOK);
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    EXPECT_EQ(player->movieSourceType(), ui::MovieSourceType::File);
    run(1.9);
    EXPECT_EQ(journal.take(), Entries {});
    run(0.3);
    EXPECT_EQ(journal.take(),
        (Entries {"PlaybackStateDidChangeNotification", "PlaybackDidFinishNotification reason 0"}));
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), player->duration());
}

TEST_F(MoviePlayerTest, DurationAndNaturalSizeAreTheFilesOnceLoaded) {
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->naturalSize(), (graphics::Size {0, 0}));
    player->prepareToPlay();
    settle();
    // The sound's encoder may add a few milliseconds to the picture's two seconds.
    EXPECT_NEAR(player->duration(), 2, 0.1);
    EXPECT_EQ(player->naturalSize(), (graphics::Size {64, 48}));
}

TEST_F(MoviePlayerTest, TheViewShowsTheBlockWhereThePictureOfTheMomentHasIt) {
    playAtNaturalSize();
    double elapsed = 0;
    for (double at : {0.35, 1.55}) {
        run(at - elapsed);
        elapsed = at;
        EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(at), 1) << "at " << at << " s";
    }
    EXPECT_NE(spec.blockLeftAt(0.35), spec.blockLeftAt(1.55));
}

TEST_F(MoviePlayerTest, AMovieFromALoopbackServerPlaysTheSame) {
    test::LoopbackServer server;
    server.route("GET", "/ad.mp4", test::HttpResponse::text(readFile(movie), 200, "video/mp4"));
    player->setContentURL(server.url("/ad.mp4"));
    player->view()->setFrame(graphics::makeRect(0, 0, 64, 48));
    player->play();
    ASSERT_TRUE(loop().runUntil([&] { return player->isPreparedToPlay(); }, 10));
    settle();
    EXPECT_EQ(player->movieSourceType(), ui::MovieSourceType::Streaming);
    EXPECT_NEAR(player->duration(), 2, 0.1);
    run(0.45);
    EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(0.45), 1);
    run(1.0);
    EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(1.45), 1);
    run(1);
    ASSERT_FALSE(journal.entries.empty()) << "the movie never finished";
    EXPECT_EQ(journal.take().back(), "PlaybackDidFinishNotification reason 0");
}

TEST_F(MoviePlayerTest, ANetworkMovieThatIsNotThereEndsWithAnError) {
    test::LoopbackServer server;
    player->setContentURL(server.url("/missing.mp4"));
    player->play();
    ASSERT_TRUE(loop().runUntil(
        [&] {
            auto entries = journal.entries;
            return !entries.empty() && entries.back().starts_with("PlaybackDidFinish");
        },
        10));
    EXPECT_EQ(journal.take().back(), "PlaybackDidFinishNotification reason 1 error 3");
    EXPECT_FALSE(player->isPreparedToPlay());
}

TEST_F(MoviePlayerTest, PausingHoldsTheTimeAndThePicture) {
    playAtNaturalSize();
    run(0.5);
    player->pause();
    int const shown = shownBlockLeft();
    run(10);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.5);
    EXPECT_EQ(shownBlockLeft(), shown);
    settle();
    EXPECT_EQ(journal.take(), Entries {"PlaybackStateDidChangeNotification"});
    player->play();
    run(1.4);
    EXPECT_EQ(journal.take(), Entries {"PlaybackStateDidChangeNotification"});
    run(player->duration() - 1.9 + 0.05);
    EXPECT_EQ(journal.take(),
        (Entries {"PlaybackStateDidChangeNotification", "PlaybackDidFinishNotification reason 0"}));
}

TEST_F(MoviePlayerTest, SeekingLandsWhereAsked) {
    struct Case {
        bool playing;
        double to;
    };
    for (Case c : {Case {true, 1.25}, Case {true, 0.35}, Case {false, 1.65}}) {
        SCOPED_TRACE(c.to);
        player->stop();
        playAtNaturalSize();
        run(0.75);
        if (!c.playing)
            player->pause();
        player->setCurrentPlaybackTime(c.to);
        EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), c.to);
        if (!c.playing)
            player->play();
        run(0.01);
        EXPECT_NEAR(player->currentPlaybackTime(), c.to + 0.01, 1e-9);
        EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(c.to + 0.01), 1);
    }
    player->setCurrentPlaybackTime(99);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), player->duration());
}

TEST_F(MoviePlayerTest, AMovieThatCannotBePlayedEndsWithTheErrorReason) {
    std::string const whole = readFile(movie);
    auto fastStartMovie = dir.path() / "streamed.mp4";
    auto streamed = spec;
    streamed.fastStart = true;
    ASSERT_EQ(streamed.write(fastStartMovie), "");
    std::string const streamedBytes = readFile(fastStartMovie);
    std::string garbled = streamedBytes;
    for (std::size_t i = garbled.size() / 3; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5a);

    struct Case {
        char const* name;
        std::string bytes; // none: no file at all
        bool exists;
        char const* finish;
    };
    Case const cases[] = {
        {"missing", "", false, "PlaybackDidFinishNotification reason 1 error 1"},
        {"not a movie", "not really a movie", true,
            "PlaybackDidFinishNotification reason 1 error 1"},
        {"cut off before its index", whole.substr(0, whole.size() / 2), true,
            "PlaybackDidFinishNotification reason 1 error 1"},
        {"cut off after its index", streamedBytes.substr(0, streamedBytes.size() * 6 / 10), true,
            "PlaybackDidFinishNotification reason 1 error 2"},
        {"garbled pictures", garbled, true, "PlaybackDidFinishNotification reason 1 error 2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.path() / (std::string(c.name) + ".mp4");
        if (c.exists)
            writeFile(path, c.bytes);
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        run(3);
        auto entries = journal.take();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back(), c.finish);
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                      [](auto const& e) { return e.starts_with("PlaybackDidFinish"); }),
            1);
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
    }
}

TEST_F(MoviePlayerTest, StoppingMidwayLetsGoOfTheDecoderAndPlayStartsAgain) {
    playAtNaturalSize();
    run(1.05);
    EXPECT_TRUE(player->hasDecoder());
    player->stop();
    EXPECT_FALSE(player->hasDecoder());
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    run(5);
    EXPECT_EQ(journal.take(), Entries {"PlaybackStateDidChangeNotification"});
    player->play();
    run(0.15);
    EXPECT_TRUE(player->hasDecoder());
    EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(0.15), 1);
}

// The decoding process is the player's: prepareToPlay starts it, and the open takes it, so that
// no other starts; a stop ends it, before the open has taken it as after the movie loaded, and so
// does the player's end. Nothing is left running. A play after the stop opens the movie again
// and plays it from its start.
// A player prepared ahead of its play (a video ad waiting for its show) decodes its movie's
// first picture, keeps it on its view and parks: its decoder and its process go, and a process
// started ahead waits with it, not handed the movie, however long it waits. Its play shows that
// picture at once and opens the movie in that process: the next picture comes at its time (one
// frame of the movie later), the first to replace the parked one, no process made. Moved elsewhere
// before its play, it plays from there: the parked picture does not stand in for that moment's.
// Once it plays, it decodes ahead as it goes.
TEST_F(MoviePlayerTest, APlayerParkedAtItsFirstPictureRestsAndPlaysOnFromIt) {
    struct Case {
        char const* name;
        double movedTo; // where the player is moved before its play; negative: not moved
    };
    Case const cases[] {{"played from its parked picture", -1}, {"moved, then played", 0.5}};
    int const running = media::MovieReader::processesRunning();
    double const frame = 1.0 / spec.frameRate;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        player = MoviePlayerController::create("file://" + movie.string());
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        player->setShouldAutoplay(false);
        player->prepareToPlay();
        // On the manual clock the player's looks come as its time passes; the decoding, in real
        // time.
        auto const parked = [&] {
            for (int looks = 0; looks < 3000; ++looks) {
                if (player->isParked() && player->pictureView()->hasPicture())
                    return true;
                run(0.05);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        ASSERT_TRUE(parked());
        EXPECT_TRUE(player->pictureView()->isPicturePacked())
            << "its parked picture waits at four bytes a pixel";
        EXPECT_EQ(player->pictureView()->picture().width(), spec.width);
        EXPECT_EQ(shownBlockLeft(), spec.blockLeftAt(0));
        loop().runFor(0.3);
        // Its process is made on the making thread.
        foundation::AwaitedWork::waitForPending(openLimit);
        EXPECT_EQ(media::MovieReader::processesRunning(), running + 1)
            << "its decoding process did not wait with it";
        EXPECT_EQ(player->decodedPictureBytes(), 0u) << "it holds pictures besides its parked one";
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped) << "it played unasked";
        auto const started = media::MovieReader::processesStarted();
        double from = 0;
        if (c.movedTo >= 0) {
            player->setCurrentPlaybackTime(c.movedTo);
            EXPECT_FALSE(player->isParked());
            from = c.movedTo;
        }
        player->play();
        // The parked picture's view, as the play leaves it: the next picture is the first to
        // replace it, the parked one not shown again on the way.
        auto const parkedVersion = player->pictureView()->contentVersion();
        if (c.movedTo < 0) {
            EXPECT_EQ(shownBlockLeft(), spec.blockLeftAt(0)) << "the play hid the parked picture";
        }
        // The movie opens in the process that waited; on simulated time the clock then starts
        // with the picture of its moment.
        ASSERT_TRUE(loop().runUntil([&] { return player->hasDecoder(); }, 30));
        settle();
        EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(from), 1) << "the play hid the picture";
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
        if (c.movedTo < 0) {
            // The clock runs from the play: one frame on, the next picture is on show.
            run(frame);
            EXPECT_NEAR(player->currentPlaybackTime(), frame, 1e-6) << "the clock waited";
            EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(frame), 1) << "the next picture is late";
            EXPECT_NE(shownBlockLeft(), spec.blockLeftAt(0));
            EXPECT_FALSE(player->isParked());
            EXPECT_EQ(player->pictureView()->contentVersion(), parkedVersion + 1)
                << "a picture before the next was shown";
        }
        run(0.5);
        double const now = player->currentPlaybackTime();
        EXPECT_GE(now, from + 0.5 - 1e-6);
        // The picture of the moment, or the one before it where the moment's frame has not come.
        EXPECT_GE(shownBlockLeft(), spec.blockLeftAt(now - frame) - 1);
        EXPECT_LE(shownBlockLeft(), spec.blockLeftAt(now) + 1);
        std::size_t const picture = std::size_t(spec.width) * std::size_t(spec.height) * 4;
        EXPECT_TRUE(
            loop().runUntil([&] { return player->decodedPictureBytes() > 2 * picture; }, 30))
            << "the player decodes ahead once it plays";
        EXPECT_EQ(media::MovieReader::processesStarted(), started) << "the play made a process";
        player->stop();
        settle();
        EXPECT_EQ(media::MovieReader::processesRunning(), running);
    }
}

// A parked player played on the real clock, as a video ad's show plays it, over a movie of 30
// pictures a second: the pictures that replace the parked one (picture 0) are the movie's next ones
// in turn, picture 1 first, through the whole of its first second, whether the movie opens at once
// in the process that waited or late (its open held 0.4 s, as a busy machine may hold it: the clock
// waits at the parked picture meanwhile). The run loop is looked at every millisecond: a picture is
// passed over only where the loop itself turned late, more than a frame between two looks (the
// machine's doing, not the player's), and never the picture after the parked one once the movie
// opened late, which starts the clock.
TEST(MoviePlayerOnTheRealClock, APlayFromTheParkedPictureShowsEveryPictureAfterItInTurn) {
    using Clock = std::chrono::steady_clock;
    auto& loop = foundation::RunLoop::main();
    loop.reset();
    test::TempDir dir;
    test::TestMovie spec;
    // The square moves four pixels a picture: each picture is told from its neighbours.
    spec.width = 256;
    spec.frameRate = 30;
    auto const movie = dir.path() / "ad.mp4";
    ASSERT_EQ(spec.write(movie), "");
    struct Case {
        char const* name;
        double openHeld;
    };
    Case const cases[] {{"opened in the process that waited", 0}, {"opened 0.4 s late", 0.4}};
    double const frame = 1.0 / spec.frameRate;
    auto seconds = [begun = Clock::now()] {
        return std::chrono::duration<double>(Clock::now() - begun).count();
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = MoviePlayerController::create("file://" + movie.string());
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        player->setShouldAutoplay(false);
        player->prepareToPlay();
        ASSERT_TRUE(loop.runUntil([&] { return player->isParked(); }, 60));
        // The process started ahead as it parked is made meanwhile.
        foundation::AwaitedWork::waitForPending(30);
        EXPECT_EQ(std::lround(player->shownPictureTime() * spec.frameRate), 0);
        struct Held {
            explicit Held(double seconds) {
                if (seconds <= 0)
                    return;
                MoviePlayerController::setOpener(
                    [seconds](std::string const& path,
                        std::shared_ptr<std::vector<std::uint8_t> const> const&,
                        std::atomic<bool> const& stop, std::string* error) {
                        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                        return media::MovieReader::openFile(path, error, &stop);
                    });
            }
            ~Held() { MoviePlayerController::setOpener({}); }
        } const held {c.openHeld};
        auto* view = player->pictureView();
        struct Shown {
            long index;
            std::uint64_t version;
            // Since the look before it, in seconds.
            double gap;
        };
        std::vector<Shown> shown {{0, view->contentVersion(), 0}};
        player->play();
        double look = seconds();
        double const giveUp = look + 60;
        while (shown.back().index < spec.frameRate && seconds() < giveUp
            && player->playbackState() == ui::MoviePlaybackState::Playing) {
            loop.runFor(0.001);
            double const at = seconds();
            if (view->contentVersion() != shown.back().version) {
                long const index = std::lround(player->shownPictureTime() * spec.frameRate);
                EXPECT_NEAR(blockLeft(drawn(*view)), spec.blockLeft(int(index)), 1)
                    << "the picture on show is not picture " << index;
                shown.push_back({index, view->contentVersion(), at - look});
            }
            look = at;
        }
        ASSERT_GE(shown.back().index, spec.frameRate) << "the first second did not play";
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
        if (c.openHeld > 0) {
            EXPECT_EQ(shown[1].index, 1)
                << "the movie moved on past the picture after the parked one";
        }
        int passedOver = 0;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            long const pictures = shown[i].index - shown[i - 1].index;
            auto const replaced = long(shown[i].version - shown[i - 1].version);
            EXPECT_GT(pictures, 0) << "picture " << shown[i].index << " shown out of turn";
            if (pictures == replaced)
                continue;
            EXPECT_GT(shown[i].gap, frame) << "pictures " << shown[i - 1].index + 1 << " to "
                                           << shown[i].index - 1 << " passed over";
            passedOver += shown[i].gap > frame ? 1 : 0;
        }
        if (passedOver > 0)
            std::printf("[ %s ] pictures passed over %d times as the loop turned late\n", c.name,
                passedOver);
        player->stop();
        foundation::AwaitedWork::waitForPending(30);
    }
    loop.reset();
}

// A parked player on a window, played on the real clock: its movie moves on from the parked
// picture a picture's time after the view first draws it, never sooner, however long the frame
// that first shows it comes after the play (a view coming over the screen draws much in its first
// frame); drawn before the play, the picture is on the screen from the play; never drawn (a
// window whose frames have stopped), the movie moves on within a second all the same.
TEST(MoviePlayerOnTheRealClock, TheMovieMovesOnFromTheParkedPictureOnceItIsOnTheScreen) {
    using Clock = std::chrono::steady_clock;
    auto& loop = foundation::RunLoop::main();
    loop.reset();
    test::TempDir dir;
    test::TestMovie spec;
    spec.frameRate = 30;
    auto const movie = dir.path() / "ad.mp4";
    ASSERT_EQ(spec.write(movie), "");
    double const frame = 1.0 / spec.frameRate;
    struct Case {
        char const* name;
        // When the view is drawn after the play; below 0 before it, none: never.
        std::optional<double> drawnAfter;
        // The earliest and latest the next picture may come after the play.
        double earliest;
        double latest;
    };
    Case const cases[] {
        {"drawn 0.3 s after the play", 0.3, 0.3 + frame, 0.9},
        {"drawn before the play", -1, frame - 0.005, 0.9},
        {"never drawn", std::nullopt, 1, 1 + 5},
    };
    auto window = ui::Window::create({{0, 0}, {float(spec.width), float(spec.height)}});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = MoviePlayerController::create("file://" + movie.string());
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        window->addSubview(base::Ref<ui::View>(player->view()));
        player->setShouldAutoplay(false);
        player->prepareToPlay();
        ASSERT_TRUE(loop.runUntil([&] { return player->isParked(); }, 60));
        foundation::AwaitedWork::waitForPending(30);
        auto* view = player->pictureView();
        EXPECT_FALSE(view->isPictureDrawn());
        if (c.drawnAfter && *c.drawnAfter < 0)
            drawn(*view);
        auto const version = view->contentVersion();
        auto const played = Clock::now();
        auto since = [&] { return std::chrono::duration<double>(Clock::now() - played).count(); };
        player->play();
        bool drawnYet = c.drawnAfter && *c.drawnAfter < 0;
        while (view->contentVersion() == version && since() < 10) {
            loop.runFor(0.001);
            if (!drawnYet && c.drawnAfter && since() >= *c.drawnAfter) {
                drawn(*view);
                drawnYet = true;
            }
        }
        double const moved = since();
        ASSERT_NE(view->contentVersion(), version) << "the movie never moved on";
        EXPECT_EQ(std::lround(player->shownPictureTime() * spec.frameRate), 1);
        EXPECT_GE(moved, c.earliest);
        EXPECT_LE(moved, c.latest);
        player->view()->removeFromSuperview();
        player->stop();
        foundation::AwaitedWork::waitForPending(30);
    }
    loop.reset();
}

TEST_F(MoviePlayerTest, APlayerPreparedThenStoppedOrGoneLeavesNoDecodingProcess) {
    struct Case {
        char const* name;
        bool loaded;
        bool gone;
    };
    Case const cases[] {
        {"stopped while it loads", false, false},
        {"stopped once loaded", true, false},
        {"gone while it loads", false, true},
        {"gone once loaded", true, true},
    };
    int const running = media::MovieReader::processesRunning();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        player = MoviePlayerController::create("file://" + movie.string());
        player->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        player->setShouldAutoplay(false);
        auto const started = media::MovieReader::processesStarted();
        player->prepareToPlay();
        EXPECT_TRUE(player->hasDecodingProcessAhead());
        // Made on the making thread, the open not begun yet.
        foundation::AwaitedWork::waitForPending(openLimit);
        EXPECT_EQ(media::MovieReader::processesRunning(), running + 1);
        if (c.loaded) {
            settle();
            ASSERT_TRUE(player->hasDecoder());
            EXPECT_FALSE(player->hasDecodingProcessAhead()) << "the open did not take it";
            EXPECT_EQ(media::MovieReader::processesStarted(), started + 1)
                << "the open started a process of its own";
        }
        if (c.gone)
            player = nullptr;
        else
            player->stop();
        settle();
        EXPECT_EQ(media::MovieReader::processesRunning(), running);
        if (!player)
            continue;
        EXPECT_FALSE(player->hasDecoder());
        EXPECT_FALSE(player->hasDecodingProcessAhead());
        journal.take();
        player->play();
        settle();
        run(0.15);
        EXPECT_TRUE(player->hasDecoder());
        EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(0.15), 1);
        player->stop();
        settle();
        EXPECT_EQ(media::MovieReader::processesRunning(), running);
    }
}

// The maker of decoding processes lasts while a player holds it: made with the first process a
// player asks for, it is the one every player's process is copied from, it lingers after the
// last player goes (a player made meanwhile has its processes from it), and it ends (reaped) once
// its linger is over. A movie read with no player has its process started anew.
TEST_F(MoviePlayerTest, TheMakerOfDecodingProcessesLastsWhilePlayersHoldIt) {
    player = nullptr;
    settle();
    ASSERT_EQ(media::MovieMakerHold::holds(), 0) << "a player of another test is still held";
    // This test's maker lingers a minute, far past what the test takes, until the test shortens
    // it; the other tests of this program have it end with the last player.
    media::MovieMakerHold::setLinger(60);
    struct Restore {
        ~Restore() { media::MovieMakerHold::setLinger(0); }
    } const restore;
    EXPECT_TRUE(test::childProcesses(test::Children::Makers).empty());
    bool const copies = media::MovieReader::processesAreCopies();
    auto prepared = [this] {
        auto made = MoviePlayerController::create("file://" + movie.string());
        made->view()->setFrame(graphics::makeRect(0, 0, float(spec.width), float(spec.height)));
        made->setShouldAutoplay(false);
        made->prepareToPlay();
        settle();
        EXPECT_TRUE(made->hasDecoder());
        return made;
    };
    auto const programs = media::MovieReader::programsStarted();
    auto first = prepared();
    auto second = prepared();
    EXPECT_EQ(media::MovieMakerHold::holds(), 2);
    std::size_t const makers = copies ? 1 : 0;
    EXPECT_EQ(test::childProcesses(test::Children::Makers).size(), makers);
    // One program started for both: the maker (or, where processes are not copies, each
    // process's own).
    EXPECT_EQ(media::MovieReader::programsStarted(), programs + (copies ? 1 : 2));
    first = nullptr;
    settle();
    EXPECT_EQ(test::childProcesses(test::Children::Makers).size(), makers)
        << "the maker ended while a player held it";
    second = nullptr;
    settle();
    EXPECT_EQ(media::MovieMakerHold::holds(), 0);
    auto const lingering = test::childProcesses(test::Children::Makers);
    EXPECT_EQ(lingering.size(), makers) << "the maker ended at once with the last player";
    EXPECT_TRUE(test::childProcesses().empty());
    // A player made while it lingers has its process from it: no program started.
    auto const meanwhile = media::MovieReader::programsStarted();
    auto third = prepared();
    EXPECT_EQ(test::childProcesses(test::Children::Makers), lingering);
    EXPECT_EQ(media::MovieReader::programsStarted(), meanwhile + (copies ? 0 : 1));
    third = nullptr;
    settle();
    // Its linger over, it ends, reaped (ended, before its reaping, it no longer shows as a
    // maker).
    media::MovieMakerHold::setLinger(0.05);
    auto const gone = [] {
        return test::childProcesses(test::Children::Makers).empty()
            && test::childProcesses().empty();
    };
    for (int tries = 0; tries < 1000 && !gone(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(test::childProcesses(test::Children::Makers).empty())
        << "the maker outlived its linger";
    EXPECT_TRUE(test::childProcesses().empty());
    media::MovieMakerHold::setLinger(0);

    std::string error;
    auto const alone = media::MovieReader::programsStarted();
    auto reader = media::MovieReader::openFile(movie.string(), &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_TRUE(test::childProcesses(test::Children::Makers).empty())
        << "a maker made for a movie no player holds";
    EXPECT_EQ(media::MovieReader::programsStarted(), alone + 1);
    reader.reset();
    EXPECT_TRUE(test::childProcesses().empty());

    // A player made afterwards has a maker again.
    player = prepared();
    EXPECT_EQ(test::childProcesses(test::Children::Makers).size(), makers);
}

// A process started before the movie is known (prepareDecodingProcess) is kept when the content
// is set and is the one the movie plays in; one handed a movie goes with that movie's content.
TEST_F(MoviePlayerTest, AProcessStartedBeforeTheContentIsTheOneItsMoviePlaysIn) {
    // What an earlier test left to the making thread is made before the counts are taken.
    foundation::AwaitedWork::waitForPending(30);
    int const running = media::MovieReader::processesRunning();
    auto const started = media::MovieReader::processesStarted();
    player = MoviePlayerController::create("");
    player->prepareDecodingProcess();
    EXPECT_TRUE(player->hasDecodingProcessAhead());
    player->setContentURL("file://" + movie.string());
    EXPECT_TRUE(player->hasDecodingProcessAhead()) << "the content ended a process of no movie";
    playAtNaturalSize();
    run(0.15);
    EXPECT_NEAR(shownBlockLeft(), spec.blockLeftAt(0.15), 1);
    EXPECT_EQ(media::MovieReader::processesStarted(), started + 1);
    player->stop();
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    EXPECT_TRUE(player->hasDecodingProcessAhead());
    player->setContentURL("file://" + (dir.path() / "other.mp4").string());
    EXPECT_FALSE(player->hasDecodingProcessAhead()) << "a process handed the old movie was kept";
    settle();
    EXPECT_EQ(media::MovieReader::processesRunning(), running);
}

TEST_F(MoviePlayerTest, TheScalingModeDecidesWhereThePictureGoes) {
    struct Case {
        ui::MovieScalingMode mode;
        int left; // the picture's left edge in a view twice the movie's width
    };
    player->view()->setFrame(graphics::makeRect(0, 0, 128, 48));
    player->play();
    settle();
    run(0.05);
    for (Case c : {Case {ui::MovieScalingMode::AspectFit, 32}, Case {ui::MovieScalingMode::Fill, 0},
             Case {ui::MovieScalingMode::None, 32}}) {
        player->setScalingMode(c.mode);
        auto image = drawn(*player->pictureView());
        EXPECT_EQ(image.pixel(c.left - 1 < 0 ? 0 : c.left - 1, 2).b > 100, c.left == 0)
            << int(c.mode);
        EXPECT_GT(image.pixel(c.left + 1, 2).b, 100) << int(c.mode);
    }
}

// Whatever the view's size, orientation or scale changes to, the pictures decoded from then on
// come at the size in pixels it shows them at (never larger than the movie's own): the ones
// queued at the old size show until they are due, then only pictures of the new size.
TEST_F(MoviePlayerTest, AViewResizedWhileAMoviePlaysGetsTheNextPictureAtItsNewSize) {
    struct Case {
        char const* name;
        graphics::Rect frame;
        float scale; // the scale the view is drawn at
        media::MovieSize size;
    };
    Case const cases[] {
        {"landscape", graphics::makeRect(0, 0, 160, 120), 1, {160, 120}},
        {"turned upright", graphics::makeRect(0, 0, 100, 200), 1, {100, 75}},
        {"drawn at twice the scale", graphics::makeRect(0, 0, 100, 200), 2, {200, 150}},
        {"larger than the movie", graphics::makeRect(0, 0, 480, 360), 2, {320, 240}},
        {"smaller again", graphics::makeRect(0, 0, 40, 30), 2, {80, 60}},
    };
    spec.width = 320;
    spec.height = 240;
    spec.seconds = 6;
    spec.sound = false;
    ASSERT_EQ(spec.write(movie), "");
    player->view()->setFrame(graphics::makeRect(0, 0, 320, 240));
    player->play();
    settle();
    run(0.2);
    media::MovieSize shown {
        player->pictureView()->picture().width(), player->pictureView()->picture().height()};
    EXPECT_EQ(shown, (media::MovieSize {320, 240}));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        player->view()->setFrame(c.frame);
        drawn(*player->pictureView(), c.scale);
        // A picture's time at a time: the old size while the queue holds it, then the new one
        // from the first picture of that size on.
        bool arrived = false;
        for (int step = 0; step < 10; ++step) {
            run(0.1);
            auto const& picture = player->pictureView()->picture();
            media::MovieSize const now {picture.width(), picture.height()};
            if (arrived)
                EXPECT_EQ(now, c.size) << "a picture of the old size after one of the new";
            else if (now == c.size)
                arrived = true;
            else
                EXPECT_EQ(now, shown) << "neither size";
        }
        EXPECT_TRUE(arrived) << "the new size within the second that the queue holds at most";
        shown = c.size;
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    }
}

// The picture of each scaling mode, in a landscape and an upright view, comes at the size of its
// place in pixels, its pixels the movie's scaled down to it, and is drawn there 1:1.
TEST_F(MoviePlayerTest, EachScalingModeShowsThePictureScaledToItsPlaceInPixels) {
    struct Case {
        ui::MovieScalingMode mode;
        float width; // the view's, in points at scale 1
        float height;
        media::MovieSize size;
        graphics::Point origin; // where the picture's top left lies in the view
    };
    Case const cases[] {
        {ui::MovieScalingMode::AspectFit, 200, 100, {134, 100}, {33, 0}},
        {ui::MovieScalingMode::AspectFit, 100, 200, {100, 75}, {0, 63}},
        {ui::MovieScalingMode::AspectFill, 200, 100, {200, 150}, {0, -25}},
        {ui::MovieScalingMode::AspectFill, 100, 200, {266, 200}, {-83, 0}},
        {ui::MovieScalingMode::Fill, 200, 100, {200, 100}, {0, 0}},
        {ui::MovieScalingMode::Fill, 100, 200, {100, 200}, {0, 0}},
        {ui::MovieScalingMode::None, 200, 100, {320, 240}, {-60, -70}},
        {ui::MovieScalingMode::None, 100, 200, {320, 240}, {-110, -20}},
    };
    spec.width = 320;
    spec.height = 240;
    spec.sound = false;
    ASSERT_EQ(spec.write(movie), "");
    // The picture shown 0.35 s in, as the movie has it: the square over the ground.
    int const index = 3;
    auto source = [&](int x, int y) {
        int const top = (spec.height - test::TestMovie::blockSide) / 2;
        int const left = spec.blockLeft(index);
        bool const square = x >= left && x < left + test::TestMovie::blockSide && y >= top
            && y < top + test::TestMovie::blockSide;
        return square ? graphics::Rgba {230, 20, 20, 255} : graphics::Rgba {20, 20, 200, 255};
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " in " + std::to_string(int(c.width)) + " x "
            + std::to_string(int(c.height)));
        player = MoviePlayerController::create("file://" + movie.string());
        player->setScalingMode(c.mode);
        player->view()->setFrame(graphics::makeRect(0, 0, c.width, c.height));
        player->play();
        settle();
        run(0.35);
        auto const& picture = player->pictureView()->picture();
        ASSERT_EQ(picture.width(), c.size.width);
        ASSERT_EQ(picture.height(), c.size.height);
        EXPECT_EQ(picture.format(), graphics::Image::Format::BGRA8);
        // Each pixel against the movie's pixels under it, averaged over a grid of 4 x 4.
        double sum = 0;
        int far = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                int r = 0, g = 0, b = 0;
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        auto const p
                            = source(int((x + (i + 0.5) / 4) * spec.width / picture.width()),
                                int((y + (j + 0.5) / 4) * spec.height / picture.height()));
                        r += p.r;
                        g += p.g;
                        b += p.b;
                    }
                }
                auto const p = picture.pixel(x, y);
                int const error
                    = std::abs(p.r - r / 16) + std::abs(p.g - g / 16) + std::abs(p.b - b / 16);
                sum += error;
                far += error > 90 ? 1 : 0;
                EXPECT_EQ(p.a, 255);
            }
        }
        double const pixels = double(picture.width()) * picture.height();
        EXPECT_LT(sum / pixels, 12) << "the mean error over the three colours";
        EXPECT_LT(far, int(pixels / 100) + 8) << "pixels far from the movie's";
        // Drawn 1:1 where the mode places it.
        auto const image = drawn(*player->pictureView());
        for (auto at : {graphics::Point {c.width / 2, c.height / 2},
                 graphics::Point {c.width / 4, c.height / 3}}) {
            int const x = int(at.x);
            int const y = int(at.y);
            auto const inPicture = picture.pixel(x - int(c.origin.x), y - int(c.origin.y));
            auto const onScreen = image.pixel(x, y);
            EXPECT_NEAR(onScreen.r, inPicture.r, 2) << x << ", " << y;
            EXPECT_NEAR(onScreen.g, inPicture.g, 2) << x << ", " << y;
            EXPECT_NEAR(onScreen.b, inPicture.b, 2) << x << ", " << y;
        }
        player->stop();
    }
}

TEST_F(MoviePlayerTest, TheUserOrAStreamCanEndTheMovieWithAReasonOrAnError) {
    struct Case {
        std::function<void(MoviePlayerController&)> drive;
        std::string finish;
    };
    Case const cases[] = {
        {[](Player& p) { p.finishPlayback(ui::MovieFinishReason::UserExited); },
            "PlaybackDidFinishNotification reason 2"},
        {[](Player& p) { p.finishPlayback(); }, "PlaybackDidFinishNotification reason 0"},
        {[](Player& p) { p.failPlayback(-50, "lost"); },
            "PlaybackDidFinishNotification reason 1 error -50"},
    };
    for (auto const& c : cases) {
        player->play();
        settle();
        journal.take();
        c.drive(*player);
        settle();
        EXPECT_EQ(journal.take(), (Entries {"PlaybackStateDidChangeNotification", c.finish}));
    }
}

TEST_F(MoviePlayerTest, MissingFileEndsWithAnError) {
    player = MoviePlayerController::create((dir.path() / "absent.mp4").string());
    player->play();
    settle();
    EXPECT_EQ(journal.take(), Entries {"PlaybackDidFinishNotification reason 1 error 1"});
    EXPECT_EQ(player->loadState(), ui::MovieLoadState::Unknown);
    EXPECT_FALSE(player->isPreparedToPlay());
}

TEST_F(MoviePlayerTest, PreparingPlaysOnlyWhenAutoplayIsOn) {
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    settle();
    EXPECT_TRUE(player->isPreparedToPlay());
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
    player->setContentURL("file://" + movie.string());
    player->setShouldAutoplay(true);
    player->prepareToPlay();
    settle();
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    EXPECT_EQ(journal.take().at(3), "NowPlayingMovieDidChangeNotification");
}

TEST_F(MoviePlayerTest, SettingsThatChangePostTheirNotifications) {
    player->setScalingMode(ui::MovieScalingMode::AspectFit);
    player->setScalingMode(ui::MovieScalingMode::Fill);
    player->setFullscreen(true, true);
    player->setFullscreen(true, true);
    player->setFullscreen(false);
    settle();
    EXPECT_EQ(journal.take(),
        (Entries {"ScalingModeDidChangeNotification", "WillEnterFullscreenNotification",
            "DidEnterFullscreenNotification", "WillExitFullscreenNotification",
            "DidExitFullscreenNotification"}));
}

TEST_F(MoviePlayerTest, PlayerDroppedWhilePlayingPostsNothingMore) {
    player->play();
    settle();
    journal.take();
    base::WeakRef<MoviePlayerController> weak(player);
    player = nullptr;
    EXPECT_FALSE(weak);
    run(10);
    EXPECT_EQ(journal.take(), Entries {});
}

// A movie whose header takes long to read (a large download, a slow disk) holds up no frame:
// the loop turns meanwhile, and the load notifications come once the header is in.
TEST_F(MoviePlayerTest, ASlowOpenHoldsUpNoFrame) {
    GatedOpener opener;
    int frames = 0;
    auto timer = foundation::Timer::scheduledTimer(
        1.0 / 60, [&](foundation::Timer&) { ++frames; }, true);
    player->play();
    ASSERT_TRUE(loop().runUntil([&] { return opener.opens() > 0; }, 30));
    loop().runFor(0.5);
    EXPECT_GE(frames, 29);
    EXPECT_FALSE(opener.openedOnMainThread());
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_EQ(player->loadState(), ui::MovieLoadState::Unknown);
    EXPECT_EQ(journal.take(), Entries {});
    opener.release();
    settle();
    EXPECT_EQ(journal.take(),
        (Entries {"LoadStateDidChangeNotification", "ContentPreloadDidFinishNotification",
            "DurationAvailableNotification", "PlaybackStateDidChangeNotification"}));
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    timer->invalidate();
}

// Stopped, or given other content, while its header is read, the player drops what the open
// finds: nothing loads or plays.
TEST_F(MoviePlayerTest, AnOpenOverTakenByAStopOrOtherContentComesToNothing) {
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "other content");
        GatedOpener opener;
        player = MoviePlayerController::create("file://" + movie.string());
        player->play();
        ASSERT_TRUE(loop().runUntil([&] { return opener.opens() > 0; }, 30));
        if (stop)
            player->stop();
        else
            player->setContentURL("file://" + (dir.path() / "absent.mp4").string());
        opener.release();
        foundation::Thread::waitForDetachedThreads(30);
        settle();
        run(3);
        EXPECT_FALSE(player->isPreparedToPlay());
        EXPECT_FALSE(player->hasDecoder());
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
        for (auto const& entry : journal.take())
            EXPECT_NE(entry, "LoadStateDidChangeNotification");
    }
}

// Finished or failed while its header is read (or before the read has begun), the player drops
// the load with the movie: after the finish nothing comes of it, neither the load notifications
// nor autoplay nor, for content that cannot be opened, a second finish. Play afterwards loads
// the movie anew.
TEST_F(MoviePlayerTest, AnEndDuringTheOpenIsTheLastNotification) {
    struct Case {
        char const* name;
        bool openBegun; // the worker holds the open when the movie ends
        bool absent; // content that cannot be opened
        std::function<void(MoviePlayerController&)> end;
        std::string finish;
    };
    auto userExit = [](Player& p) { p.finishPlayback(ui::MovieFinishReason::UserExited); };
    Case const cases[] = {
        {"user exit while the open is held", true, false, userExit,
            "PlaybackDidFinishNotification reason 2"},
        {"end while the open is held", true, false, [](Player& p) { p.finishPlayback(); },
            "PlaybackDidFinishNotification reason 0"},
        {"failure while the open is held", true, false,
            [](Player& p) { p.failPlayback(-50, "lost"); },
            "PlaybackDidFinishNotification reason 1 error -50"},
        {"user exit before the open begins", false, false, userExit,
            "PlaybackDidFinishNotification reason 2"},
        {"user exit while the open of a missing file is held", true, true, userExit,
            "PlaybackDidFinishNotification reason 2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        GatedOpener opener;
        auto const path = dir.path() / (c.absent ? "absent.mp4" : "Intro.mp4");
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        if (c.openBegun) {
            ASSERT_TRUE(loop().runUntil([&] { return opener.opens() > 0; }, 30));
        }
        c.end(*player);
        runDue();
        EXPECT_EQ(journal.take(), Entries {c.finish});
        opener.release();
        foundation::Thread::waitForDetachedThreads(30);
        settle();
        run(3);
        EXPECT_EQ(journal.take(), Entries {});
        EXPECT_EQ(opener.opens(), c.openBegun ? 1 : 0);
        EXPECT_FALSE(player->isPreparedToPlay());
        EXPECT_EQ(player->loadState(), ui::MovieLoadState::Unknown);
        EXPECT_EQ(player->naturalSize(), (graphics::Size {0, 0}));
        EXPECT_FALSE(player->hasDecoder());
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
        if (c.absent)
            continue;
        player->play();
        settle();
        EXPECT_EQ(journal.take(),
            (Entries {"LoadStateDidChangeNotification", "ContentPreloadDidFinishNotification",
                "DurationAvailableNotification", "PlaybackStateDidChangeNotification"}));
        EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    }
}

// A player let go while its header is read is gone at once: the open's result, whether it comes
// after or is already waiting on the main loop, finds no player to hand the reader to, and
// nothing is posted in the player's name.
TEST_F(MoviePlayerTest, APlayerDroppedDuringItsOpenPostsNothingMore) {
    Entries posted;
    auto everyMovieNotification = foundation::NotificationCenter::defaultCenter().observe(
        "", [&](foundation::Notification const& n) {
            if (n.name().starts_with("MPMovie"))
                posted.push_back(describe(n));
        });
    for (bool resultWaiting : {false, true}) {
        SCOPED_TRACE(resultWaiting ? "result waiting on the loop" : "open held");
        GatedOpener opener;
        player = MoviePlayerController::create("file://" + movie.string());
        player->play();
        ASSERT_TRUE(loop().runUntil([&] { return opener.opens() > 0; }, 30));
        if (resultWaiting) {
            opener.release();
            foundation::Thread::waitForDetachedThreads(30);
        }
        base::WeakRef<MoviePlayerController> weak(player);
        player = nullptr;
        EXPECT_FALSE(weak) << "nothing but the test holds the player";
        opener.release();
        foundation::Thread::waitForDetachedThreads(30);
        settle();
        run(3);
        EXPECT_EQ(posted, Entries {});
    }
}

// A network movie is read from memory on the worker too.
TEST_F(MoviePlayerTest, ADownloadedMovieIsOpenedOffTheMainThread) {
    GatedOpener opener;
    test::LoopbackServer server;
    server.route("GET", "/ad.mp4", test::HttpResponse::text(readFile(movie), 200, "video/mp4"));
    player->setContentURL(server.url("/ad.mp4"));
    player->play();
    // The download comes through the main loop, then the open begins.
    ASSERT_TRUE(loop().runUntil([&] { return opener.opens() > 0; }, 30));
    EXPECT_FALSE(player->isPreparedToPlay());
    opener.release();
    ASSERT_TRUE(loop().runUntil([&] { return player->isPreparedToPlay(); }, 30));
    EXPECT_FALSE(opener.openedOnMainThread());
}

TEST_F(MoviePlayerTest, MovieScreenShowsThePlayerFullSize) {
    auto screen = ui::MoviePlayerViewController::create("file://" + movie.string());
    window->setRootViewController(screen);
    auto moviePlayer = screen->moviePlayer();
    EXPECT_EQ(moviePlayer->view()->superview(), screen->view());
    EXPECT_EQ(moviePlayer->view()->frame(), window->bounds());
    EXPECT_EQ(moviePlayer->pictureView()->frame(), window->bounds());
    EXPECT_EQ(moviePlayer->controlStyle(), ui::MovieControlStyle::Fullscreen);
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
}

// The last picture stays on show after the movie ends, the decoder kept with it; when the
// player lets go of the decoder (a stop, other content, the player gone) the picture goes with
// it, its buffer back in the decoder's pool, whose pages go back to the system.
TEST_F(MoviePlayerTest, TheLastPictureStaysAfterTheEndAndGoesWithTheDecoder) {
    struct Case {
        char const* name;
        std::function<void(Ref<MoviePlayerController>&)> letGo;
    };
    Case const cases[] {
        {"stopped", [](Ref<MoviePlayerController>& p) { p->stop(); }},
        {"given other content",
            [this](Ref<MoviePlayerController>& p) {
                p->setContentURL("file://" + (dir.path() / "other.mp4").string());
            }},
        {"gone", [](Ref<MoviePlayerController>& p) { p = nullptr; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        player = MoviePlayerController::create("file://" + movie.string());
        playAtNaturalSize();
        ASSERT_TRUE(player->isPreparedToPlay()) << "the movie did not open";
        run(spec.seconds + 0.2);
        ASSERT_FALSE(journal.entries.empty()) << "the movie never finished";
        EXPECT_EQ(journal.take().back(), "PlaybackDidFinishNotification reason 0");
        EXPECT_TRUE(player->hasDecoder());
        Ref<ui::MoviePictureView> view(player->pictureView());
        EXPECT_NEAR(shownBlockLeft(), spec.blockLeft(spec.pictureCount() - 1), 1);
        c.letGo(player);
        EXPECT_TRUE(view->picture().isEmpty());
        if (player) {
            EXPECT_FALSE(player->hasDecoder());
        }
        settle();
        journal.take();
    }
}

// A movie whose muxer wrote each period's sound ahead of its pictures (the same samples at the
// same times as the movie made, placed anew): on simulated time the player shows every picture
// at its time, the sound read a period ahead holding none back.
TEST_F(MoviePlayerTest, EveryPictureShowsAtItsTimeWhenEachPeriodsSoundIsWrittenFirst) {
    struct Case {
        char const* name;
        int width;
        int height;
        double chunkSeconds;
    };
    Case const cases[] {
        {"720p in chunks of one second", 1280, 720, 1},
        {"720p in chunks of half a second", 1280, 720, 0.5},
        {"full HD in chunks of one second", 1920, 1080, 1},
        {"full HD in chunks of half a second", 1920, 1080, 0.5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMovie made;
        made.seconds = 3;
        made.width = c.width;
        made.height = c.height;
        made.frameRate = 30;
        made.h264 = true;
        made.soundRate = 44100;
        auto const madePath = dir.path() / "made.mp4";
        ASSERT_EQ(made.write(madePath), "");
        auto const bytes
            = test::boxes::withSamplesInChunks(readFile(madePath), c.chunkSeconds, "soun");
        ASSERT_FALSE(bytes.empty());
        auto const path = dir.path() / "chunked.mp4";
        writeFile(path, bytes);
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        ASSERT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
        // Halfway through each picture's time, its picture is on show.
        double elapsed = 0;
        int shown = 0;
        for (int i = 0; i < made.pictureCount(); ++i) {
            double const at = (i + 0.5) / made.frameRate;
            run(at - elapsed);
            elapsed = at;
            auto const& picture = player->pictureView()->picture();
            if (picture.isEmpty()
                || std::abs(test::TestMovie::squareLeft(picture.pixels().data(), picture.width(),
                                picture.height(), test::TestMovie::Layout::BGRA)
                       - made.blockLeft(i))
                    > 1) {
                ADD_FAILURE() << "picture " << i << " is not on show at " << at << " s";
                break;
            }
            ++shown;
        }
        EXPECT_EQ(shown, made.pictureCount());
        player->stop();
    }
}

// A decoding process slow to answer its first step (a busy machine starting it): the clock holds
// at the start until the first picture is there, which shows first, and every picture after it
// shows at its time from there; the movie ends its duration after the first picture showed.
TEST_F(MoviePlayerTest, TheClockStartsWhenTheFirstPictureShowsHoweverLateItComes) {
    test::ScopedEnvironment decoder("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
    auto const late = dir.path() / "late.mp4";
    test::lying::writeMovie(late, "pictures at their times, the first late", dir.path());
    // The fake's picture i is all grey 10 + 20 i; -1 while none is on show.
    auto shown = [this] {
        auto const& picture = player->pictureView()->picture();
        return picture.isEmpty() ? -1 : (picture.pixel(0, 0).r - 10) / 20;
    };
    player = MoviePlayerController::create("file://" + late.string());
    player->play();
    settle();
    ASSERT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    journal.take();
    for (double waited = 0; shown() < 0 && waited < 5; waited += 0.01) {
        ASSERT_EQ(player->currentPlaybackTime(), 0) << "the clock holds until the picture is there";
        run(0.01);
    }
    ASSERT_EQ(shown(), 0) << "the movie's first picture shows first";
    double elapsed = player->currentPlaybackTime();
    EXPECT_LE(elapsed, 0.01 + 1e-9) << "the clock started as the first picture showed";
    for (int i = 0; i < 10; ++i) {
        double const at = (i + 0.5) / 10;
        run(at - elapsed);
        elapsed = at;
        EXPECT_EQ(shown(), i) << "at " << at << " s";
    }
    EXPECT_EQ(journal.take(), Entries {});
    run(1 - elapsed + 0.05);
    EXPECT_EQ(journal.take(),
        (Entries {"PlaybackStateDidChangeNotification", "PlaybackDidFinishNotification reason 0"}));
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 1);
}

// The picture view hands back the picture it replaces, pixels and all, for the player to give
// its buffer back to the decoder; the first replaces nothing.
TEST(MoviePictureView, ReplacingAPictureHandsBackTheOneItReplaced) {
    auto view = ui::MoviePictureView::create();
    auto picture = [](std::uint8_t grey) {
        return graphics::Image(2, 2, graphics::Image::Format::RGBA8,
            graphics::AlphaInfo::NoneSkipLast, graphics::Image::Pixels(16, grey));
    };
    auto const version = view->contentVersion();
    EXPECT_TRUE(view->replacePicture(picture(10)).isEmpty());
    auto const* first = view->picture().pixels().data();
    auto replaced = view->replacePicture(picture(20));
    EXPECT_EQ(replaced.pixels().data(), first) << "the same pixels, not a copy";
    EXPECT_EQ(replaced.pixel(0, 0).r, 10);
    EXPECT_EQ(view->picture().pixel(1, 1).r, 20);
    EXPECT_EQ(view->contentVersion(), version + 2) << "each picture is drawn anew";
}

// A picture that may wait long for its show (a parked player's) is kept at three bytes a pixel
// when it is an opaque movie picture (B, G, R and an X of 255): drawn 1:1 it is written from its
// three bytes, the same pixels as the picture drawn whole, and stays packed; drawn scaled, or
// asked for, it comes back whole, byte for byte. Any other picture is kept as it is. Replaced or
// let go of, a packed picture answers none (it was never a decoder's buffer).
TEST(MoviePictureView, APictureKeptPackedIsDrawnAsThePictureItself) {
    using Format = graphics::Image::Format;
    struct Case {
        char const* name;
        Format format;
        graphics::AlphaInfo alpha;
        std::uint8_t lastX; // the fourth byte of the last pixel; every other pixel's is 255
        bool packs;
    };
    Case const cases[] {
        {"a movie's picture", Format::BGRA8, graphics::AlphaInfo::NoneSkipFirst, 255, true},
        {"one X byte not 255", Format::BGRA8, graphics::AlphaInfo::NoneSkipFirst, 7, false},
        {"with alpha", Format::BGRA8, graphics::AlphaInfo::PremultipliedFirst, 255, false},
        {"R, G, B order", Format::RGBA8, graphics::AlphaInfo::NoneSkipLast, 255, false},
    };
    int const width = 7;
    int const height = 75;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        graphics::Image::Pixels bytes(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 37 + 11);
        bytes.back() = c.lastX;
        graphics::Image const original(width, height, c.format, c.alpha, bytes);
        auto made = [&] {
            auto view = ui::MoviePictureView::create();
            view->setFrame(graphics::makeRect(0, 0, float(width), float(height)));
            return view;
        };
        auto drawn = [&](ui::MoviePictureView& view, float scale) {
            ui::GraphicsContext context({float(width), float(height)}, scale);
            view.drawRect(context, view.bounds());
            return context.makeImage();
        };
        auto same = [](std::span<std::uint8_t const> a, std::span<std::uint8_t const> b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        };
        auto plain = made();
        plain->setPicture(original);

        auto view = made();
        auto const version = view->contentVersion();
        view->setPictureKeptPacked(original);
        EXPECT_EQ(view->contentVersion(), version + 1) << "a new picture is drawn anew";
        EXPECT_TRUE(view->hasPicture());
        EXPECT_EQ(view->isPicturePacked(), c.packs);
        EXPECT_EQ(view->pictureRect(1), plain->pictureRect(1)) << "placed as the picture is";
        EXPECT_TRUE(same(drawn(*view, 1).pixels(), drawn(*plain, 1).pixels()))
            << "drawn 1:1 otherwise than the picture itself";
        EXPECT_EQ(view->isPicturePacked(), c.packs) << "unpacked to be drawn 1:1";
        EXPECT_TRUE(same(drawn(*view, 2).pixels(), drawn(*plain, 2).pixels()))
            << "drawn scaled otherwise than the picture itself";
        EXPECT_FALSE(view->isPicturePacked()) << "drawn scaled from what it kept";
        EXPECT_EQ(view->picture().format(), c.format);
        EXPECT_EQ(view->picture().alphaInfo(), c.alpha);
        EXPECT_TRUE(same(view->picture().pixels(), bytes)) << "not the same bytes";

        auto asked = made();
        asked->setPictureKeptPacked(original);
        EXPECT_TRUE(same(asked->picture().pixels(), bytes)) << "asked for, not the same bytes";
        EXPECT_FALSE(asked->isPicturePacked());
        for (bool const byNone : {false, true}) {
            auto replaced = made();
            replaced->setPictureKeptPacked(original);
            auto const back = replaced->replacePicture(byNone ? graphics::Image {} : original);
            EXPECT_EQ(back.pixels().size(), c.packs ? 0u : bytes.size()) << "by none: " << byNone;
            EXPECT_FALSE(replaced->isPicturePacked());
            EXPECT_EQ(replaced->hasPicture(), !byNone);
        }
    }
}
