/*
 * Plays the page behind an ad and checks what the ad makes of its answers. A test scripts the text
 * that the page returns for a question, then reads the ad's typed value, the notification it posts
 * or the next script it sends. The ad and the test hold the same page, so an answer can be changed
 * while the ad lives. Polling is observed by running the main run loop for a set number of
 * seconds. Notifications and motion pass through objects shared beyond the test, which is why
 * observers and the accelerometer's delegate are checked or held explicitly.
 */
#include <ads/meridian/MERHTMLAd.hpp>

#include "MeridianTestSupport.hpp"

#include <ads/meridian/MERGenericAdView.hpp>
#include <support/ScriptedWebView.hpp>

using ads::meridian::MERHTMLAd;

namespace {

// The ad view's owner, answering whether motion may go to the page.
class AdOwner final : public ads::meridian::MERAdDelegate {
public:
    // The optional always holds a value here, so the owner gives a definite yes or no and never
    // leaves the question open.
    std::optional<bool> accelerometerEnabled() override { return enabled; }
    bool enabled {true};
};

class MERHTMLAdTest : public test::MeridianTest {
protected:
    // The ad gets the fixture's own page, so scripts it runs show up in count() and answers set
    // later with answerScript() reach it.
    base::Ref<MERHTMLAd> makeAd(bool accelerometer = false) {
        return MERHTMLAd::initWithAdContents("<p>ad</p>", page, accelerometer);
    }
    // Matches the whole script text, so a call sent with different arguments is not counted.
    int count(std::string const& script) const {
        int n = 0;
        for (auto const& asked : page->evaluatedScripts())
            n += asked == script;
        return n;
    }

    base::Ref<test::ScriptedWebView> page = test::ScriptedWebView::create();
};

}

TEST_F(MERHTMLAdTest, WithoutAPageEveryAnswerIsTheNoPageValue) {
    // Contents of nullopt mean there is no page to ask. Motion is requested with true on purpose:
    // the delegate check below shows that the accelerometer is still left unclaimed.
    auto ad = MERHTMLAd::initWithAdContents(std::nullopt, page, true);
    EXPECT_EQ(ad->ad(), "");
    EXPECT_TRUE(ad->shouldShowModal());
    EXPECT_FALSE(ad->showTitlebar());
    EXPECT_TRUE(ad->showBottomBar());
    EXPECT_TRUE(ad->isBottomBarEnabled());
    EXPECT_FALSE(ad->shouldMakeOverlayTransparent());
    EXPECT_FALSE(ad->shouldAccelerate());
    EXPECT_EQ(ad->overlayTitle(), "Advertisement");
    EXPECT_EQ(ad->overlayTransition(), "SlideUp");
    // This fallback differs from the one for a page that answers with empty text, which gives 0.8
    // in the table of the next test but one. The modal answer differs too: true here, false there.
    EXPECT_FLOAT_EQ(ad->transitionDuration(), 0.6f);
    EXPECT_EQ(ad->alphaForModalBorder(), 1);
    EXPECT_EQ(ad->titlebarColor(), ui::Color::blackColor());
    EXPECT_EQ(ad->modalSize(), graphics::Size {});
    EXPECT_EQ(ad->openURL(), std::nullopt);
    EXPECT_FALSE(ad->isResizePolling());
    EXPECT_EQ(services::Accelerometer::sharedAccelerometer().delegate(), nullptr);
    // The answers above must come from fixed values, since not one script reached the page.
    EXPECT_TRUE(page->evaluatedScripts().empty());
}

TEST_F(MERHTMLAdTest, TheAdIsTheBodyStyleAndTheHTML) {
    auto ad = makeAd();
    EXPECT_EQ(ad->ad(),
        "<style type=\"text/css\">body{ margin-left:auto; margin-right:auto; margin:0; "
        "padding:0; text-align:left;}</style><p>ad</p>");
    // Polling for a new size begins with the ad itself; no start call is needed, unlike the bottom
    // bar and close polls.
    EXPECT_TRUE(ad->isResizePolling());
}

