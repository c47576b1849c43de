#include <ads/meridian/MERJSONVideoAdView.hpp>
#include <ads/meridian/MERPreparedVideo.hpp>
#include <ads/meridian/MERVideoCache.hpp>

#include "MeridianTestSupport.hpp"

#include <foundation/AwaitedWork.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Thread.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieTeardown.hpp>
#include <support/Child.hpp>
#include <support/LoopbackServer.hpp>
#include <support/TestMovie.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using ads::meridian::MERJSONAd;
using ads::meridian::MERJSONVideoAdView;

namespace {

std::string readFile(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void writeFile(std::string const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RecordingDelegate final : public ads::meridian::MERJSONVideoAdViewDelegate {
public:
    void videoAdFailed(MERJSONVideoAdView&) override { add("failed"); }
    void videoAdSucceeded(MERJSONVideoAdView&) override { add("succeeded"); }
    void videoAdWillClose(MERJSONVideoAdView&) override { add("willClose"); }
    void videoAdDidAppear(MERJSONVideoAdView&) override { add("didAppear"); }
    void videoAdWillAppear(MERJSONVideoAdView&) override { add("willAppear"); }
    void videoAdFinished(
        MERJSONVideoAdView&, ui::MoviePlayerController*, bool refresh, bool log) override {
        add(std::string("finished refresh=") + (refresh ? "1" : "0") + " log=" + (log ? "1" : "0"));
    }
    void videoAdStarted(MERJSONVideoAdView&, ui::MoviePlayerController&) override {
        add("started");
    }
    void videoAdLoadOnCompletionWithRequest(
        MERJSONVideoAdView&, foundation::URLRequest const& request, int orientation) override {
        add("completion " + request.URL() + " " + std::to_string(orientation));
    }
    void videoAdLoadOnCompletionWithHTML(
        MERJSONVideoAdView&, std::string const& html, int orientation) override {
        add("completion html " + html + " " + std::to_string(orientation));
    }
    void videoAdDidLoadNewAd(MERJSONVideoAdView&, MERJSONAd&) override { add("newAd"); }
    void videoCacheFailed(MERJSONVideoAdView&) override { add("cacheFailed"); }
    void videoCacheSucceeded(MERJSONVideoAdView&) override { add("cacheSucceeded"); }

    void add(std::string event) { events.push_back(std::move(event)); }
    std::vector<std::string> events;
};

class MERJSONVideoAdViewTest : public test::MeridianTest {
protected:
    MERJSONVideoAdViewTest() {
        server.route("GET", "/video.mp4", test::HttpResponse::text(movieBytes(), 200, "video/mp4"));
        for (auto path : {"/t2", "/t2b", "/t3"})
            pixels.route("GET", path, test::HttpResponse::text("", 200));
        window->makeKeyAndVisible();
        caching = foundation::NotificationCenter::defaultCenter().observe(
            MERJSONVideoAdView::cachingBeganNotification,
            [this](foundation::Notification const&) { delegate.add("cachingBegan"); });
    }

    base::Ref<MERJSONAd> adWith(std::string const& extra = {}) {
        auto json = R"({"type":"video","video":{"id":"v1","content-url":")"
            + server.url("/video.mp4")
            + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":5,"showCountdownHUD":true,)"
            + R"("log":[{"time":"2","urls":[")" + pixels.url("/t2") + R"(",")" + pixels.url("/t2b")
            + R"("]},{"time":"3","urls":[")" + pixels.url("/t3") + R"("]},)"
            + R"({"time":4,"urls":[")" + pixels.url("/never") + R"("]}])" + extra + "}}";
        return MERJSONAd::initWithJSONAd(
            foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
            nullptr);
    }
    void waitForEvent(std::string const& event) {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                return std::find(delegate.events.begin(), delegate.events.end(), event)
                    != delegate.events.end();
            },
            test::movieWorkLimit));
    }
    // Caches the ad's video, then loads it again: the player is on screen.
    void play(std::string const& extra = {}) {
        view->setAd(adWith(extra));
        view->loadFullScreenVideoFromURL("ignored");
        if (!view->player()) {
            waitForEvent("cacheSucceeded");
            view->setAd(adWith(extra));
            view->loadFullScreenVideoFromURL("ignored");
        }
        ASSERT_GE(delegate.events.size(), 4u);
        delegate.events.erase(delegate.events.begin(),
            std::find(delegate.events.end() - 4, delegate.events.end(), "newAd"));
        ASSERT_NE(view->player(), nullptr);
        // The movie's header is read on a worker thread; the clock stands still meanwhile.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return view->player() && view->player()->isPreparedToPlay(); },
            test::movieWorkLimit));
    }
    // The ad's movie: five seconds of the test movie, made once.
    static std::string const& movieBytes() {
        static std::string const bytes = test::TestMovie {.seconds = 5}.bytes();
        return bytes;
    }
    // The requests for the ad's video the server has had.
    std::size_t videoRequestCount() const {
        auto requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(),
            [](test::HttpRequest const& request) { return request.path == "/video.mp4"; }));
    }
    std::vector<std::string> pixelPaths() const {
        std::vector<std::string> paths;
        for (auto const& request : pixels.requests())
            paths.push_back(request.path);
        return paths;
    }
    // Runs the loop until count pixels have come.
    bool waitForPixels(std::size_t count) {
        return foundation::RunLoop::main().runUntil(
            [&] { return pixels.requestCount() >= count; }, 10);
    }
    // Lets the pixels' replies come back, so no connection is left running.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            foundation::RunLoop::main().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string countdown() const {
        auto* label = view->overlay() ? view->overlay()->countdownLabel() : nullptr;
        return label ? label->text() : "";
    }

    test::LoopbackServer server;
    test::LoopbackServer pixels;
    RecordingDelegate delegate;
    // The game's key window: as wide as the landscape phone screen.
    base::Ref<ui::Window> window = ui::Window::create({{0, 0}, {480, 320}});
    base::Ref<MERJSONVideoAdView> view
        = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
    foundation::ObservationToken caching;
};

}

