/*
 * Drives the canvas that opens when an ad is clicked, from its window and slide to its web page,
 * store hand-off, panel of further ads and tablet layout. Most tests parse a reply, open a canvas
 * through open(), call its web view or alert callbacks directly, and read the outcome from its
 * views and from the states recorded by the impression. The open canvas and its window are reached
 * through static accessors, so a test that opens several canvases cancels each one and runs the
 * run loop before the next. Closing is finished by the run loop, not by cancel() itself.
 */
#include "KestrelViewsFixture.hpp"

#include <ads/kestrel/KestrelAdCanvasViewController.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdProperties.hpp>

#include <ui/AlertView.hpp>
#include <ui/Button.hpp>
#include <ui/Label.hpp>
#include <ui/NavigationController.hpp>
#include <ui/Screen.hpp>
#include <ui/Touch.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using ads::kestrel::KestrelAd;
using ads::kestrel::KestrelAdCanvasView;
using ads::kestrel::KestrelAdCanvasViewController;
using ads::kestrel::KestrelAdDelegate;
using ads::kestrel::KestrelAdImpression;
using ads::kestrel::KestrelAdParser;
using ads::kestrel::KestrelAdProperties;
using ads::kestrel::KestrelAdView;
using graphics::makeRect;
using graphics::Rect;
using test::expectRect;

namespace {

// Keeps the canvas notifications in the order they come, as text, so that one vector comparison
// covers both order and count. A missing hook is written as "(null)".
struct RecordingDelegate : KestrelAdDelegate {
    std::vector<std::string> calls;
    void canvasWillDisplay(std::optional<std::string> const& hook) override {
        calls.push_back("display " + hook.value_or("(null)"));
    }
    void canvasWillClose() override { calls.push_back("close"); }
};

// Searches depth first, the root included, and returns the first view of type T that match
// accepts, or null. An empty match accepts any T; it is tested before the call because calling an
// empty std::function throws. The pointer is borrowed from the view tree.
template<typename T> T* findView(ui::View& root, std::function<bool(T&)> const& match = {}) {
    if (auto* view = dynamic_cast<T*>(&root); view && (!match || match(*view)))
        return view;
    for (auto const& child : root.subviews()) {
        if (auto* found = findView<T>(*child, match))
            return found;
    }
    return nullptr;
}

// Counts the root as well as its descendants, and subclasses of T as T, since dynamic_cast accepts
// them.
template<typename T> int countViews(ui::View& root) {
    int count = dynamic_cast<T*>(&root) ? 1 : 0;
    for (auto const& child : root.subviews())
        count += countViews<T>(*child);
    return count;
}

class KestrelAdCanvasTest : public test::KestrelViewsTest {
protected:
    // Opens a canvas for the golden reply's "banner" ad in its own window; no page URL
    // unless given, so nothing loads by itself.
    base::Ref<KestrelAdCanvasViewController> open(std::int64_t canvasId, int clickAction,
        std::string orientation = "portrait", std::optional<std::string> webUrl = std::nullopt) {
        // The ad comes from the parser, so a test has to parse a reply before it calls open().
        auto ad = KestrelAdParser::fastAdWithHook("banner", std::nullopt);
        EXPECT_TRUE(ad);
        ad->setCanvasId(canvasId);
        // The impression records state 1 when made and state 2 when the ad is attached, so the
        // states of a canvas opened here begin with {1, 2}. The member is replaced on each call,
        // which gives every case of a loop a fresh list.
        impression = KestrelAdImpression::initWithHook(
            "banner", KestrelAdImpression::formatCatalogCanvas, KestrelAdParser::instance());
        impression->updateWithAd(*ad);
        // The false before the click action opens the canvas without animation, so its slide has
        // duration 0 and a short run of the run loop is enough to close it.
        auto canvas = KestrelAdCanvasViewController::initWithUrl(webUrl,
            "http://127.0.0.1:9/getIPhoneApp.do?x=1", impression, ad, &delegate, orientation, false,
            clickAction);
        canvas->createCanvasWindow();
        return canvas;
    }