TEST_F(MERHTMLAdTest, AnswersFollowThePageForEveryKindOfAnswer) {
    struct Case {
        char const* answer;
        bool modal;
        bool bottomBar;
        float duration;
        ui::Color title;
        graphics::Point location;
        graphics::Size size;
        int lock;
    };
    auto black = ui::Color::blackColor();
    // Each row sends one text to every question, so the columns show how each kind of answer reads
    // it. "10,20" is a yes, a duration of 10 and a pair, but no colour, so the title stays black.
    // "1,0,0" is red as a colour and gives a size of 1 by 0, yet leaves the location at zero.
    // "#FF8000" splits into FF, 80 and 00, that is 255, 128 and 0.
    std::initializer_list<Case> cases {
        {"", false, true, 0.8f, black, {}, {}, 0},
        {"YES", true, true, 0, black, {}, {}, 0},
        {"false", false, false, 0, black, {}, {}, 0},
        {"#FF8000", false, false, 0, ui::Color::colorWithBytes(255, 128, 0), {}, {}, 0},
        {"1,0,0", true, true, 1, ui::Color::redColor(), {}, {1, 0}, 0},
        {"10,20", true, true, 10, black, {10, 20}, {10, 20}, 0},
        {"garbage", false, false, 0, black, {}, {}, 0},
        {"portrait", false, false, 0, black, {}, {}, 1},
        {"landscape", false, false, 0, black, {}, {}, 3},
    };
    for (auto const& c : cases) {
        auto scripted = test::ScriptedWebView::create();
        // The handler ignores which script was asked and refers to c, so the page must not be
        // asked again once this pass of the loop is over.
        scripted->setScriptHandler([&](std::string const&) { return std::string(c.answer); });
        auto ad = MERHTMLAd::initWithAdContents("<p>ad</p>", scripted, false);
        EXPECT_EQ(ad->shouldShowModal(), c.modal) << c.answer;
        EXPECT_EQ(ad->showBottomBar(), c.bottomBar) << c.answer;
        EXPECT_FLOAT_EQ(ad->transitionDuration(), c.duration) << c.answer;
        EXPECT_EQ(ad->titlebarColor(), c.title) << c.answer;
        EXPECT_EQ(ad->modalLocation(), c.location) << c.answer;
        EXPECT_EQ(ad->modalSize(), c.size) << c.answer;
        EXPECT_EQ(ad->orientationLock(), c.lock) << c.answer;
        // An empty answer counts as no title and falls back to the default; any other text is
        // passed through unchanged, even "false".
        EXPECT_EQ(ad->overlayTitle(), *c.answer ? c.answer : "Advertisement") << c.answer;
    }
}

TEST_F(MERHTMLAdTest, ATransitionLengthFromThePageIsKeptWithinTenSeconds) {
    // An ad view lives until its fade ends, so the page cannot make it endless.
    struct Case {
        char const* answer;
        float duration;
    };
    // Values inside the range pass as they are, so 2.5 stays 2.5, while 11 becomes 10 and -3
    // becomes 0. 1e400 is too large for a double and must still end at the nearer limit instead of
    // falling back to a default.
    std::initializer_list<Case> cases {
        {"2.5", 2.5f},
        {"10", 10},
        {"11", 10},
        {"1e9", 10},
        {"1e400", 10},
        {"-3", 0},
        {"-1e400", 0},
    };
    for (auto const& c : cases) {
        auto scripted = test::ScriptedWebView::create();
        scripted->setScriptHandler([&](std::string const&) { return std::string(c.answer); });
        auto ad = MERHTMLAd::initWithAdContents("<p>ad</p>", scripted, false);
        EXPECT_FLOAT_EQ(ad->transitionDuration(), c.duration) << c.answer;
    }
}

TEST_F(MERHTMLAdTest, AYesIsStickyAndANoIsAskedAgain) {
    auto ad = makeAd();
    page->answerScript("shouldShowModal()", "NO");
    EXPECT_FALSE(ad->shouldShowModal());
    // A no is not remembered: the second call asks the page again, which brings the count to 2.
    EXPECT_FALSE(ad->shouldShowModal());
    EXPECT_EQ(count("shouldShowModal()"), 2);
    page->answerScript("shouldShowModal()", "YES");
    EXPECT_TRUE(ad->shouldShowModal());
    page->answerScript("shouldShowModal()", "NO");
    // The yes from the third question is kept, so the page's new NO is never read and the count
    // stays at 3.
    EXPECT_TRUE(ad->shouldShowModal());
    EXPECT_EQ(count("shouldShowModal()"), 3);
    // Asked at every call.
    page->answerScript("shouldEnableBottomBar()", "YES");
    EXPECT_TRUE(ad->isBottomBarEnabled());
    page->answerScript("shouldEnableBottomBar()", "NO");
    EXPECT_FALSE(ad->isBottomBarEnabled());
}

TEST_F(MERHTMLAdTest, TheResizePollPostsEachSecondUntilThePageStopsAnswering) {
    std::vector<double> heights;
    // The handler writes to heights, which is declared first and so outlives this token.
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        MERHTMLAd::resizeNotification, [&](foundation::Notification const& posted) {
            heights.push_back(posted.userInfo().doubleValue());
        });
    auto ad = makeAd();
    page->answerScript("shouldResizeAdTo()", "250");
    // Stopping halfway between ticks keeps the count clear of timing at the edge: ticks at 1 and 2
    // seconds have passed, the third has not.
    foundation::RunLoop::main().runFor(2.5);
    EXPECT_EQ(heights, (std::vector<double> {250, 250}));
    // Zero posts nothing but keeps the poll alive; the empty answer further down is what ends it.
    page->answerScript("shouldResizeAdTo()", "0");
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(heights.size(), 2u);
    EXPECT_TRUE(ad->isResizePolling());
    page->answerScript("shouldResizeAdTo()", "");
    foundation::RunLoop::main().runFor(1);
    EXPECT_FALSE(ad->isResizePolling());
    foundation::RunLoop::main().runFor(3);
    // Four questions were asked, at seconds 1 to 4. The last three seconds add none, so the timer
    // has really stopped.
    EXPECT_EQ(count("shouldResizeAdTo()"), 4);
}