TEST_F(MERJSONVideoAdViewTest, AVideoNotCachedFailsOnceAndDownloads) {
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"newAd", "cachingBegan", "failed"}));
    EXPECT_EQ(view->player(), nullptr);
    waitForEvent("cacheSucceeded");
    EXPECT_EQ(delegate.events,
        (std::vector<std::string> {"newAd", "cachingBegan", "failed", "cacheSucceeded"}));
    ASSERT_NE(view->cache(), nullptr);
    EXPECT_TRUE(view->cache()->isDownloadComplete());
}

TEST_F(MERJSONVideoAdViewTest, ADownloadThatFailsIsReported) {
    server.route("GET", "/video.mp4", test::HttpResponse::dropped());
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheFailed");
    EXPECT_EQ(view->player(), nullptr);
}

// While the ad's movie downloads, the maker of decoding processes is held, whatever the download
// takes, so that the player made once the movie is cached finds the maker there rather than its
// linger's end; the hold goes with the download, cached (the player holds the maker then) or
// failed (nothing does).
TEST_F(MERJSONVideoAdViewTest, TheMakerIsHeldWhileTheMovieDownloads) {
    struct Case {
        char const* what;
        bool fails;
        int heldAfter;
    };
    // The failed download first: the movie is not cached by it, and the next one downloads it.
    Case const cases[] = {
        {"the download fails", true, 0},
        {"the movie is cached", false, 1},
    };
    // No player held from an earlier test.
    ads::meridian::MERPreparedVideo::shared().drop();
    ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
    int const before = media::MovieMakerHold::holds();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The movie's reply waits until the test lets it go (a minute at most).
        auto go = std::make_shared<std::atomic<bool>>(false);
        server.route("GET", "/video.mp4", [go, fails = c.fails](test::HttpRequest const&) {
            for (int waited = 0; !*go && waited < 6000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return fails ? test::HttpResponse::dropped()
                         : test::HttpResponse::text(movieBytes(), 200, "video/mp4");
        });
        delegate.events.clear();
        view->setAd(adWith());
        view->loadFullScreenVideoFromURL("ignored");
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return media::MovieMakerHold::holds() == before + 1; }, 30))
            << "the maker is not held while the movie downloads";
        *go = true;
        waitForEvent(c.fails ? "cacheFailed" : "cacheSucceeded");
        ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
        EXPECT_EQ(media::MovieMakerHold::holds(), before + c.heldAfter);
    }
}

TEST_F(MERJSONVideoAdViewTest, ACachedVideoPlaysCountsDownAndSendsEachTimedEntryOnce) {
    ASSERT_NO_FATAL_FAILURE(play());
    EXPECT_EQ(delegate.events,
        (std::vector<std::string> {"newAd", "succeeded", "willAppear", "didAppear"}));
    EXPECT_EQ(countdown(), "5 seconds remaining...");
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
    auto* playerView = view->player()->view();
    EXPECT_EQ(playerView->superview(), window.get());
    EXPECT_EQ(view->overlay()->superview(), playerView);

    std::vector<std::string> countdowns;
    for (int second = 1; second <= 4; ++second) {
        foundation::RunLoop::main().runFor(1);
        countdowns.push_back(countdown());
        if (second == 3) {
            // The tick that ended second 2 sent its entries. The viewer scrubs back into second
            // 1: second 2 comes round again.
            view->player()->setCurrentPlaybackTime(1.5);
        }
    }
    EXPECT_EQ(delegate.events[4], "started");
    EXPECT_EQ(countdowns,
        (std::vector<std::string> {"4 seconds remaining...", "3 seconds remaining...",
            "2 seconds remaining...", "2 seconds remaining..."}));
    foundation::RunLoop::main().runFor(3);
    ASSERT_TRUE(waitForPixels(3));
    foundation::RunLoop::main().runFor(1);
    auto sent = pixelPaths();
    std::sort(sent.begin(), sent.end());
    // Each entry once, none for the entry whose time is a number.
    EXPECT_EQ(sent, (std::vector<std::string> {"/t2", "/t2b", "/t3"}));
    settle();
    EXPECT_EQ(delegate.events.back(), "finished refresh=1 log=1");
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    EXPECT_FALSE(view->isPlaybackTimerRunning());
}