    // Finds the first alert in the application's windows and returns its message, or "" if there
    // is none. Without an argument the alert is also removed; with one it is handed out still in
    // place, and the caller has to remove it.
    std::string takeAlert(ui::AlertView** shown = nullptr) {
        for (auto* candidate : ui::Application::sharedApplication().windows()) {
            if (auto* alert = findView<ui::AlertView>(*candidate)) {
                if (shown) {
                    *shown = alert;
                    return alert->message();
                }
                // Copied before the alert leaves its parent, which may have held the last
                // reference to it.
                auto message = alert->message();
                alert->removeFromSuperview();
                return message;
            }
        }
        return "";
    }

    RecordingDelegate delegate;
    base::Ref<KestrelAdImpression> impression;
};

TEST_F(KestrelAdCanvasTest, ModeFollowsTheCanvasAndTheClickAction) {
    parseViewsReply(1);
    struct Case {
        std::int64_t canvasId;
        int clickAction;
        bool canvasMode;
        std::vector<int> states; // after the ad was attached
    };
    // Only canvas id 5 with action 1 gives canvas mode. Action 2 adds state 7 whatever the canvas
    // id, and action 3 adds state 6, as does action 1 without a canvas. Case {0, 1} therefore ends
    // with {1, 2, 6}.
    for (auto const& c : {Case {5, 1, true, {}}, Case {0, 1, false, {6}}, Case {0, 2, false, {7}},
             Case {5, 2, false, {7}}, Case {5, 3, false, {6}}}) {
        auto canvas = open(c.canvasId, c.clickAction);
        std::string what
            = "canvas " + std::to_string(c.canvasId) + " action " + std::to_string(c.clickAction);
        EXPECT_EQ(canvas->isCanvasMode(), c.canvasMode) << what;
        auto expected = std::vector<int> {1, 2};
        expected.insert(expected.end(), c.states.begin(), c.states.end());
        EXPECT_EQ(statesOf(impression.get()), expected) << what;
        EXPECT_EQ(
            canvas->navBar()->topItem()->title(), c.clickAction == 1 ? "Info" : "Loading App Store")
            << what;
        EXPECT_EQ(canvas->webView()->scalesPageToFit(), !c.canvasMode) << what;
        // Action 2 puts up a confirmation; it is taken down here so that it can't be found in a
        // later case.
        takeAlert();
        canvas->cancel();
        // Lets the closing finish, so that the next open() starts with no canvas open.
        foundation::RunLoop::main().runFor(0.1);
    }
}

TEST_F(KestrelAdCanvasTest, WindowOpensAboveTheApplicationAndCancelGivesItBack) {
    parseViewsReply(1);
    auto canvas = open(5, 1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> {"display banner"}));
    auto* canvasWindow = KestrelAdCanvasViewController::canvasWindow();
    ASSERT_TRUE(canvasWindow);
    EXPECT_TRUE(canvasWindow->isKeyWindow());
    EXPECT_EQ(KestrelAdCanvasViewController::getOpenCanvasController(), canvas.get());
    EXPECT_EQ(canvas->canvasAnimationDuration(), 0);
    expectRect(canvasWindow->frame(), ui::Screen::mainScreen().bounds(), "slid in");
    canvas->cancel();
    // Right after cancel() the delegate has heard nothing new, even with a slide of duration 0;
    // "close" arrives once the run loop has run.
    EXPECT_EQ(delegate.calls.size(), 1u) << "closed when the slide ends";
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> {"display banner", "close"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(canvasWindow->isHidden());
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
    // The window is hidden but not destroyed, so the pointer taken above still serves. It rests
    // one screen height down, just below the visible area.
    EXPECT_EQ(canvasWindow->frame().origin.y, ui::Screen::mainScreen().bounds().size.height);
}

TEST_F(KestrelAdCanvasTest, AnimatedCanvasSlidesForItsDuration) {
    parseViewsReply(1);
    auto ad = KestrelAdParser::fastAdWithHook("banner", std::nullopt);
    // Built through init() and setters instead of open(), because open() always passes false for
    // the animation. No impression is set, so this test looks at the window and the delegate
    // alone.
    auto canvas = KestrelAdCanvasViewController::init();
    canvas->setAd(ad);
    canvas->setCanvasAnimated(true);
    canvas->setClickAction(1);
    canvas->setAdDelegate(&delegate);
    EXPECT_EQ(canvas->canvasAnimationDuration(), 0.3);
    canvas->createCanvasWindow();
    canvas->cancel();
    // 0.1 is well within the 0.3 of the slide and the canvas must still be open; the further 0.5
    // takes it past the end.
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_TRUE(KestrelAdCanvasViewController::getOpenCanvasController()) << "still sliding";
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
    EXPECT_EQ(delegate.calls.back(), "close");
}

TEST_F(KestrelAdCanvasTest, ConfirmationAlertAnswers) {
    parseViewsReply(1);
    // Index 0 is the refusing button and index 1 the first other button, "OK". The canvas is
    // opened anew for each answer, since an answer changes the impression's states.
    for (int answer : {0, 1}) {
        auto canvas = open(0, 2);
        ui::AlertView* alert = nullptr;
        EXPECT_EQ(takeAlert(&alert), KestrelAdCanvasViewController::confirmationMessage);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        // The answer is given by calling the delegate method directly, so the alert stays on
        // screen until the next line removes it.
        canvas->clickedButtonAtIndex(*alert, answer);
        alert->removeFromSuperview();
        if (answer == 0) {
            EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 7})) << "Don't Allow";
            EXPECT_TRUE(canvas->transparentView()->isHidden());
            EXPECT_FALSE(canvas->appStoreConnection());
        } else {
            // State 7 was recorded when the question was put, and agreeing adds 6. The back view
            // stops taking touches while the store link is being resolved.
            EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 7, 6})) << "OK";
            EXPECT_FALSE(canvas->transparentView()->isHidden()) << "the veil while it loads";
            EXPECT_TRUE(canvas->loadingView()->isAnimating());
            EXPECT_FALSE(canvas->backView()->isUserInteractionEnabled());
            EXPECT_TRUE(canvas->appStoreConnection());
        }
        canvas->cancel();
        EXPECT_FALSE(canvas->appStoreConnection()) << "cancel stops the hand-off";
        foundation::RunLoop::main().runFor(0.1);
        // Cancelling after a refusal or in the middle of a hand-off must leave the last state as
        // it was, 7 or 6.
        EXPECT_EQ(impression->currentState(), answer == 0 ? 7 : 6) << "no state 8";
    }
}