TEST_F(MERHTMLAdTest, BarAndClosePollsPostAtTheirTicksAndStopWhenTheOverlayCloses) {
    std::vector<std::string> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto shown = center.observe(
        MERHTMLAd::bottomBarNotification, [&](auto const&) { posted.push_back("bar"); });
    auto closed = center.observe(
        MERHTMLAd::closeNotification, [&](auto const&) { posted.push_back("close"); });
    auto ad = makeAd();
    // Zero keeps the resize poll running without posts, so the last check can show that closing
    // the overlay leaves it alone. An empty answer would have ended it already.
    page->answerScript("shouldResizeAdTo()", "0");
    page->answerScript("shouldShowBottomBar()", "false");
    page->answerScript("shouldCloseOverlay()", "false");
    ad->startBottomBarTimer();
    ad->startCloseOverlayTimer();
    foundation::RunLoop::main().runFor(2);
    EXPECT_TRUE(posted.empty());
    page->answerScript("shouldShowBottomBar()", "true");
    page->answerScript("shouldCloseOverlay()", "true");
    foundation::RunLoop::main().runFor(2);
    // The bar poll ends with its post; the close poll goes on posting.
    EXPECT_EQ(posted, (std::vector<std::string> {"bar", "close", "close"}));
    EXPECT_FALSE(ad->isBottomBarPolling());
    // This ends the close poll, which does not stop by itself after posting.
    center.postNotification(MERHTMLAd::overlayWillCloseNotification);
    EXPECT_FALSE(ad->isClosePolling());
    EXPECT_TRUE(ad->isResizePolling());
}

TEST_F(MERHTMLAdTest, MotionIsSmoothedAndSentOnlyWhenEveryGateIsOpen) {
    AdOwner owner;
    // The view holds the way to the owner's answer, so owner is declared before it and destroyed
    // after it.
    auto view
        = ads::meridian::MERAdView::adWithFrame({{0, 0}, {320, 50}}, 1, "7", &owner, false, false);
    auto ad = makeAd(true);
    // The cast is unchecked and relies on adWithFrame() having made a MERGenericAdView for these
    // arguments.
    ad->setAdView(static_cast<ads::meridian::MERGenericAdView*>(view.get()));
    auto& accelerometer = services::Accelerometer::sharedAccelerometer();
    EXPECT_DOUBLE_EQ(accelerometer.updateInterval(), 1.0 / 60);
    accelerometer.report(1, 0, 0, 0);
    EXPECT_EQ(ad->accelX(), 0); // the page has not loaded and not asked for motion
    page->answerScript("shouldAccelerate()", "true");
    // Asking is part of the setup: the page's yes has to be read by the ad before motion counts as
    // wanted.
    ASSERT_TRUE(ad->shouldAccelerate());
    ad->htmlDidLoad();
    accelerometer.report(1, 0.5, -1, 0);
    accelerometer.report(1, 0.5, -1, 0);
    // Each report moves the value a tenth of the way to the new reading: x goes from 0 to 0.1,
    // then to 0.9 * 0.1 + 0.1 * 1 = 0.19. The report made before loading left no trace, or the
    // result would be 0.271.
    EXPECT_NEAR(ad->accelX(), 0.19, 1e-12);
    EXPECT_EQ(page->evaluatedScripts().back(), "didAccelerate(0.190000,0.095000,-0.190000)");
    owner.enabled = false;
    accelerometer.report(1, 1, 1, 0);
    // With the owner's answer at no, the reading is dropped before smoothing; otherwise x would
    // have moved to 0.271.
    EXPECT_NEAR(ad->accelX(), 0.19, 1e-12);
    ad = nullptr;
    // Letting go of the ad must also clear the shared accelerometer's pointer to it, or the next
    // report would go to a destroyed object.
    EXPECT_EQ(accelerometer.delegate(), nullptr);
}

TEST_F(MERHTMLAdTest, AnOpenURLIsTheEscapedAnswer) {
    auto ad = makeAd();
    page->answerScript("shouldOpen()", "http://shop.test/a b");
    // The space becomes %20, while the colon and slashes that give the URL its structure stay as
    // they are.
    EXPECT_EQ(ad->openURL(), "http://shop.test/a%20b");
}