TEST_F(MERJSONVideoAdViewTest, ARestartSendsTheTimedEntriesAgain) {
    ASSERT_NO_FATAL_FAILURE(play());
    // The tick that ends second 2 sends its entries.
    foundation::RunLoop::main().runFor(3.5);
    view->restartVideo();
    EXPECT_FALSE(view->overlay()->isVideoFinishedPlaying());
    foundation::RunLoop::main().runFor(3.2);
    ASSERT_TRUE(waitForPixels(4));
    auto sent = pixelPaths();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "/t2"), 2);
    settle();
}

TEST_F(MERJSONVideoAdViewTest, FinishReasonsEndTheVideoAsTheyShould) {
    struct Case {
        char const* name;
        ui::MovieFinishReason reason;
        long errorCode;
        std::vector<std::string> events;
        bool redownloads;
    };
    std::vector<Case> cases {
        {"ended", ui::MovieFinishReason::PlaybackEnded, 0,
            {"willClose", "finished refresh=1 log=1"}, false},
        {"user exited", ui::MovieFinishReason::UserExited, 0,
            {"willClose", "finished refresh=1 log=1"}, false},
        {"unplayable file", ui::MovieFinishReason::PlaybackError, -50, {"willClose"}, true},
        {"other error", ui::MovieFinishReason::PlaybackError, -11800, {"willClose"}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(play());
        foundation::RunLoop::main().runFor(1);
        delegate.events.clear();
        auto downloads = videoRequestCount();
        if (c.reason == ui::MovieFinishReason::PlaybackError)
            view->player()->failPlayback(c.errorCode, "broken");
        else
            view->player()->finishPlayback(c.reason);
        foundation::RunLoop::main().runFor(0.5);
        EXPECT_EQ(view->player(), nullptr);
        EXPECT_FALSE(view->isPlaybackTimerRunning());
        ASSERT_NE(view->cache(), nullptr);
        if (c.redownloads) {
            // The video is fetched again; on a loopback server the download may
            // already have ended within the half second.
            waitForEvent("cacheSucceeded");
            EXPECT_EQ(videoRequestCount(), downloads + 1);
            auto expected = c.events;
            expected.push_back("cacheSucceeded");
            EXPECT_EQ(delegate.events, expected);
        } else {
            EXPECT_EQ(delegate.events, c.events);
            EXPECT_EQ(view->cache()->urlDownload(), nullptr);
            EXPECT_EQ(videoRequestCount(), downloads);
        }
    }
}

TEST_F(MERJSONVideoAdViewTest, TheEndOfTheVideoFollowsTheAdsCompletion) {
    struct Case {
        char const* completion;
        std::vector<std::string> events;
        bool playerStays;
    };
    std::vector<Case> cases {
        {R"({"stayInPlayer":true})", {"finished refresh=0 log=1"}, true},
        {R"({"url":"http://example.com/after"})",
            {"completion http://example.com/after 3", "finished refresh=0 log=1"}, false},
        {R"({"html":"<p>thanks</p>"})",
            {"completion html <p>thanks</p> 3", "finished refresh=0 log=1"}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.completion);
        ASSERT_NO_FATAL_FAILURE(play(std::string(R"(,"onCompletion":)") + c.completion));
        foundation::RunLoop::main().runFor(1);
        delegate.events.clear();
        view->player()->finishPlayback();
        foundation::RunLoop::main().runFor(0.5);
        EXPECT_EQ(delegate.events, c.events);
        EXPECT_EQ(view->player() != nullptr, c.playerStays);
        if (c.playerStays) {
            EXPECT_TRUE(view->overlay()->isVideoFinishedPlaying());
        }
    }
}

TEST_F(MERJSONVideoAdViewTest, TheBackgroundPausesAndTheForegroundResumes) {
    ASSERT_NO_FATAL_FAILURE(play());
    foundation::RunLoop::main().runFor(1.5);
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.postNotification(ui::Application::DidEnterBackgroundNotification);
    EXPECT_EQ(view->player()->playbackState(), ui::MoviePlaybackState::Paused);
    EXPECT_FALSE(view->isPlaybackTimerRunning());
    foundation::RunLoop::main().runFor(10);
    ASSERT_NE(view->player(), nullptr);
    center.postNotification(ui::Application::WillEnterForegroundNotification);
    EXPECT_EQ(view->player()->playbackState(), ui::MoviePlaybackState::Playing);
    EXPECT_TRUE(view->isPlaybackTimerRunning());
}

TEST_F(MERJSONVideoAdViewTest, AStatusBarHiddenBeforeTheVideoStaysHidden) {
    ui::Application::sharedApplication().setStatusBarHidden(true);
    ASSERT_NO_FATAL_FAILURE(play());
    view->player()->finishPlayback(ui::MovieFinishReason::UserExited);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
}

TEST_F(MERJSONVideoAdViewTest, ThePlayerFillsTheLandscapeWindowUprightWhateverTheStatusBar) {
    struct Case {
        char const* name;
        graphics::Size window;
        ui::InterfaceOrientation orientation;
        int videoOrientation;
    };
    std::vector<Case> cases {
        {"phone, landscape right", {480, 320}, ui::InterfaceOrientation::LandscapeRight, 3},
        {"phone, landscape left", {480, 320}, ui::InterfaceOrientation::LandscapeLeft, 4},
        {"phone, portrait", {480, 320}, ui::InterfaceOrientation::Portrait, 3},
        {"tablet, landscape right", {1024, 768}, ui::InterfaceOrientation::LandscapeRight, 3},
        {"tablet, landscape left", {1024, 768}, ui::InterfaceOrientation::LandscapeLeft, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window = ui::Window::create({{0, 0}, c.window});
        window->makeKeyAndVisible();
        ui::Application::sharedApplication().setStatusBarOrientation(c.orientation);
        play(R"(,"buttons":[{"title":"Close","x-location":400,"y-location":290,)"
             R"("width":100,"height":44,"opacity":{"start":1,"end":1}}])");
        if (HasFatalFailure())
            return;
        graphics::Rect const whole {{0, 0}, c.window};
        auto* playerView = view->player()->view();
        EXPECT_EQ(playerView->superview(), window.get());
        EXPECT_EQ(playerView->transform(), graphics::AffineTransform::identity());
        EXPECT_EQ(playerView->frame(), whole);
        auto* overlay = view->overlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->frame(), whole);
        // The countdown and the buttons lie inside the window, upright.
        auto onScreen
            = [&](ui::View& shown) { return shown.convertRectToView(shown.bounds(), nullptr); };
        auto inside = [&](graphics::Rect r) {
            return r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= c.window.width
                && r.origin.y + r.size.height <= c.window.height;
        };
        ASSERT_NE(overlay->countdownLabel(), nullptr);
        auto label = onScreen(*overlay->countdownLabel());
        EXPECT_TRUE(inside(label));
        EXPECT_EQ(label.origin.y, 0) << "at the top";
        EXPECT_GT(label.origin.x, c.window.width / 2) << "at the right";
        view->placeButtons();
        foundation::RunLoop::main().runFor(0.1);
        auto& button = *overlay->buttons()[0]->button;
        ASSERT_EQ(button.superview(), overlay);
        EXPECT_TRUE(inside(onScreen(button)));
        // A tap in the middle of the button reaches it.
        auto box = onScreen(button);
        graphics::Point middle {
            box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
        EXPECT_EQ(window->hitTest(middle, nullptr), &button);
        EXPECT_EQ(MERJSONVideoAdView::orientationForVideo(), c.videoOrientation);
        view->stopAndRemove();
    }
}

TEST_F(MERJSONVideoAdViewTest, DestroyingTheViewStopsEverything) {
    ASSERT_NO_FATAL_FAILURE(play());
    foundation::RunLoop::main().runFor(1);
    base::Ref<ui::View> playerView(view->player()->view());
    ASSERT_EQ(playerView->superview(), window.get());
    view = nullptr;
    EXPECT_EQ(playerView->superview(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    foundation::RunLoop::main().runFor(10);
    EXPECT_TRUE(pixelPaths().empty());
}

// An ad whose movie is cached has its player made and prepared then: it decodes the movie's first
// picture, keeps it and parks, its decoding process gone and one started ahead waiting with it.
// The ad's show plays that player: its first picture is on the screen at once, the movie opens in
// the process that waited and moves on, its next picture at its time (the test movie's pictures
// are a tenth of a second apart). No process is made; the view's end ends the one there is.
TEST_F(MERJSONVideoAdViewTest, AnAdShownAfterItsMovieIsCachedShowsItsFirstPictureAtOnce) {
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheSucceeded");
    base::Ref<ui::MoviePlayerController> prepared(view->preparedPlayer());
    ASSERT_NE(prepared, nullptr) << "the cached movie's player was not prepared";
    EXPECT_EQ(prepared->view()->frame(), window->bounds())
        << "the prepared player does not decode at the size it shows at";
    ASSERT_TRUE(parked(*prepared)) << "the prepared player did not park";
    EXPECT_TRUE(prepared->pictureView()->isPicturePacked())
        << "its first picture waits for the show at four bytes a pixel";
    EXPECT_FALSE(prepared->pictureView()->picture().isEmpty()) << "it kept no first picture";
    EXPECT_EQ(test::childProcesses().size(), 1u) << "no decoding process waits for the show";
    EXPECT_EQ(prepared->decodedPictureBytes(), 0u) << "it holds pictures besides its parked one";
    EXPECT_EQ(prepared->playbackState(), ui::MoviePlaybackState::Stopped) << "it played unshown";
    auto const started = media::MovieReader::processesStarted();
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    EXPECT_EQ(view->player(), prepared.get());
    EXPECT_EQ(view->preparedPlayer(), nullptr);
    auto* picture = prepared->pictureView();
    auto squareLeft = [&] {
        ui::GraphicsContext context(picture->bounds().size);
        picture->drawRect(context, picture->bounds());
        auto image = context.makeImage();
        return test::TestMovie::squareLeft(image.pixels().data(), image.width(), image.height());
    };
    ASSERT_FALSE(picture->picture().isEmpty()) << "no picture at the show";
    int const first = squareLeft();
    EXPECT_GE(first, 0);
    EXPECT_EQ(prepared->playbackState(), ui::MoviePlaybackState::Playing);
    // The movie opens in the process that waited; on simulated time the clock starts then.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return prepared->hasDecoder(); }, test::movieWorkLimit));
    EXPECT_EQ(squareLeft(), first);
    // One picture's time on: the next picture is on show.
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_NEAR(prepared->currentPlaybackTime(), 0.1, 1e-6)
        << "the clock did not run from the show";
    EXPECT_GT(squareLeft(), first) << "the second picture did not come at its time";
    EXPECT_FALSE(prepared->isParked());
    EXPECT_EQ(media::MovieReader::processesStarted(), started) << "the show made a process";
    EXPECT_EQ(test::childProcesses().size(), 1u);
    view = nullptr;
    // The player's movie is torn down off the main thread: its process is reaped once that is done.
    media::MovieTeardown::shared().waitUntilDone();
    EXPECT_TRUE(test::childProcesses().empty());
    settle();
}

// A player prepared for a cached movie waits with the client, not with the view that cached it,
// parked at its first picture with no decoding process. One waits at a time: the next movie
// cached replaces it. The banner lets the view that cached a movie go and shows the ad in a new
// one, which plays the prepared player; the client's end ends the one waiting.
TEST_F(MERJSONVideoAdViewTest,
    APreparedPlayerOutlivesTheViewThatCachedItsMovieUntilAnotherReplacesIt) {
    server.route("GET", "/other.mp4", test::HttpResponse::text(movieBytes(), 200, "video/mp4"));
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheSucceeded");
    base::Ref<ui::MoviePlayerController> first(view->preparedPlayer());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(parked(*first));
    EXPECT_EQ(media::MovieReader::processesRunning(), 1);
    // Another movie cached: its player replaces the first.
    delegate.events.clear();
    auto json = R"({"type":"video","video":{"id":"v2","content-url":")" + server.url("/other.mp4")
        + R"(","expiration":"2030-01-01 00:00:00 +0000"}})";
    auto other = [&] {
        return MERJSONAd::initWithJSONAd(
            foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
            nullptr);
    };
    view->setAd(other());
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheSucceeded");
    base::Ref<ui::MoviePlayerController> prepared(view->preparedPlayer());
    ASSERT_NE(prepared, nullptr);
    EXPECT_NE(prepared, first);
    EXPECT_FALSE(first->hasDecoder()) << "the first movie's player was not ended";
    EXPECT_TRUE(first->pictureView()->picture().isEmpty()) << "the first movie's picture is kept";
    first = nullptr;
    ASSERT_TRUE(parked(*prepared));
    EXPECT_EQ(media::MovieReader::processesRunning(), 1) << "the first movie's process waits on";

    // The view that cached the movie goes, unshown: its player waits on, parked.
    view = nullptr;
    settle();
    EXPECT_FALSE(prepared->pictureView()->picture().isEmpty());
    // The banner's next view shows the ad: the prepared player, in the process that waited with it.
    auto const started = media::MovieReader::processesStarted();
    view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
    view->setAd(other());
    view->loadFullScreenVideoFromURL("ignored");
    EXPECT_EQ(view->player(), prepared.get());
    EXPECT_FALSE(prepared->pictureView()->picture().isEmpty());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return prepared->hasDecoder(); }, test::movieWorkLimit));
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_FALSE(prepared->isParked()) << "the movie did not move on";
    EXPECT_EQ(media::MovieReader::processesStarted(), started);
    std::string const url = prepared->contentURL();
    prepared = nullptr;
    view = nullptr;
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [] { return media::MovieReader::processesRunning() == 0; }, test::movieWorkLimit));

    // Prepared again, then the client's end, whether it parked yet or not.
    ads::meridian::MERPreparedVideo::shared().prepare(url, {});
    ads::meridian::MERPreparedVideo::shared().drop();
    // A process still being made as the client ends is ended by the making thread once made.
    foundation::AwaitedWork::waitForPending(test::movieWorkLimit);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [] { return media::MovieReader::processesRunning() == 0; }, test::movieWorkLimit));
    // A process leaves the count as it is killed, and is reaped once it has ended.
    EXPECT_TRUE(test::waitForDecodingProcessesToEnd());
    settle();
}