TEST_F(KestrelAdCanvasTest, StoreLinksOfThePageStartTheHandOff) {
    parseViewsReply(1);
    auto canvas = open(5, 1);
    auto* web = canvas->webView();
    ASSERT_TRUE(web);
    // An ordinary link is left to the web view: the answer is true and no state is added.
    EXPECT_TRUE(canvas->shouldStartLoadWithRequest(*web,
        foundation::URLRequest("http://ads.test/other.html"),
        ui::WebViewNavigationType::LinkClicked));
    EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2}));
    // The getIPhoneApp.do address is refused to the web view, and the canvas opens its own
    // connection for it and records state 6.
    EXPECT_FALSE(canvas->shouldStartLoadWithRequest(*web,
        foundation::URLRequest("http://ads.test/getIPhoneApp.do?adid=5"),
        ui::WebViewNavigationType::LinkClicked));
    EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 6}));
    EXPECT_TRUE(canvas->appStoreConnection());
}

TEST_F(KestrelAdCanvasTest, FinishedLoadsReplaceThePanelAndRecordOneStateFive) {
    parseViewsReply(3);
    // Set before the canvas is opened, because the panel's starting position is worked out from
    // it.
    KestrelAdProperties::setPortraitAdsShownAtStart(1.5);
    auto canvas = open(5, 1);
    auto* web = canvas->webView();
    ASSERT_TRUE(web);
    auto webFrame = web->frame();
    // The web view leaves room for the bar, the status bar and the panel.
    expectRect(webFrame, makeRect(0, 44, 320, 480.1f + 20 - 44 - 145), "web view");
    canvas->webViewDidStartLoad(*web);
    EXPECT_TRUE(canvas->loadingView()->isAnimating());
    EXPECT_TRUE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    // A page can report several finished loads. Repeating the call shows that neither the panel
    // nor state 5 is added a second time.
    for (int i = 0; i < 3; ++i)
        canvas->webViewDidFinishLoad(*web);
    EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 5}));
    EXPECT_EQ(countViews<ads::kestrel::KestrelAdListView>(*canvas->backView()), 1);
    EXPECT_FALSE(canvas->loadingView()->isAnimating());
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(web->alpha(), 1);
    auto* panel = canvas->adListView();
    ASSERT_TRUE(panel);
    int maxCount = KestrelAdProperties::getPortraitAdsMaxShown();
    // With a smaller maximum, the three banners expected below could not be there, so the test
    // stops here instead of failing on an index.
    ASSERT_GE(maxCount, 3);
    EXPECT_FALSE(panel->isHidden());
    ASSERT_EQ(canvas->banners().size(), 3u);
    // The rows are 48 high and start under a 29 high strip, so the second banner lies at 77.
    EXPECT_EQ(canvas->banners()[1]->frame().origin.y, 48 + 29);
    EXPECT_EQ(canvas->banners()[2]->ad()->adText(), "Extra 3");
    // 480.1 - 29 is 451.1, cut to 451. Three rows of 48 put the upper limit at 307, and 1.5 rows
    // at the start put the panel at 451 - 72 = 379.
    int lower = int(480.1f - 29);
    EXPECT_EQ(panel->lowerLocationLimit(), lower);
    EXPECT_EQ(panel->upperLocationLimit(), lower - 3 * 48);
    // The panel's height follows the permitted maximum, not the three banners present.
    EXPECT_EQ(panel->frame().size.height, float(maxCount) * 48 + 29);
    EXPECT_EQ(panel->frame().origin.y, float(lower) - 1.5f * 48) << "opened by 1.5 rows";
}

