/*
 * Checks which calls the ad view makes on its delegate, in what order, and which of its two
 * children is showing. The delegate writes down each callback as a line of text, and the tests
 * compare the list, clearing it between phases. The replies are JSON texts whose content URLs
 * point at a loopback server. Some events come before loadWithAdContents() returns, while
 * "succeeded" needs the main run loop to turn, so tests wait for it with waitFor().
 */
#include <ads/meridian/MERJSONAdView.hpp>

#include "MeridianTestSupport.hpp"

#include <graphics/Image.hpp>
#include <support/LoopbackServer.hpp>
#include <toolkit/json/PJsonParser.hpp>
#include <ui/Touch.hpp>

#include <algorithm>
#include <string>
#include <vector>

using ads::meridian::MERJSONAdView;
using ads::meridian::MERJSONVideoAdView;

namespace {

// Storing text with the arguments in it lets one vector comparison check which callbacks came,
// their order and values, and that no others came.
class RecordingDelegate final : public ads::meridian::MERJSONAdViewDelegate {
public:
    void jsonAdViewRequestFailed(MERJSONAdView&) override { add("failed"); }
    void jsonAdViewRequestSucceeded(MERJSONAdView&) override { add("succeeded"); }
    void jsonAdViewVideoAdFinishedPlaying(MERJSONAdView&, bool startTimer) override {
        add(std::string("videoFinished startTimer=") + (startTimer ? "1" : "0"));
    }
    void jsonAdViewVideoAdFailed(MERJSONAdView&) override { add("videoFailed"); }
    void jsonAdViewWantsToMoveToTheFront(MERJSONAdView&) override { add("toFront"); }
    void jsonAdViewWantToShowOverlayWithRequest(MERJSONAdView&, MERJSONVideoAdView&,
        foundation::URLRequest const& request, int orientation, bool open, bool close) override {
        // Both flags are part of the text because they tell overlays apart: a button's overlay has
        // close=0, one shown on completion has close=1.
        add("overlay " + request.URL() + " " + std::to_string(orientation)
            + " open=" + (open ? "1" : "0") + " close=" + (close ? "1" : "0"));
    }
    void jsonAdViewWantToShowOverlayWithHTML(MERJSONAdView&, MERJSONVideoAdView&,
        std::string const& html, int orientation, bool open, bool close) override {
        add("overlay html " + html + " " + std::to_string(orientation)
            + " open=" + (open ? "1" : "0") + " close=" + (close ? "1" : "0"));
    }
    void jsonAdViewWillLoadVideoURL(MERJSONAdView&) override { add("willLoadVideo"); }
    void jsonAdViewVideoAdWillDisappear(MERJSONAdView&) override { add("videoWillDisappear"); }
    void jsonAdViewWasTapped(MERJSONAdView&, foundation::URLRequest const& request) override {
        add("tapped " + request.URL());
    }
    void jsonAdViewWantsToOpenURL(MERJSONAdView&, std::string const& url) override {
        add("open " + url);
    }
    void jsonAdViewTransitionAnimationWillBegin(MERJSONAdView&) override { add("fadeBegins"); }