// The ad's buttons (its Close) come with the panel, even while its movie still opens: a panel
// over the game always has its way out.
TEST_F(MERJSONVideoAdViewTest, TheAdsCloseComesWithThePanelBeforeItsMovieOpens) {
    std::string const close = R"(,"buttons":[{"title":"Close","x-location":400,"y-location":290,)"
                              R"("width":100,"height":44,"opacity":{"start":1,"end":1}}])";
    view->setAd(adWith(close));
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheSucceeded");
    // The movie's open holds until the test lets it go, as on a machine slow to open it.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    ui::MoviePlayerController::setOpener(
        [&](std::string const& path, std::shared_ptr<std::vector<std::uint8_t> const> const&,
            std::atomic<bool> const& stop, std::string* error) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
            return media::MovieReader::openFile(path, error, &stop);
        });
    // A movie whose prepared player went: its player is made at the show.
    ads::meridian::MERPreparedVideo::shared().drop();
    view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
    view->setAd(adWith(close));
    view->loadFullScreenVideoFromURL("ignored");
    ASSERT_NE(view->player(), nullptr);
    // Whole before the loop's next pass, so in the first frame drawn with the panel and its
    // countdown.
    auto* overlay = view->overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->buttons().size(), 1u);
    EXPECT_EQ(overlay->buttons()[0]->button->superview(), overlay);
    EXPECT_FLOAT_EQ(overlay->buttons()[0]->button->alpha(), 1.0f);
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(view->player()->isPreparedToPlay());
    EXPECT_EQ(overlay->buttons()[0]->button->superview(), overlay);
    EXPECT_FLOAT_EQ(overlay->buttons()[0]->button->alpha(), 1.0f);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return view->player()->isPreparedToPlay(); }, test::movieWorkLimit));
    foundation::Thread::waitForDetachedThreads(30);
    ui::MoviePlayerController::setOpener({});
    view = nullptr;
    settle();
}