TEST_F(KestrelAdCanvasTest, PanelWithoutAdsIsHiddenAndIgnoresTouches) {
    // The reply has no hooks for further ads. The panel is still created but must be hidden and
    // deaf to touches, so that an empty strip can't be dragged over the page.
    parseViewsReply(0);
    auto canvas = open(5, 1);
    canvas->webViewDidFinishLoad(*canvas->webView());
    auto* panel = canvas->adListView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(panel->isUserInteractionEnabled());
    EXPECT_TRUE(canvas->banners().empty());
}

TEST_F(KestrelAdCanvasTest, FailedLoadShowsInternetUnavailable) {
    parseViewsReply(1);
    auto canvas = open(5, 1);
    canvas->webViewDidStartLoad(*canvas->webView());
    // The failure is handed in directly, after a started load, to show that the spinner and the
    // network indicator are both stopped on this path too.
    canvas->didFailLoadWithError(*canvas->webView(),
        foundation::URLError::make(foundation::URLError::NotConnectedToInternet, "http://x"));
    EXPECT_FALSE(canvas->loadingView()->isAnimating());
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    auto* failure = canvas->failureView();
    ASSERT_TRUE(failure);
    auto* label = findView<ui::Label>(
        *failure, [](ui::Label& l) { return l.text() == "Internet unavailable"; });
    ASSERT_TRUE(label);
    // 240.05 is half of the 480.1 height, so the label's top is 240.05 - 50 + 44 + 20 = 254.05.
    expectRect(label->frame(), makeRect(60, 240.05f - 50 + 44 + 20, 200, 50), "label");
    auto* button = findView<ui::Button>(*failure);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "Cancel");
    // The failure view's button goes the same way as cancel(): the canvas is gone after the run
    // loop has run.
    button->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
}

