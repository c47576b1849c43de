// The video player as the offer wall shows it: placed through the view host, loading
// until the stand-in movie can play through, the countdown, the completion screen with
// its buttons, replay, the button page and the way back, and closing with the delegate
// told before the two close notifications. Without a player, or for an offer with no
// video on the device, nothing is shown.
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXVideoLayer.hpp>
#include <ads/bountix/BTXVideoView.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BTXViews.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>
#include <media/MovieReader.hpp>
#include <support/Child.hpp>
#include <support/MovieSteps.hpp>
#include <support/ScriptedWebView.hpp>
#include <support/TestMovie.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Label.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/ViewController.hpp>
#include <ui/WebView.hpp>
#include <ui/Window.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace ads::bountix;

namespace {

// Writes what the player tells its host into the same list as the notifications.
class RecordingDelegate final : public BTXVideoAdDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& events)
        : events_(events) { }
    void videoAdBegan() override { events_.push_back("began"); }
    void videoAdClosed() override { events_.push_back("closed"); }

private:
    std::vector<std::string>& events_;
};

class BTXVideoViewTest : public test::BountixTest {
protected:
    BTXVideoViewTest() {
        foundation::RunLoop::main().reset();
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        window = ui::Window::create({0, 0, 480, 320});
        window->makeKeyAndVisible();
        movie = (dir.path() / "offer.mp4").string();
        test::writeMovie(movie, 1);
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        primary.route("GET", "/videos", test::HttpResponse::text("<none/>"));
        // The processes of the movies of earlier tests end as their players go, and are reaped on
        // threads of their own: this test counts its own.
        EXPECT_TRUE(test::waitForDecodingProcessesToEnd());
    }
    ~BTXVideoViewTest() override { foundation::RunLoop::main().reset(); }

    // Moves the clock on in steps, each once the movie's work under way is in (its open on its
    // worker, the first picture it plays from), as the program's runner does.
    void advance(double seconds) { test::stepClock(clock.clock(), seconds, feed); }
    // Steps the clock so until the movie shown has ended: false when it has not in a minute of
    // real time.
    bool advanceToTheEnd() {
        return test::stepClockUntil(
            clock.clock(), [] { return !player().videoAdCurrentlyPlaying(); }, feed);
    }
    // The player of the movie shown, if any.
    static ui::MoviePlayerController* feed() {
        auto* view = BTXVideoManager::sharedBTXVideoManager().videoView();
        auto* layer = view ? view->mainVideoLayer() : nullptr;
        return layer ? layer->videoFeed() : nullptr;
    }
    // The player set up, with offer "o1" cached: its movie, one button and its reward.
    void setUpPlayer() {
        BountixConnect::initVideoAdWithDelegate(&delegate);
        BTXVideoManager::sharedBTXVideoManager().setCachedVideoObjectDict(
            base::Dictionary::create({{BTXVideoObjDataLocation, movie},
                {BTXVideoObjButtons,
                    base::Value(base::Array::create(
                        {base::Value(base::Dictionary::create({{BTXVideoButtonLabelKey, "Install"},
                            {BTXVideoButtonURLKey, "apps.example/salon"}}))}))},
                {BTXVideoObjCurrencyAmount, "25"}, {BTXVideoObjCurrencyName, "Vov Azavuz"},
                {BTXVideoObjName, "Salon Saga"}, {BTXVideoObjIconURL, "NO_ICON"}}),
            "o1");
    }
    static BTXVideoView& player() { return *BTXVideoManager::sharedBTXVideoManager().videoView(); }
    static BTXVideoLayer& screen() { return *player().mainVideoLayer(); }
    static void tap(ui::Button* button) {
        button->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    }

    base::Ref<ui::Window> window;
    std::string movie;
    RecordingDelegate delegate {notifications};
};

}