    void add(std::string event) { events.push_back(std::move(event)); }
    std::vector<std::string> events;
};

// Sets all bytes of an 8 by 8 bitmap to 255 and encodes it. The string is built from a pair of
// iterators because PNG data contains zero bytes, at which a C string would end.
std::string png() {
    graphics::Image bitmap(8, 8);
    std::fill(bitmap.pixels().begin(), bitmap.pixels().end(), std::uint8_t(255));
    auto bytes = bitmap.encodePNG();
    return std::string(bytes->begin(), bytes->end());
}

class MERJSONAdViewTest : public test::MeridianTest {
protected:
    MERJSONAdViewTest() {
        server.route("GET", "/banner.png", test::HttpResponse::text(png(), 200, "image/png"));
        // Not a playable film, but enough for a test that waits for caching to end.
        server.route("GET", "/video.mp4", test::HttpResponse::text("VIDEO", 200, "video/mp4"));
    }
    // Built at run time because the address comes from the server. The first literal ends with the
    // quote that opens the URL and the next begins with the one that closes it.
    std::string imageAd() const {
        return R"({"type":"image","image":{"content-url":")" + server.url("/banner.png")
            + R"(","tap-through":"http://example.com/tap"}})";
    }
    std::string videoAd() const {
        return R"({"type":"video","video":{"id":"v9","content-url":")" + server.url("/video.mp4")
            + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":5}})";
    }
    // Looks through the whole list, so an event recorded earlier ends the wait at once. Clear the
    // list before waiting for the same event a second time.
    void waitFor(std::string const& event) {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                return std::find(delegate.events.begin(), delegate.events.end(), event)
                    != delegate.events.end();
            },
            20));
    }
    // The URL goes into the JSON unescaped, so it must not contain a quote or a backslash.
    base::Ref<ads::meridian::MERJSONVideoButton> button(std::string const& tapURL) {
        return ads::meridian::MERJSONVideoButton::initWithJSONButton(
            toolkit::json::PJsonParser::parser()->objectWithString(
                R"({"url":")" + tapURL + R"("})"));
    }

    test::LoopbackServer server;
    // Declared before the view, which is given its address, and so destroyed after it.
    RecordingDelegate delegate;
    base::Ref<MERJSONAdView> view = MERJSONAdView::initWithFrame({{0, 0}, {320, 50}}, &delegate);
};

}

TEST_F(MERJSONAdViewTest, TheImageChildStartsShownAndTheVideoChildHidden) {
    EXPECT_EQ(view->showingAdView(), &view->imageAdView());
    EXPECT_EQ(view->hiddenAdView(), &view->videoAdView());
    EXPECT_TRUE(view->videoAdView().isHidden());
    EXPECT_FALSE(view->imageAdView().isHidden());
}

TEST_F(MERJSONAdViewTest, TwoImageAdsInARowFadeTheChildrenOnlyOnce) {
    view->loadWithAdContents(imageAd());
    // The first ad fades even though the image child is already the one shown. No "succeeded" yet:
    // the picture still has to arrive.
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fadeBegins"}));
    EXPECT_NE(view->layer().animationForKey(MERJSONAdView::transitionKey), nullptr);
    waitFor("succeeded");
    EXPECT_EQ(view->showingAdView(), &view->imageAdView());
    EXPECT_EQ(view->getAd(), view->imageAdView().ad());
    // Gives the first transition time to end; otherwise its animation could still be on the layer
    // when the second load is checked.
    foundation::RunLoop::main().runFor(2);

    // Also needed for the second wait below, which would otherwise find the first load's
    // "succeeded".
    delegate.events.clear();
    view->loadWithAdContents(imageAd());
    // An ad of the kind already showing asks to come to the front and leaves the children as they
    // are.
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"toFront"}));
    EXPECT_EQ(view->layer().animationForKey(MERJSONAdView::transitionKey), nullptr);
    waitFor("succeeded");
    // The picture itself cross-fades inside the image child.
    EXPECT_NE(view->imageAdView().imageView().layer().animationForKey(
                  ads::meridian::MERJSONImageAdView::crossfadeKey),
        nullptr);
}