TEST_F(KestrelAdCanvasTest, TabletPageListsTheFurtherAdsWithFillers) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    struct Case {
        int hooks;
        char const* orientation;
        std::size_t banners;
        bool filler;
    };
    // An odd number of ads leaves a gap in the two-column table, which the filler takes: 1 and 3
    // have one, 2 and 4 don't. With 0 there is no filler either, as the table is hidden.
    for (auto const& c : {Case {1, "portrait", 1, true}, Case {2, "portrait", 2, false},
             Case {3, "landscapeRight", 3, true}, Case {4, "portrait", 4, false},
             Case {0, "portrait", 0, false}}) {
        parseViewsReply(c.hooks);
        auto canvas = open(5, 1, c.orientation);
        std::string what = std::to_string(c.hooks) + " " + c.orientation;
        bool landscape = std::string(c.orientation) != "portrait";
        // The tablet page is made of native views. With no page to wait for, state 5 is there as
        // soon as the canvas is open.
        EXPECT_FALSE(canvas->webView()) << what;
        EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 5})) << what;
        ASSERT_EQ(canvas->banners().size(), c.banners) << what;
        for (std::size_t i = 0; i < c.banners; ++i) {
            auto const& banner = canvas->banners()[i];
            // Banners fill the two columns row by row. Banner 3 in portrait is at x 20 + 364 = 384
            // and y 654 + 106 = 760; banner 2 in landscape starts the second row at x 70 and y
            // 596.
            float x = (landscape ? 70 : 20) + float(i % 2) * (landscape ? 434 : 364);
            float y = (landscape ? 490 : 654) + float(i / 2) * 106;
            EXPECT_EQ(banner->frame().origin.x, x) << what << " banner " << i;
            EXPECT_EQ(banner->frame().origin.y, y) << what << " banner " << i;
            // The second row uses the alternative colour, so that the rows can be told apart.
            EXPECT_EQ(banner->altColor(), i >= 2) << what;
            EXPECT_EQ(banner->ad()->adText(), "Extra " + std::to_string(i + 1)) << what;
        }
        EXPECT_EQ(bool(canvas->filler()), c.filler) << what;
        if (c.filler) {
            EXPECT_EQ(canvas->filler()->frame().size.width, landscape ? 434 : 364) << what;
            // The filler's picture depends on the row it ends: code 20 in the first, code 22 in
            // the second.
            EXPECT_EQ(canvas->filler()->image(),
                KestrelAdParser::fastImageWithCode(c.banners < 2 ? 20 : 22).get())
                << what;
        }
        // The frame method gives the height for two rows. Fewer than three banners need one row,
        // which makes the table 276 - 106 = 170 high.
        auto table = canvas->canvasBannersTableFrame();
        EXPECT_EQ(canvas->bannersTable()->frame().size.height,
            c.banners < 3 ? table.size.height - 106 : table.size.height)
            << what;
        EXPECT_EQ(canvas->bannersTable()->isHidden(), c.banners == 0) << what;
        EXPECT_EQ(canvas->bannerSellMessage()->isHidden(), c.banners == 0) << what;
        canvas->cancel();
        foundation::RunLoop::main().runFor(0.1);
    }
}

TEST_F(KestrelAdCanvasTest, TabletFramesFollowTheOrientation) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    // No window is opened and no reply is parsed: the frame methods need just the device idiom and
    // the orientation.
    auto canvas = KestrelAdCanvasViewController::init();
    using Frame = Rect (KestrelAdCanvasViewController::*)() const;
    // Holds a pointer to a frame method with its expected result in both orientations, so that one
    // loop covers them all. A new frame method needs just one more entry.
    struct Case {
        char const* name;
        Frame frame;
        Rect portrait;
        Rect landscape;
    };
    for (auto const& c :
        {
            Case {"sellMessage", &KestrelAdCanvasViewController::sellMessageFrame,
                makeRect(19, 76, 335, 28), makeRect(28, 62, 335, 28)},
            Case {"appIcon", &KestrelAdCanvasViewController::appIconFrame,
                makeRect(40, 132, 112, 112), makeRect(68, 107, 112, 112)},
            Case {"appIconMask", &KestrelAdCanvasViewController::appIconMaskFrame,
                makeRect(30, 123, 131, 130), makeRect(59, 99, 131, 130)},
            Case {"appTitle", &KestrelAdCanvasViewController::appTitleFrame,
                makeRect(171, 168, 386, 26), makeRect(200, 154, 386, 26)},
            Case {"appPublisher", &KestrelAdCanvasViewController::appPublisherFrame,
                makeRect(171, 135, 386, 25), makeRect(200, 122, 386, 25)},
            Case {"appStoreButton", &KestrelAdCanvasViewController::appStoreButtonFrame,
                makeRect(576, 132, 153, 122), makeRect(783, 106, 153, 122)},
            Case {"appDescription", &KestrelAdCanvasViewController::appDescriptionFrame,
                makeRect(171, 276, 542, 286), makeRect(70, 241, 859, 145)},
            Case {"bannerSellMessage", &KestrelAdCanvasViewController::canvasBannerSellMessageFrame,
                makeRect(19, 573, 335, 28), makeRect(28, 417, 335, 28)},
            Case {"bannersTable", &KestrelAdCanvasViewController::canvasBannersTableFrame,
                makeRect(21, 622, 728, 276), makeRect(69, 458, 868, 276)},
            Case {"filler", &KestrelAdCanvasViewController::canvasBannerFillerFrame,
                makeRect(0, 0, 364, 106), makeRect(0, 0, 434, 106)},
        }) {
        // The orientation is changed on the same controller between the two calls, so a frame
        // method must work out its result when called and not keep an earlier one.
        canvas->setCanvasOrientation("portrait");
        expectRect((canvas.get()->*c.frame)(), c.portrait, std::string(c.name) + " portrait");
        canvas->setCanvasOrientation("landscapeLeft");
        expectRect((canvas.get()->*c.frame)(), c.landscape, std::string(c.name) + " landscape");
    }
}