TEST_F(BTXVideoViewTest, WithoutAPlayerOrAVideoNothingIsShown) {
    auto& host = BTXCallsWrapper::sharedBTXCallsWrapper();
    float const hostAlpha = host.view()->alpha();
    EXPECT_EQ(BountixConnect::showVideoAdWithOfferID("o1"), nullptr) << "no player yet";
    setUpPlayer();
    EXPECT_EQ(BountixConnect::showVideoAdWithOfferID("unknown"), nullptr) << "no video for it";
    EXPECT_EQ(BountixConnect::showVideoAdWithFrame({0, 0, 480, 320}, "unknown"), nullptr);
    EXPECT_EQ(host.view()->alpha(), hostAlpha) << "the host stays as it was";
    EXPECT_EQ(player().mainView()->superview(), nullptr);
    advance(1);
    EXPECT_TRUE(notifications.empty());
}

// A landscape place (the game's window on the phone and the tablet, or a part of it) has the
// player upright and as large as the place; a portrait place has it on its side, turned.
TEST_F(BTXVideoViewTest, ThePlayerIsAlwaysLandscape) {
    setUpPlayer();
    struct Case {
        graphics::Rect rect;
        graphics::Size bounds;
        bool turned;
    };
    for (auto c :
        {Case {{0, 0, 480, 320}, {480, 320}, false}, Case {{0, 0, 1024, 768}, {1024, 768}, false},
            Case {{40, 20, 400, 280}, {400, 280}, false},
            Case {{0, 0, 320, 480}, {480, 320}, true}}) {
        player().refreshViewWithFrame(c.rect);
        auto* view = player().mainView();
        EXPECT_EQ(view->bounds(), (graphics::Rect {{0, 0}, c.bounds}));
        auto const frame = view->frame();
        EXPECT_NEAR(frame.origin.x, c.rect.origin.x, 1e-3) << "the player fills the place";
        EXPECT_NEAR(frame.origin.y, c.rect.origin.y, 1e-3);
        EXPECT_NEAR(frame.size.width, c.rect.size.width, 1e-3);
        EXPECT_NEAR(frame.size.height, c.rect.size.height, 1e-3);
        EXPECT_EQ(view->transform().isIdentity(), !c.turned);
        if (c.turned) {
            EXPECT_NEAR(view->transform().b, 1, 1e-6) << "a quarter turn";
        }
        EXPECT_EQ(screen().frame(), view->bounds());
    }
}

TEST_F(BTXVideoViewTest, AShownVideoLoadsPlaysCountsDownAndEndsOnItsCompletionScreen) {
    setUpPlayer();
    BountixConnect::setTransitionEffect(-1);
    auto* shown = BountixConnect::showVideoAdWithFrame({0, 0, 480, 320}, "o1");
    ASSERT_EQ(shown, player().mainView());
    auto& host = BTXCallsWrapper::sharedBTXCallsWrapper();
    EXPECT_EQ(shown->superview(), host.view());
    EXPECT_EQ(host.view()->alpha(), 1.0f);
    EXPECT_EQ(screen().offerID(), std::optional<std::string>("o1"));
    EXPECT_FALSE(player().isVideoReady());
    EXPECT_EQ(player().loadingViewController()->view()->alpha(), 1.0f) << "loading";
    test::writeMovie(movie, 10.6);

    // The stand-in loads over a few passes of the run loop; the movie starts then.
    for (int i = 0; i < 20 && !player().isVideoReady(); ++i)
        advance(0.01);
    ASSERT_TRUE(player().isVideoReady());
    EXPECT_EQ(player().loadingViewController()->view()->alpha(), 0.0f);
    EXPECT_EQ(notifications, std::vector<std::string> {"began"});
    EXPECT_TRUE(player().videoAdCurrentlyPlaying());
    EXPECT_EQ(screen().statusLabel()->text(), "10 seconds left");
    struct Case {
        double after;
        char const* text;
    };
    for (auto c : {Case {1.0, "9 seconds left"}, Case {2.5, "7 seconds left"},
             Case {6.0, "1 seconds left"}}) {
        advance(c.after);
        EXPECT_EQ(screen().statusLabel()->text(), c.text) << c.after;
    }
    EXPECT_EQ(screen().videoCompleteView()->alpha(), 0.0f);

    advance(1.4);
    ASSERT_TRUE(advanceToTheEnd());
    EXPECT_EQ(screen().videoCompleteView()->alpha(), 1.0f);
    EXPECT_FALSE(screen().offerID()) << "the completion is handled once";
    EXPECT_EQ(screen().customButton1()->titleForState(ui::ControlState::Normal), "Install");
    EXPECT_EQ(screen().customButton1()->alpha(), 1.0f);
    EXPECT_EQ(screen().customButton2()->alpha(), 0.0f);
    advance(0.1);
    EXPECT_NE(screen().currencyLabelWebView()->pageContent().find("<b>25</b></font> Vov Azavuz!"),
        std::string::npos);

    // Replay: the delegate hears a new start, the end is not reported again.
    tap(screen().replayButton());
    EXPECT_EQ(notifications, (std::vector<std::string> {"began", "began"}));
    EXPECT_TRUE(player().videoAdCurrentlyPlaying());
    advance(11);
    ASSERT_TRUE(advanceToTheEnd());
    EXPECT_EQ(screen().buttonURLs().size(), 1u);
    EXPECT_EQ(screen().videoCompleteView()->alpha(), 1.0f);
    EXPECT_EQ(notifications, (std::vector<std::string> {"began", "began"}));
}

