/*
 * Drives the full-screen featured ad from the BountixConnect calls down to its view, with scripted
 * web views and a clock moved by hand. The fixture puts a model straight into the manager; a show
 * call then loads that model's page over the game's controller or on the shared host view. From
 * there the tests fire links, taps, load errors and rotations at the page and check where the view
 * ends up and which notifications follow. The ad view and the offer wall are shared objects that
 * keep state between shows, so the destructor drops both.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXFeaturedApp.hpp>
#include <ads/bountix/BTXFeaturedAppView.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/RunLoop.hpp>
#include <graphics/Image.hpp>
#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>
#include <toolkit/xml/XDoc.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Image.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ads::bountix;
using test::HttpResponse;

namespace {

// Order matters: tests compare the whole notification list with this pair, so a swapped or extra
// entry fails.
constexpr char const* ClosedThenBox[]
    = {"BTX_VIEW_CLOSED_NOTIFICATION", "BTX_SHOW_BOX_NOTIFICATION"};

// A phone window with the game's root controller, scripted web views, a bundle holding a
// 40 x 40 close picture, and the offer service's full-screen page at /ad/full.
class BTXFeaturedAppViewTest : public test::BountixTest {
protected:
    // The order here counts. The bundle path is set before the image cache is purged, so a close
    // picture cached from another test's bundle is not reused, and the web view factory is in
    // place before an ad view can be made.
    BTXFeaturedAppViewTest() {
        std::filesystem::create_directories(bundle);
        graphics::Image picture(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                picture.setPixel(x, y, {90, 90, 90, 255});
        EXPECT_TRUE(picture.writePNG(bundle / "close_button.png"));
        foundation::Bundle::setMainBundlePath(bundle.string());
        ui::Image::purgeCache();
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        window = ui::Window::create({0, 0, 320, 480});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        primary.route("GET", "/ad/full", HttpResponse::text("<html></html>", 200, "text/html"));
        primary.route(
            "GET", "/get_offers/webpage", HttpResponse::text("<html></html>", 200, "text/html"));
        // Featured requests get a reply without an app, so they cannot replace the model a test
        // has set.
        primary.route("GET", "/get_offers/featured", HttpResponse::text("<none/>"));
    }
    ~BTXFeaturedAppViewTest() override {
        BTXFeaturedAppView::resetShared();
        BTXOffersWebView::resetShared();
        foundation::Bundle::setMainBundlePath({});
    }

    static BTXFeaturedAppView& view() { return BTXFeaturedAppView::sharedBTXFeaturedAppView(); }
    // Works only while the fixture's factory supplies the web views; with another kind the
    // reference cast throws std::bad_cast.
    static test::ScriptedWebView& page() {
        return dynamic_cast<test::ScriptedWebView&>(view().webView());
    }
    static bool runUntil(std::function<bool()> done) {
        return foundation::RunLoop::main().runUntil(std::move(done), 20);
    }
    // Moving the clock alone does not run what waits on it. The condition is never true, so the
    // loop turns for its full 0.01 s and lets animations and their completions see the new time.
    void advance(double seconds) {
        clock->advance(seconds);
        foundation::RunLoop::main().runUntil([] { return false; }, 0.01);
    }
    // The featured app the service named, with its full-screen page on the primary host.
    void haveFeaturedApp() {
        view().setPublisherUserID(BountixConnect::getUserID());
        auto model = BTXFeaturedAppModel::initWithXDoc(nullptr);
        model->fullScreenAdURL = primary.url("/ad/full");
        BTXFeaturedAppManager::sharedBTXFeaturedAppManager().setFeaturedAppModelObj(model);
    }
    // The ad over the game's root controller with effect 0, its page loaded.
    void showOverTheGame() {
        // Leaves the ad at rest: the page is rendered, 0.5 s outlasts the slide in, and the
        // notifications so far are dropped, so a test sees only those its own action causes. A
        // failed assertion in here ends this helper, not the calling test.
        haveFeaturedApp();
        BountixConnect::setTransitionEffect(0);
        BountixConnect::showFeaturedAppFullScreenAdWithViewController(root.get());
        ASSERT_TRUE(runUntil([] { return view().webPageRendered(); }));
        advance(0.5);
        notifications.clear();
    }
    // The address a retry falls back to: the generic parameters are appended to the service's own
    // page first, then the user id. It differs from the model's page, which is loaded first.
    std::string expectedRetryURL() const {
        return BTXUIWebPageView::appendGenericParamsWithURL(
                   primary.url("/") + "get_offers/fullscreenad?")
            + "&publisher_user_id=" + BountixConnect::getUserID();
    }

    std::filesystem::path bundle {dir.path() / "bundle"};
    base::Ref<ui::ViewController> root = ui::ViewController::create();
    base::Ref<ui::Window> window;
};

TEST_F(BTXFeaturedAppViewTest, TheFeaturedRequestHandsItsUserAndCurrencyToTheView) {
    BountixConnect::setUserID("player-7");
    BountixConnect::getFeaturedAppWithCurrencyID("gems");
    // Checked before the run loop turns, so the hand-over happens within the request call and does
    // not wait for the reply.
    EXPECT_EQ(view().publisherUserID(), "player-7");
    EXPECT_EQ(view().currencyID(), "gems");
    BountixConnect::getFeaturedApp();
    EXPECT_EQ(view().currencyID(), std::nullopt) << "a plain request clears the currency";
    EXPECT_EQ(view().publisherUserID(), "player-7");
    EXPECT_TRUE(waitForNotifications(1));
}

TEST_F(BTXFeaturedAppViewTest, WithoutAFeaturedAppNothingIsShown) {
    test::LogCapture log;
    EXPECT_EQ(BountixConnect::showFeaturedAppFullScreenAd(), nullptr);
    EXPECT_EQ(BountixConnect::showFeaturedAppFullScreenAdWithFrame({0, 0, 320, 480}), nullptr);
    BountixConnect::showFeaturedAppFullScreenAdWithViewController(root.get());
    EXPECT_TRUE(root->view()->subviews().empty());
    // Asks with sharedIfMade() because view() would create the very object whose absence is being
    // tested.
    EXPECT_EQ(BTXFeaturedAppView::sharedIfMade(), nullptr);
    std::size_t refusals = 0;
    for (auto const& line : log.lines())
        refusals += line.find("There was an error getting the full screen ad URL. Was "
                              "getFeaturedApp called?")
            != std::string::npos;
    // One refusal for each of the three ways to show the ad; the controller form returns nothing,
    // so the log is its only sign besides the empty root view.
    EXPECT_EQ(refusals, 3u);
}

TEST_F(BTXFeaturedAppViewTest, OverTheGameTheAdSlidesInWithItsCloseButtonAndLoadsTheModelsPage) {
    haveFeaturedApp();
    BountixConnect::setTransitionEffect(0);
    BountixConnect::showFeaturedAppFullScreenAdWithViewController(root.get());
    ASSERT_EQ(view().superview(), root->view());
    // Over the game's own controller the shared host stays transparent; the frame form in the next
    // test makes it opaque.
    EXPECT_EQ(BTXCallsWrapper::sharedBTXCallsWrapper().view()->alpha(), 0.0f);
    // The frame is already the final one while the slide runs. Only the presentation copy moves,
    // which is why the positions further down are read from there.
    EXPECT_EQ(view().frame(), (graphics::Rect {0, 0, 320, 480}));
    EXPECT_EQ(view().layer().borderWidth(), 3.0f);
    EXPECT_EQ(view().layer().borderColor(), ui::Color::darkGrayColor());
    ASSERT_NE(view().closeButton(), nullptr);
    EXPECT_EQ(view().closeButton()->superview(), &view());
    // The button takes its size from the 40 x 40 picture in the bundle.
    EXPECT_EQ(view().closeButton()->frame(), (graphics::Rect {0, 0, 40, 40}));
    EXPECT_EQ(view().webView().request().URL(), primary.url("/ad/full"));
    EXPECT_EQ(view().webView().request().timeoutInterval(), 35);
    // The model's page is loading, but the URL kept for a retry is already the rebuilt one.
    EXPECT_EQ(BTXFeaturedAppView::currentFullScreenAdURL(), expectedRetryURL());
    EXPECT_FALSE(view().webView().isUserInteractionEnabled());
    EXPECT_NEAR(view().presentation().frame().origin.y, 480, 0.5) << "starts below the screen";
    // At 0.2 s the slide is halfway: from 480 down to 0, that is 240.
    advance(0.2);
    EXPECT_NEAR(view().presentation().frame().origin.y, 240, 0.5);
    ASSERT_TRUE(runUntil([] { return view().webPageRendered(); }));
    EXPECT_TRUE(view().webView().isUserInteractionEnabled());
}

TEST_F(BTXFeaturedAppViewTest, InAFrameTheAdLiesOnTheOpaqueHost) {
    haveFeaturedApp();
    BountixConnect::setTransitionEffect(-1);
    auto* shown = BountixConnect::showFeaturedAppFullScreenAdWithFrame({0, 0, 300, 400});
    ASSERT_EQ(shown, &view());
    auto& host = BTXCallsWrapper::sharedBTXCallsWrapper();
    EXPECT_EQ(view().superview(), host.view());
    EXPECT_EQ(host.view()->alpha(), 1.0f);
    EXPECT_EQ(view().frame(), (graphics::Rect {0, 0, 300, 400}));
    // A second show reuses the same view and only gives it a new frame, here the host's full
    // bounds instead of 300 x 400.
    EXPECT_EQ(BountixConnect::showFeaturedAppFullScreenAd(), &view());
    EXPECT_EQ(view().frame(), host.view()->bounds()) << "the plain form fills the host";
}

TEST_F(BTXFeaturedAppViewTest, TheCloseButtonAndDismissLinksCloseWithTheReverseEffect) {
    struct Case {
        char const* name;
        std::function<void()> close;
    };
    // Dismiss links are recognised in the path or the query and in either letter case. The false
    // result means the page does not follow the link; the view closes instead.
    std::vector<Case> const cases {
        {"close button",
            [] {
                view().closeButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
            }},
        {"link in capitals",
            [] { EXPECT_FALSE(page().fireNavigation("https://ads.example/DISMISS")); }},
        {"link",
            [] { EXPECT_FALSE(page().fireNavigation("https://ads.example/?action=dismiss")); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        showOverTheGame();
        c.close();
        advance(0.2);
        EXPECT_NEAR(view().presentation().frame().origin.y, 240, 0.5) << "slides down out";
        EXPECT_TRUE(notifications.empty()) << "nothing is said before the effect ends";
        // 0.2 + 0.21 s takes the clock just past the end of the slide out. Only then are the two
        // notifications posted and the view removed.
        advance(0.21);
        EXPECT_EQ(notifications,
            std::vector<std::string>(std::begin(ClosedThenBox), std::end(ClosedThenBox)));
        EXPECT_EQ(view().superview(), nullptr);
        // The same view is shown again in the next round, so a transform left over from the slide
        // would misplace it.
        EXPECT_TRUE(view().transform().isIdentity());
    }
}

TEST_F(BTXFeaturedAppViewTest, ShowOffersLinksOpenTheWallOverTheAdWithTheRequestsCurrency) {
    struct Case {
        std::optional<std::string> currency;
        char const* currencyPair;
        char const* selectorPair;
    };
    // The wall holds ready-made query pairs, not bare values: "gems" becomes "currency_id=gems"
    // and brings "currency_selector=0" with it. Without a currency both are empty.
    Case const cases[] {
        {"gems", "currency_id=gems", "currency_selector=0"},
        {std::nullopt, "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.currencyPair);
        // Drops the wall of the previous case, so the one found below was made by this link.
        BTXOffersWebView::resetShared();
        showOverTheGame();
        view().setCurrencyID(c.currency);
        EXPECT_FALSE(page().fireNavigation("https://ads.example/?go=SHOWOFFERS"));
        auto* wall = BTXOffersWebView::sharedIfMade();
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->superview(), &view());
        EXPECT_EQ(wall->frame(), view().frame());
        EXPECT_EQ(wall->currencyID(), c.currencyPair);
        EXPECT_EQ(wall->isSelectorVisible(), c.selectorPair);
        EXPECT_EQ(view().superview(), root->view()) << "the ad stays under the wall";
    }
}

TEST_F(BTXFeaturedAppViewTest, ServiceLinksLoadInsideAndOtherLinksCloseTheAdAndLeave) {
    BTXConfiguration configuration = BTXConfiguration::current();
    configuration.affiliateHost = "https://service-host.example/";
    BTXConfiguration::setUp(configuration);
    struct Case {
        std::string url;
        bool loads;
    };
    // A host is accepted if it is the service's own or a subdomain of it.
    // "evil-service-host.example" ends in the same letters but has no dot before them, so a plain
    // comparison of endings would wrongly take it.
    std::vector<Case> const cases {
        {primary.url("/ad/next"), true},
        {"https://track.service-host.example/click", true},
        {"https://evil-service-host.example/click", false},
        {"itms-apps://itunes.example/app/id1", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        showOverTheGame();
        // Clears the list of opened URLs, so that front() below is this case's link and not that
        // of an earlier one.
        ui::Application::reset();
        window = ui::Window::create({0, 0, 320, 480});
        EXPECT_EQ(page().fireNavigation(c.url), c.loads);
        if (c.loads) {
            EXPECT_EQ(view().lastURL(), c.url);
            EXPECT_EQ(view().superview(), root->view());
            continue;
        }
        // The link is handed to the system from the run loop and not within fireNavigation(),
        // hence the wait.
        ASSERT_TRUE(runUntil(
            [] { return !ui::Application::sharedApplication().openedExternalURLs().empty(); }));
        EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs().front(), c.url);
        EXPECT_EQ(view().superview(), nullptr) << "closed at once, without the effect";
        EXPECT_EQ(notifications,
            std::vector<std::string>(std::begin(ClosedThenBox), std::end(ClosedThenBox)));
    }
}

TEST_F(BTXFeaturedAppViewTest, AFailedPageOffersRetryWhichLoadsTheLastPageOrTheRebuiltURL) {
    BountixConnect::setTransitionEffect(-1);
    primary.route("GET", "/ad/full", HttpResponse::dropped());
    haveFeaturedApp();
    BountixConnect::showFeaturedAppFullScreenAdWithViewController(root.get());
    ASSERT_TRUE(runUntil([] { return view().retryAlert() != nullptr; }));
    EXPECT_EQ(view().retryAlert()->message(), BTXUIWebPageView::DefaultAlertMessage);
    EXPECT_FALSE(view().webView().isUserInteractionEnabled());

    // Button 0 is Cancel and button 1 is Retry. Cancel loads nothing new but has to turn touches
    // on the page back on, since the failure had turned them off.
    view().clickedButtonAtIndex(*view().retryAlert(), 0);
    EXPECT_TRUE(view().webView().isUserInteractionEnabled()) << "Cancel gives the page back";

    struct Case {
        std::optional<std::string> last;
        std::string loads;
    };
    // The last page is loaded again if it is a usable URL. Text that is no URL, or no last page at
    // all, falls back to the rebuilt address. Either way the choice becomes the current ad URL.
    std::vector<Case> const cases {
        {primary.url("/ad/2"), primary.url("/ad/2")},
        {"not a url", expectedRetryURL()},
        {std::nullopt, expectedRetryURL()},
    };
    // The handler goes by the button index, so a stand-alone alert with the same button order
    // serves for all three retries.
    auto alert = ui::AlertView::create("", "", nullptr, "Cancel", {"Retry"});
    for (auto const& c : cases) {
        view().setLastURL(c.last);
        view().clickedButtonAtIndex(*alert, 1);
        EXPECT_EQ(view().webView().request().URL(), c.loads);
        EXPECT_EQ(BTXFeaturedAppView::currentFullScreenAdURL(), c.loads);
    }

    // These two codes must not raise a new alert. Comparing with the earlier pointer works whether
    // or not one exists. Both values are long so that the list has a single element type.
    for (long code : {long(foundation::URLError::Cancelled), 102L}) {
        auto* before = view().retryAlert();
        view().didFailLoadWithError(view().webView(),
            foundation::URLError::withDomain(ui::WebView::WebKitErrorDomain, code));
        EXPECT_EQ(view().retryAlert(), before) << code << " is silent";
    }
}

TEST_F(BTXFeaturedAppViewTest, RotationsReachThePageThroughTheHost) {
    BountixConnect::updateViewsWithOrientation(3);
    // No ad is shown, and page() is first used after the rotation, so the call itself must have
    // reached the shared view's page.
    auto const& scripts = page().evaluatedScripts();
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.back(), "window.onorientationchange();");
}

TEST_F(BTXFeaturedAppViewTest, TheViewControllerFormNeedsAController) {
    // The statement runs in a child process that must die with this message, matched as a regular
    // expression. A missing controller ends the program, unlike a missing ad, which is only
    // logged.
    EXPECT_DEATH(BTXFeaturedAppViewHandler::showFullScreenAdWithURL("https://a.example/", nullptr),
        "View Controller provided must not be nil or some other object");
}

}