TEST_F(KestrelAdCanvasTest, CanvasBannerUsesItsOwnArt) {
    parseViewsReply(2);
    for (bool alt : {false, true}) {
        for (int i : {1, 2}) {
            // These hooks name the further ads that parseViewsReply(2) puts in the reply, numbered
            // from 1.
            auto hook = "Kestrel_Canvas_Hook_" + std::to_string(i);
            auto ad = KestrelAdParser::fastAdWithHook(hook, std::nullopt);
            ASSERT_TRUE(ad);
            auto banner = KestrelAdCanvasView::initWithAltColor(alt, ad, hook, 0, 0, host.get(),
                false, "portrait", "portrait", false, std::nullopt);
            std::string what = hook + (alt ? " alt" : "");
            // A canvas banner has no sell message label; the action badge is checked in detail
            // instead.
            EXPECT_FALSE(banner->sellMessageLabel()) << what;
            ASSERT_TRUE(banner->actionButton()) << what;
            // Extra 1 is free (15), Extra 2 costs (16).
            EXPECT_EQ(banner->actionButton()->image(),
                KestrelAdParser::fastImageWithCode(i == 1 ? 15 : 16).get())
                << what;
            // The badge ends 16 short of the banner's right edge: 288 + 60 = 364 - 16 in portrait,
            // and 358 + 60 = 434 - 16 in landscape.
            expectRect(banner->actionButton()->frame(), makeRect(288, 43, 60, 25), what);
            expectRect(banner->landscapeActionButtonFrame(), makeRect(358, 43, 60, 25), what);
            // The alternative colour replaces the theme's portrait background by image 18.
            // Comparing pointers shows that the shared image is used and not a copy.
            auto* expected = alt ? KestrelAdParser::fastImageWithCode(18).get()
                                 : banner->theme()->portraitAdImage().get();
            EXPECT_EQ(banner->portraitBackground()->image(), expected) << what;
            // Icon, both backgrounds, name, advertiser, then the badge on top.
            ASSERT_EQ(banner->subviews().size(), 6u) << what;
            EXPECT_EQ(banner->subviews().front().get(), banner->icon()) << what;
            EXPECT_EQ(banner->subviews().back().get(), banner->actionButton()) << what;
            EXPECT_EQ(banner->appNameLabel()->text(), "Extra " + std::to_string(i)) << what;
        }
    }
}

}

namespace {

TEST_F(KestrelAdCanvasTest, BannerInANavigationPushesTheCanvasOnIt) {
    parseViewsReply(1);
    auto root = ui::ViewController::create();
    auto navigation = ui::NavigationController::create(root);
    // The navigation's view has to be in a window, as the touch below is built with the banner's
    // window.
    window->addSubview(base::Ref<ui::View>(navigation->view()));
    auto ad = KestrelAdParser::fastAdWithHook("Kestrel_Canvas_Hook_1", std::nullopt);
    // A canvas id other than 0 is what makes the pushed controller open in canvas mode.
    ad->setCanvasId(5);
    auto banner = KestrelAdView::initWithAd(ad, "Kestrel_Canvas_Hook_1", 0, 100, navigation.get(),
        true, "portrait", "portrait", false, std::nullopt);
    // The banner's top is at y 100, so {10, 110} falls 10 inside it. The end of the touch is
    // delivered directly, without a begin or an event.
    auto touch = ui::Touch::create(banner.get(), banner->window(), {10, 110}, 1, 0);
    banner->touchesEnded(ui::TouchSet({touch}), nullptr);
    // The navigation owns the canvas; the pointer is borrowed and valid while it stays on the
    // stack.
    auto* canvas = dynamic_cast<KestrelAdCanvasViewController*>(navigation->topViewController());
    ASSERT_TRUE(canvas) << "pushed on the banner's navigation";
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController()) << "no window";
    EXPECT_TRUE(canvas->isCanvasMode());
    EXPECT_EQ(canvas->webUrl(), banner->webUrl());
    // The canvas goes on with the banner's own impression, so states it records continue the list
    // the banner began.
    EXPECT_EQ(canvas->adImpression(), banner->adImpression());
}