TEST_F(BTXVideoViewTest, AButtonOpensItsPageAndBackToVideoReturns) {
    setUpPlayer();
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showVideoAdWithOfferID("o1");
    test::writeMovie(movie, 1);
    advance(1.5);
    ASSERT_TRUE(advanceToTheEnd());
    ASSERT_EQ(screen().videoCompleteView()->alpha(), 1.0f);

    tap(screen().customButton1());
    auto* page = screen().webView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->alpha(), 1.0f);
    EXPECT_EQ(screen().subviews().back().get(), screen().backToVideoButton());
    EXPECT_TRUE(screen().doneButton()->isHidden());
    EXPECT_TRUE(screen().backToVideoButton()->isEnabled());
    tap(screen().customButton2());
    EXPECT_EQ(page->alpha(), 1.0f) << "no second button, no second page";

    tap(screen().backToVideoButton());
    EXPECT_EQ(page->alpha(), 0.0f);
    EXPECT_FALSE(screen().doneButton()->isHidden());
    EXPECT_FALSE(screen().backToVideoButton()->isEnabled());
}

TEST_F(BTXVideoViewTest, ClosingTellsTheDelegateBeforeTheTwoNotifications) {
    struct Case {
        char const* name;
        ui::Button* (*button)();
    };
    for (auto c : {Case {"done", [] { return screen().doneButton(); }},
             Case {"back", [] { return screen().backButton(); }}}) {
        SCOPED_TRACE(c.name);
        BTXVideoManager::resetShared();
        setUpPlayer();
        BountixConnect::setTransitionEffect(0);
        BountixConnect::showVideoAdWithOfferID("o1");
        test::writeMovie(movie, 1);
        advance(2);
        notifications.clear();

        tap(c.button());
        EXPECT_EQ(screen().videoFeed()->playbackState(), ui::MoviePlaybackState::Stopped);
        EXPECT_FALSE(screen().videoFeed()->shouldAutoplay());
        advance(0.2);
        EXPECT_TRUE(notifications.empty()) << "nothing before the effect ends";
        advance(0.3);
        EXPECT_EQ(notifications,
            (std::vector<std::string> {
                "closed", "BTX_VIEW_CLOSED_NOTIFICATION", "BTX_SHOW_BOX_NOTIFICATION"}));
        EXPECT_EQ(player().mainView()->superview(), nullptr);
        EXPECT_TRUE(player().mainView()->transform().isIdentity());
    }
}