TEST_F(MERJSONAdViewTest, AVideoAdThenAnImageAdSwapTheChildren) {
    view->loadWithAdContents(videoAd());
    // All three come before the load returns, and the failure does not stop the swap: the video
    // child is shown afterwards.
    EXPECT_EQ(
        delegate.events, (std::vector<std::string> {"willLoadVideo", "videoFailed", "fadeBegins"}));
    // Loading a video ad records the date in the shared handshake, which measures the deferred
    // view timeout from it.
    EXPECT_TRUE(ads::meridian::MERHandshake::sharedHandshake().lastVideoRequestMadeAt());
    EXPECT_EQ(view->showingAdView(), &view->videoAdView());
    EXPECT_FALSE(view->videoAdView().isHidden());
    EXPECT_TRUE(view->imageAdView().isHidden());
    EXPECT_EQ(view->getAd(), view->videoAdView().ad());

    bool cachingEnded = false;
    // Observing after the load is early enough because the notification comes while the run loop
    // turns.
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        MERJSONAdView::cachingEndedNotification,
        [&](foundation::Notification const&) { cachingEnded = true; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return cachingEnded; }, 20));

    delegate.events.clear();
    view->loadWithAdContents(imageAd());
    // The kind changes here, so the children fade and no "toFront" is sent.
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fadeBegins"}));
    EXPECT_EQ(view->showingAdView(), &view->imageAdView());
    EXPECT_FALSE(view->imageAdView().isHidden());
    EXPECT_TRUE(view->videoAdView().isHidden());
}

TEST_F(MERJSONAdViewTest, AReplyThatIsNoAdFails) {
    // The JSON is well formed, but its type is neither image nor video.
    view->loadWithAdContents("{\"type\":\"banner\"}");
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported. Events after the first are not compared.
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.front(), "failed");
}

TEST_F(MERJSONAdViewTest, AnImageTapGoesToTheTapThroughURL) {
    view->loadWithAdContents(imageAd());
    waitFor("succeeded");
    delegate.events.clear();
    // An empty touch set and no event are enough: the URL comes from the ad and not from the
    // touch.
    view->imageAdView().touchesEnded(ui::TouchSet(), nullptr);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"tapped http://example.com/tap"}));
}

TEST_F(MERJSONAdViewTest, VideoButtonsSteerThePlayerOrLeaveIt) {
    struct Case {
        std::string url;
        std::vector<std::string> events;
    };
    // Among the mersdk commands endVideo alone reaches the delegate, first as a warning and then
    // as the end with the timer flag set. The other three stay inside the view. The sms, tel and
    // merbrowser URLs are passed on unchanged to be opened, and the http one becomes an overlay
    // request.
    std::vector<Case> cases {
        {"mersdk://endVideo", {"videoWillDisappear", "videoFinished startTimer=1"}},
        {"mersdk://restartVideo", {}},
        {"mersdk://pauseVideo", {}},
        {"mersdk://playVideo", {}},
        {"sms:5551234", {"open sms:5551234"}},
        {"tel:5551234", {"open tel:5551234"}},
        {"merbrowser://example.com/x", {"open merbrowser://example.com/x"}},
        {"http://example.com/landing", {"overlay http://example.com/landing 3 open=0 close=0"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        // One view serves all cases, so events of the previous URL must go first.
        delegate.events.clear();
        auto pressed = button(c.url);
        // Called directly, with the video child as sender, so no ad has to be loaded or playing.
        view->videoButtonWasPressed(view->videoAdView(), *pressed);
        EXPECT_EQ(delegate.events, c.events);
    }
}

TEST_F(MERJSONAdViewTest, AVideosCompletionOverlayAsksForCloseNotificationsOnly) {
    // The object through which the video child reports to the view. The test calls it by hand in
    // place of a video that ends.
    auto* passOn = view->videoAdView().delegate();
    ASSERT_NE(passOn, nullptr);
    passOn->videoAdLoadOnCompletionWithRequest(
        view->videoAdView(), foundation::URLRequest("http://example.com/after"), 4);
    // The orientation is 3 here and 4 above, and both arrive unchanged, so the view passes the
    // value on instead of using a fixed one.
    passOn->videoAdLoadOnCompletionWithHTML(view->videoAdView(), "<p>x</p>", 3);
    EXPECT_EQ(delegate.events,
        (std::vector<std::string> {"overlay http://example.com/after 4 open=0 close=1",
            "overlay html <p>x</p> 3 open=0 close=1"}));
}