TEST_F(MERJSONVideoAdViewTest, TheAdsMovieShowsMovingPictures) {
    ASSERT_NO_FATAL_FAILURE(play());
    auto* picture = view->player()->pictureView();
    auto squareLeft = [&] {
        ui::GraphicsContext context(picture->bounds().size);
        picture->drawRect(context, picture->bounds());
        auto image = context.makeImage();
        return test::TestMovie::squareLeft(image.pixels().data(), image.width(), image.height());
    };
    foundation::RunLoop::main().runFor(0.5);
    int const early = squareLeft();
    foundation::RunLoop::main().runFor(3);
    int const late = squareLeft();
    EXPECT_GE(early, 0) << "a picture shows";
    // The square crosses the movie in five seconds; the picture is scaled up to the screen.
    float const scale = picture->bounds().size.height / 48;
    EXPECT_NEAR(late - early, 3 * (64 - 16) / 5.0 * scale, 4 * scale);
    settle();
}

// The countdown's first tick reads one second less than the ad's length, and the next one second
// less again, whether the player's clock started in the instant the ad's timer did (the game's
// simulated clock: the tick finds the movie exactly one second on) or a moment after it (the real
// clock, where the player's start takes a moment): a player held back for lag seconds within the
// first second stands for the latter. The entries of second 0 go with the first tick either way.
TEST_F(MERJSONVideoAdViewTest, TheCountdownsFirstTickIsOneSecondLessThanTheAdsLength) {
    for (double lag : {0.0, 0.001, 0.02, 0.4}) {
        SCOPED_TRACE("the player's clock " + std::to_string(lag) + " s behind the timer");
        pixels.route("GET", "/t0", test::HttpResponse::text("", 200));
        std::string const first
            = R"(,"log":[{"time":"0","urls":[")" + pixels.url("/t0") + R"("]}])";
        ASSERT_NO_FATAL_FAILURE(play(first));
        EXPECT_EQ(countdown(), "5 seconds remaining...");
        auto& loop = foundation::RunLoop::main();
        if (lag > 0) {
            loop.runFor(0.5);
            view->player()->pause();
            loop.runFor(lag);
            view->player()->play();
            loop.runFor(0.5 - lag);
        } else {
            loop.runFor(1);
        }
        EXPECT_NEAR(view->player()->currentPlaybackTime(), 1 - lag, 1e-6);
        EXPECT_EQ(countdown(), "4 seconds remaining...");
        ASSERT_TRUE(waitForPixels(1)) << "the entries of second 0 were not sent";
        EXPECT_EQ(pixelPaths().back(), "/t0");
        loop.runFor(1);
        EXPECT_EQ(countdown(), "3 seconds remaining...");
        view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
        settle();
        pixels.clearRequests();
        delegate.events.clear();
    }
}