TEST_F(KestrelAdCanvasTest, MemoryWarningWhileHiddenLetsThePageGo) {
    parseViewsReply(1);
    auto canvas = open(5, 1);
    canvas->didReceiveMemoryWarning();
    EXPECT_TRUE(canvas->webView()) << "shown: kept";
    // Called directly to mark the canvas as not shown while its window stays open; the next memory
    // warning may then drop the views.
    canvas->viewWillDisappear(false);
    canvas->didReceiveMemoryWarning();
    EXPECT_FALSE(canvas->webView());
    EXPECT_FALSE(canvas->backView());
    EXPECT_FALSE(canvas->navBar());
    EXPECT_FALSE(canvas->loadingView());
    // Cancelling must still work when the web view, bar and spinner are gone.
    canvas->cancel();
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
}

}

namespace {

// On a portrait screen a landscape canvas turns and slides in from that screen's side (below,
// once turned); on the game's screen, which stands in landscape already, every canvas takes the
// window as it is and comes up from below.
TEST_F(KestrelAdCanvasTest, WindowTurnsAndSlidesByOrientation) {
    parseViewsReply(1);
    struct Case {
        bool portraitScreen;
        char const* orientation;
        bool turned;
        graphics::Point closed;
    };
    // The closed positions are one screen size off: 480 down in portrait, 320 to the left or right
    // for a turned landscape canvas, and 320 down on the 480 x 320 screen.
    for (auto const& c : {Case {true, "portrait", false, {0, 480}},
             Case {true, "portraitUpsideDown", true, {0, 480}},
             Case {true, "landscapeRight", true, {-320, 0}},
             Case {true, "landscapeLeft", true, {320, 0}},
             Case {false, "landscapeRight", false, {0, 320}},
             Case {false, "landscapeLeft", false, {0, 320}},
             Case {false, "portraitUpsideDown", false, {0, 320}}}) {
        // Declared before the canvas in the loop body, so it is destroyed after the canvas
        // reference, and the portrait screen lasts for one case only.
        std::optional<test::PortraitScreen> portrait;
        if (c.portraitScreen)
            portrait.emplace(false);
        // Read after the portrait screen is in place, as the bounds depend on it.
        auto screen = ui::Screen::mainScreen().bounds();
        std::string what
            = std::string(c.orientation) + (c.portraitScreen ? " on a portrait screen" : "");
        auto canvas = open(5, 1, c.orientation);
        auto* navigation = canvas->canvasNavigationController();
        ASSERT_TRUE(navigation) << what;
        // The turn is put on the navigation's view; the window itself keeps the screen's own frame
        // while open.
        EXPECT_EQ(navigation->view()->transform(), KestrelAdView::surfaceTransform(c.orientation))
            << what;
        EXPECT_EQ(navigation->view()->transform().isIdentity(), !c.turned) << what;
        auto* canvasWindow = KestrelAdCanvasViewController::canvasWindow();
        expectRect(canvasWindow->frame(), screen, what + " open");
        canvas->cancel();
        foundation::RunLoop::main().runFor(0.1);
        EXPECT_EQ(canvasWindow->frame().origin.x, c.closed.x) << what;
        EXPECT_EQ(canvasWindow->frame().origin.y, c.closed.y) << what;
        // Closing also lets go of the navigation controller, so nothing of a turned canvas is
        // carried into the next case.
        EXPECT_FALSE(canvas->canvasNavigationController()) << what;
    }
}

}