TEST_F(BTXVideoViewTest, InAViewControllerThePlayerLiesInItsView) {
    setUpPlayer();
    BountixConnect::setTransitionEffect(-1);
    auto controller = ui::ViewController::create();
    controller->view()->setFrame({0, 0, 480, 320});
    BountixConnect::showVideoAdWithViewController(controller.get(), "o1");
    EXPECT_EQ(player().mainView()->superview(), controller->view());
    EXPECT_EQ(player().mainView()->bounds(), (graphics::Rect {0, 0, 480, 320}));
}

TEST_F(BTXVideoViewTest, OnlyAMovieThatPlayedToItsEndCountsAsWatched) {
    setUpPlayer();
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showVideoAdWithOfferID("o1");
    test::writeMovie(movie, 5);
    advance(0.5);
    ASSERT_TRUE(player().videoAdCurrentlyPlaying());

    // Another movie ending is not this one.
    auto other = ui::MoviePlayerController::create(movie);
    other->play();
    advance(0.1);
    other->finishPlayback();
    advance(0.1);
    EXPECT_TRUE(player().videoAdCurrentlyPlaying());
    EXPECT_TRUE(screen().offerID());

    // A broken stream: the completion screen lets the player leave, nothing is reported.
    screen().videoFeed()->failPlayback(-11800, "The operation could not be completed");
    advance(0.5);
    EXPECT_FALSE(player().videoAdCurrentlyPlaying());
    EXPECT_EQ(screen().videoCompleteView()->alpha(), 1.0f);
    EXPECT_EQ(screen().offerID(), std::optional<std::string>("o1")) << "not watched";
    EXPECT_TRUE(screen().buttonURLs().empty());
}

TEST_F(BTXVideoViewTest, AnOfferVideoFromTheServerShowsMovingPictures) {
    // The offer service lists one video offer and serves its movie.
    test::TestMovie spec;
    spec.seconds = 3;
    auto const made = dir.path() / "served.mp4";
    ASSERT_EQ(spec.write(made), "");
    std::ifstream in(made, std::ios::binary);
    std::string const bytes {std::istreambuf_iterator<char>(in), {}};
    primary.route("GET", "/v/served.mp4", test::HttpResponse::text(bytes, 200, "video/mp4"));
    primary.route("GET", "/videos",
        test::HttpResponse::text("<BountixVideos><BountixVideo><Buttons><Button><Name>Get</Name>"
                                 "<URL>https://store/s1</URL></Button></Buttons><VideoURL>"
            + primary.url("/v/served.mp4")
            + "</VideoURL><Amount>5</Amount><OfferID>s1</OfferID><ClickURL>https://click/s1"
              "</ClickURL><Name>Served</Name><CurrencyName>Gems</CurrencyName><IconURL>NO_ICON"
              "</IconURL></BountixVideo></BountixVideos>"));
    BountixConnect::initVideoAdWithDelegate(&delegate);
    auto& manager = BTXVideoManager::sharedBTXVideoManager();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            auto cached = manager.getCachedVideoDictonary();
            auto* fetcher = manager.requestHandler().myFetcher();
            return cached && cached->contains("s1") && !manager.isDownloading()
                && (!fetcher || !fetcher->isRunning());
        },
        20));

    BountixConnect::setTransitionEffect(-1);
    ASSERT_NE(BountixConnect::showVideoAdWithFrame({0, 0, 480, 320}, "s1"), nullptr);
    auto* picture = screen().videoFeed()->pictureView();
    auto squareLeft = [&] {
        ui::GraphicsContext context(picture->bounds().size);
        picture->drawRect(context, picture->bounds());
        auto image = context.makeImage();
        return test::TestMovie::squareLeft(image.pixels().data(), image.width(), image.height());
    };
    advance(0.5);
    ASSERT_TRUE(player().videoAdCurrentlyPlaying());
    int const early = squareLeft();
    advance(1.5);
    int const late = squareLeft();
    EXPECT_GE(early, 0) << "a picture shows";
    float const scale = picture->bounds().size.height / float(spec.height);
    EXPECT_NEAR(late - early, 1.5 * (spec.width - 16) / spec.seconds * scale, 4 * scale);
}