// A video cached whole on an earlier launch has its player prepared at the client's start, as one
// cached in this launch has at its download's end, whether the cache's marker still names it for
// the next request or its first play removed the marker (the server may serve its ad again): its
// show plays that player, its first picture on the screen at once. Nothing is prepared for a
// record whose video file is gone.
TEST_F(MERJSONVideoAdViewTest, AVideoCachedOnAnEarlierLaunchIsPreparedAtTheClientsStart) {
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    waitForEvent("cacheSucceeded");
    ASSERT_NE(view->cache(), nullptr);
    std::string const video = view->cache()->localPath();
    std::string const url = "file://" + video;
    auto& prepared = ads::meridian::MERPreparedVideo::shared();
    view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
    struct Case {
        char const* name;
        std::function<void()> arrange;
        bool prepares;
    };
    std::string const markerPath = ads::meridian::MERVideoCache::markerPath();
    std::string const markerBytes = readFile(markerPath);
    ASSERT_FALSE(markerBytes.empty()) << "the download wrote no marker";
    Case const cases[] {
        {"no marker: its first play removed it", [&] { std::filesystem::remove(markerPath); },
            true},
        {"a marker naming no record",
            [&] {
                auto other = base::Dictionary::create();
                other->setObject(ads::meridian::MERVideoCache::markerKey, "v9");
                foundation::PropertyList::writeToFile(other, markerPath);
            },
            true},
        {"its video file gone",
            [&] {
                writeFile(markerPath, markerBytes);
                std::filesystem::rename(video, video + ".away");
            },
            false},
        {"cached whole",
            [&] {
                std::filesystem::rename(video + ".away", video);
                writeFile(markerPath, markerBytes);
            },
            true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new launch: nothing prepared.
        prepared.drop();
        c.arrange();
        EXPECT_EQ(MERJSONVideoAdView::prepareVideoCachedBefore(), c.prepares);
        EXPECT_EQ(prepared.waiting(url) != nullptr, c.prepares);
    }
    base::Ref<ui::MoviePlayerController> player(prepared.waiting(url));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->view()->frame(), window->bounds());
    ASSERT_TRUE(parked(*player));
    // The request's show, as the client plays the cache its marker names.
    view->setAd(adWith());
    view->loadFullScreenVideoFromURL("ignored");
    EXPECT_EQ(view->player(), player.get()) << "the show did not play the prepared player";
    EXPECT_FALSE(player->pictureView()->picture().isEmpty()) << "no picture at the show";
    view = nullptr;
    settle();
}