// Once a video is cached the player is made, and no decoding process waits with it. The show of
// an offer's video plays it in a process copied from the maker (FFmpeg's libraries are not loaded
// anew), its first picture comes, and the close ends the process. The player set up with videos
// cached in an earlier run makes one at once.
TEST_F(BTXVideoViewTest, AVideoShownOnceCachedPlaysInTheProcessStartedThenAndItsCloseEndsIt) {
    setUpPlayer();
    // Long enough that its decoding process is still there while it plays.
    test::writeMovie(movie, 10.6);
    EXPECT_EQ(player().waitingPlayer(), nullptr);
    // Set up again with o1 cached: a process waits for the video to be shown.
    BTXVideoManager::resetShared();
    BountixConnect::initVideoAdWithDelegate(&delegate);
    ASSERT_NE(player().waitingPlayer(), nullptr);
    // The player's hold starts the maker on the making thread: until it has made itself the
    // maker, its process is one more child like any other.
    foundation::AwaitedWork::waitForPending(test::movieWorkLimit);
    EXPECT_TRUE(test::childProcesses().empty()) << "a decoding process waits for the show";
    auto const started = media::MovieReader::processesStarted();
    auto const programs = media::MovieReader::programsStarted();
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showVideoAdWithOfferID("o1");
    EXPECT_EQ(player().waitingPlayer(), nullptr);
    for (int i = 0; i < 20 && !player().isVideoReady(); ++i)
        advance(0.01);
    ASSERT_TRUE(player().isVideoReady());
    advance(0.1);
    EXPECT_FALSE(screen().videoFeed()->pictureView()->picture().isEmpty()) << "no picture shows";
    EXPECT_EQ(media::MovieReader::processesStarted(), started + 1);
    if (media::MovieReader::processesAreCopies()) {
        EXPECT_EQ(media::MovieReader::programsStarted(), programs)
            << "the show loaded FFmpeg's libraries anew";
    }
    EXPECT_EQ(test::childProcesses().size(), 1u);
    player().closeVideoView();
    advance(1);
    EXPECT_TRUE(test::waitForDecodingProcessesToEnd());
    // A video cached now is prepared again; the player's end ends it unused.
    player().prepareForCachedVideo();
    BTXVideoManager::resetShared();
    // The process being made, and the player's hold on the maker, go on the making thread.
    foundation::AwaitedWork::waitForPending(30);
    EXPECT_EQ(media::MovieReader::processesRunning(), 0);
    EXPECT_TRUE(test::waitForDecodingProcessesToEnd());
    EXPECT_TRUE(test::childProcesses(test::Children::Makers).empty())
        << "the maker outlived the last player";
}

// While the movie loads, a Close over the loading overlay ends the show: the player never covers
// the game without a way out. Here the movie never opens (its file gone); the Close ends its
// process too, and goes once a movie is ready.
TEST_F(BTXVideoViewTest, WhileTheMovieLoadsACloseEndsTheShow) {
    setUpPlayer();
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showVideoAdWithOfferID("o1");
    auto* close = player().loadingCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isHidden()) << "no way out while the movie loads";
    for (int i = 0; i < 20 && !player().isVideoReady(); ++i)
        advance(0.01);
    ASSERT_TRUE(player().isVideoReady());
    EXPECT_TRUE(close->isHidden()) << "the Close stays over the movie";
    player().closeVideoView();
    advance(1);

    BTXVideoManager::resetShared();
    setUpPlayer();
    std::filesystem::remove(movie);
    int closed = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        BTXVideoView::ViewClosedNotification, [&](foundation::Notification const&) { ++closed; });
    BountixConnect::showVideoAdWithOfferID("o1");
    advance(0.5);
    EXPECT_FALSE(player().isVideoReady());
    close = player().loadingCloseButton();
    ASSERT_FALSE(close->isHidden());
    EXPECT_EQ(close->superview(), player().mainView());
    tap(close);
    advance(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(player().mainView()->superview(), nullptr);
    EXPECT_EQ(media::MovieReader::processesRunning(), 0);
    EXPECT_TRUE(test::waitForDecodingProcessesToEnd());
}