namespace {

struct LateTick {
    double late;
    // The movie as long as the ad: its end, rather than the ad's length, comes with the last tick.
    bool endsWithTheAd;
};

std::vector<LateTick> const lateTicks {
    {0, false},
    {0.017, false},
    {0.1, false},
    {0.3, false},
    {0.6, false},
    {0, true},
    {0.3, true},
    {0.6, true},
};

// Checks what the panel showed: the countdown from the ad's length, one less each tick, down to 0
// (or to 1 where the movie's end comes before the last tick: the panel's countdown goes with the
// movie), and the entry of each of the ad's seconds sent once.
void expectTheCountdownAndEachEntryOnce(LateTick const& c,
    std::vector<std::string> const& countdowns, std::map<std::string, int> const& pixels,
    bool tickDropped, int adSeconds) {
    std::vector<std::string> expected;
    for (int left = adSeconds; left >= 0; --left)
        expected.push_back(std::to_string(left) + " seconds remaining...");
    if (c.endsWithTheAd && countdowns.size() == expected.size() - 1)
        expected.pop_back();
    if (!tickDropped)
        EXPECT_EQ(countdowns, expected);
    else
        EXPECT_EQ(countdowns.back(), expected.back()) << "the loop was held a whole second";
    std::map<std::string, int> once;
    for (int second = 0; second < adSeconds; ++second)
        once["/s" + std::to_string(second)] = 1;
    EXPECT_EQ(pixels, once);
}

// The countdown and the timed entries of a three-second ad with an entry at each of its seconds,
// its one-second timer made to fire late. On the simulated clock the clock is stepped to each
// tick's date and on past it by the lateness before the loop runs; on the real clock the loop is
// held from just before each tick's date until the lateness has passed, as a frame being drawn or
// a busy machine holds it.
class MERJSONVideoAdViewLateTickTest : public MERJSONVideoAdViewTest {
protected:
    static constexpr int adSeconds = 3;

    struct Played {
        // Every countdown text the panel showed, in order, from its show to its end.
        std::vector<std::string> countdowns;
        // The requests each entry's pixel had.
        std::map<std::string, int> pixels;
        // Whether the loop was ever held a whole second, past a tick's date and its next one:
        // the timer drops a tick then, and the countdown skips its number.
        bool tickDropped {false};
    };

    // Plays the ad, its movie movieSeconds long, each tick late seconds late.
    Played playWithLateTicks(double late, int movieSeconds, bool realClock) {
        Played played;
        auto const path = "/movie" + std::to_string(movieSeconds) + ".mp4";
        server.route("GET", path, test::HttpResponse::text(movie(movieSeconds), 200, "video/mp4"));
        std::string extra = R"(,"content-url":")" + server.url(path) + R"(","duration":)"
            + std::to_string(adSeconds) + R"(,"log":[)";
        for (int second = 0; second < adSeconds; ++second) {
            auto const pixel = "/s" + std::to_string(second);
            pixels.route("GET", pixel, test::HttpResponse::text("", 200));
            extra += std::string(second ? "," : "") + R"({"time":")" + std::to_string(second)
                + R"(","urls":[")" + pixels.url(pixel) + R"("]})";
        }
        extra += "]";
        auto& loop = foundation::RunLoop::main();
        auto& time = foundation::Clock::current();
        // Each case downloads its own movie.
        if (auto cached = ads::meridian::MERVideoCache::loadFromArchive("v1"))
            cached->removeCache();
        // Cached, its player prepared and parked at its first picture, as the ad's show finds it.
        view->setAd(adWith(extra));
        view->loadFullScreenVideoFromURL("ignored");
        if (!foundation::RunLoop::main().runUntil(
                [&] { return view->preparedPlayer() != nullptr; }, test::movieWorkLimit)
            || !parked(*view->preparedPlayer())) {
            ADD_FAILURE() << "the ad's movie was not prepared";
            return played;
        }
        double const shown = time.monotonic();
        view->setAd(adWith(extra));
        view->loadFullScreenVideoFromURL("ignored");
        base::Ref<ui::MoviePlayerController> player(view->player());
        if (!player || !view->isPlaybackTimerRunning()) {
            ADD_FAILURE() << "the ad did not play";
            return played;
        }
        played.countdowns.push_back(countdown());
        auto look = [&] {
            if (auto text = countdown(); !text.empty() && text != played.countdowns.back())
                played.countdowns.push_back(text);
        };
        auto over = [&] { return player->playbackState() == ui::MoviePlaybackState::Stopped; };
        std::vector<base::Ref<foundation::Timer>> holds;
        if (realClock) {
            for (int tick = 1; late > 0 && tick <= movieSeconds + 1; ++tick) {
                double const until = shown + tick + late;
                holds.push_back(foundation::Timer::scheduledTimer(
                    shown + tick - 0.01 - time.monotonic(),
                    [until](foundation::Timer&) {
                        while (foundation::RealClock().monotonic() < until)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                    },
                    false));
            }
            double lastLook = time.monotonic();
            loop.runUntil(
                [&] {
                    double const now = time.monotonic();
                    played.tickDropped = played.tickDropped || now - lastLook >= 1;
                    lastLook = now;
                    look();
                    return over();
                },
                30);
        } else {
            // The movie opens in the process that waited; on simulated time the clock starts then.
            loop.runUntil([&] { return player->hasDecoder(); }, test::movieWorkLimit);
            for (int tick = 1; tick <= movieSeconds + 1 && !over(); ++tick) {
                loop.runFor(std::max(0.0, shown + tick - 0.001 - clock->monotonic()));
                clock->advance(0.001 + late);
                loop.runPending();
                look();
            }
            for (int step = 0; step < 20 && !over(); ++step)
                loop.runFor(0.1);
        }
        for (auto& hold : holds)
            hold->invalidate();
        EXPECT_TRUE(over()) << "the movie did not end";
        waitForPixels(adSeconds);
        settle();
        for (auto const& sent : pixelPaths())
            ++played.pixels[sent];
        return played;
    }

    void playEveryLateTick(bool realClock) {
        for (auto const& c : lateTicks) {
            SCOPED_TRACE("ticks " + std::to_string(int(c.late * 1000)) + " ms late"
                + (c.endsWithTheAd ? ", the movie as long as the ad" : ""));
            auto played
                = playWithLateTicks(c.late, adSeconds + (c.endsWithTheAd ? 0 : 1), realClock);
            if (::testing::Test::HasFailure())
                return;
            expectTheCountdownAndEachEntryOnce(
                c, played.countdowns, played.pixels, played.tickDropped, adSeconds);
            view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
            pixels.clearRequests();
        }
    }

    static std::string const& movie(int seconds) {
        static std::map<int, std::string> made;
        auto& bytes = made[seconds];
        if (bytes.empty())
            bytes = test::TestMovie {.seconds = double(seconds)}.bytes();
        return bytes;
    }
};

class MERJSONVideoAdViewRealClockTest : public MERJSONVideoAdViewLateTickTest {
protected:
    MERJSONVideoAdViewRealClockTest() { foundation::Clock::install(nullptr); }
};

}

TEST_F(
    MERJSONVideoAdViewLateTickTest, TheCountdownAndEachSecondsEntryHoldWhateverTheTicksLateness) {
    playEveryLateTick(false);
}

TEST_F(
    MERJSONVideoAdViewRealClockTest, TheCountdownAndEachSecondsEntryHoldWhateverTheTicksLateness) {
    playEveryLateTick(true);
}
