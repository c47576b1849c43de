/*
 * Exercises the web page view, its loading overlay and retry alert, the navigation bar and the
 * host view that carries screens on the window. Pages load from a local test server into a
 * scripted web view, and the tests spin the main run loop until an alert, a script or an
 * externally opened URL appears. Fades and alert dismissal follow the manual clock, so a test has
 * to step it as well as run the loop. A window exists before each test body because the host view
 * attaches itself to one.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BTXViews.hpp>

#include <foundation/RunLoop.hpp>
#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/AlertView.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Control.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace ads::bountix;
using test::HttpResponse;

namespace {

class BTXViewsTest : public test::BountixTest {
protected:
    BTXViewsTest() {
        // Installed before any page is created, since scripted() relies on the page's web view
        // being of this type.
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        window = ui::Window::create({0, 0, 320, 480});
        window->makeKeyAndVisible();
    }
    // The factory is a static setting that outlives the fixture, so it is cleared here lest later
    // tests get scripted views.
    ~BTXViewsTest() override { ui::WebView::setFactory(nullptr); }

    // The reference cast throws std::bad_cast if the page's web view did not come from the factory
    // above.
    static test::ScriptedWebView& scripted(BTXUIWebPageView& page) {
        return dynamic_cast<test::ScriptedWebView&>(page.webView());
    }
    // Returns whether the condition came true within the limit of 20. Callers assert on it, so a
    // missing event ends the test there instead of leading to a null alert being used.
    bool runUntil(std::function<bool()> done) {
        return foundation::RunLoop::main().runUntil(std::move(done), 20);
    }
    static std::vector<std::string> opened() {
        return ui::Application::sharedApplication().openedExternalURLs();
    }

    base::Ref<ui::Window> window;
};

TEST_F(BTXViewsTest, LinksStayInsideOnlyOnTheServiceHostsAndNamesUnderThem) {
    BTXConfiguration configuration;
    configuration.primaryHost = "https://offers.example:8443/";
    configuration.fallbackHost = "https://backup.example";
    // An empty host must match nothing: the last two URLs below have no host of their own and
    // still count as outside.
    configuration.affiliateHost = "";
    BTXConfiguration::setUp(configuration);
    struct Case {
        char const* url;
        bool inside;
    };
    Case const cases[] {
        {"https://offers.example:8443/get_offers/webpage?x=1", true},
        {"https://OFFERS.Example/wall", true},
        {"http://www.offers.example/wall", true},
        {"https://backup.example/page", true},
        {"https://a.b.backup.example/", true},
        {"https://evil-offers.example/wall", false},
        {"https://offers.example.evil.net/wall", false},
        {"https://evil.example/?next=offers.example", false},
        {"https://xoffers.example/", false},
        {"https://store.example/app/id1", false},
        {"btxvideo://video_id=1&click_url=x", false},
        {"mailto:someone@offers.example", false},
        {"not a url", false},
        {"", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(BTXUIWebPageView::isServiceURL(c.url), c.inside) << c.url;

    // The URL checked next was under a service host a moment ago, so this also shows that the
    // hosts are read from the current configuration and not remembered.
    configuration.primaryHost = "";
    configuration.fallbackHost = "";
    BTXConfiguration::setUp(configuration);
    EXPECT_FALSE(BTXUIWebPageView::isServiceURL("https://offers.example/"))
        << "with no host configured nothing is inside";
}

TEST_F(BTXViewsTest, AnOutsideLinkIsHandedToTheSystemAndNotLoaded) {
    auto page = BTXUIWebPageView::initWithFrame({0, 0, 320, 480});
    test::LogCapture log;
    // The result says whether the web view may go on with the load: true for the service's own
    // page, false for a link that is passed to the system instead.
    EXPECT_TRUE(scripted(*page).fireNavigation(primary.url("/more")));
    EXPECT_FALSE(scripted(*page).fireNavigation("https://store.example/app?id=7"));
    // The URL may reach the system only after the navigation has been refused, so the loop is run
    // before the list is compared.
    ASSERT_TRUE(runUntil([] { return !opened().empty(); }));
    EXPECT_EQ(opened(), (std::vector<std::string> {"https://store.example/app?id=7"}));
    EXPECT_TRUE(log.contains("OPENING EXTERNAL URL NOW ::::::https://store.example/app?id=7"));
}

TEST_F(BTXViewsTest, AFailedLoadAsksToRetryAndRetryLoadsTheRequestAgain) {
    primary.route("GET", "/page", HttpResponse::dropped());
    auto const url = primary.url("/page");
    // A request given at creation is loaded straight away, so the dropped connection raises the
    // alert with no further call.
    auto page = BTXUIWebPageView::initWithFrame(
        {0, 0, 320, 480}, foundation::URLRequest::requestWithURL(url));
    ASSERT_TRUE(runUntil([&] { return page->retryAlert() != nullptr; }));
    auto* alert = page->retryAlert();
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Service is unreachable.\nDo you want to try again?");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
    // Counted after the first load has failed, so any growth can only come from the retry.
    auto const before = primary.requests().size();

    // Calls the page's delegate method directly; index 1 is Retry and 0 is Cancel. The route still
    // drops the connection, so the repeated load fails too and brings up another alert.
    page->clickedButtonAtIndex(*alert, 1);
    EXPECT_EQ(page->webView().request().URL(), url);
    ASSERT_TRUE(runUntil([&] { return page->retryAlert() != nullptr; }));
    EXPECT_GT(primary.requests().size(), before) << "Retry asked the server again";

    auto const after = primary.requests().size();
    page->clickedButtonAtIndex(*page->retryAlert(), 0);
    // Gives an unwanted request time to reach the server before the count is compared.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(primary.requests().size(), after) << "Cancel loads nothing";
    EXPECT_EQ(page->retryAlert(), nullptr);
}

TEST_F(BTXViewsTest, APageGoneWhileItsTappedAlertStillLeavesIsNotCalled) {
    // A tap reports the click, then the alert takes its time to leave the screen and
    // tells its delegate when it has gone; the page may be gone by then.
    primary.route("GET", "/page", HttpResponse::dropped());
    // Both buttons are tried because Retry starts a new load while Cancel does not, and the page
    // must let go of the alert either way.
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        auto page = BTXUIWebPageView::initWithFrame(
            {0, 0, 320, 480}, foundation::URLRequest::requestWithURL(primary.url("/page")));
        ASSERT_TRUE(runUntil([&] { return page->retryAlert() != nullptr; }));
        // The test's own reference keeps the alert alive after the page is gone, so its way off
        // the screen can still be followed.
        base::Ref<ui::AlertView> alert(page->retryAlert());
        auto* target = dynamic_cast<ui::Control*>(alert->buttonAtIndex(button));
        ASSERT_NE(target, nullptr);
        // Goes through the real button, so the alert's own click and dismissal sequence runs,
        // unlike a direct call to clickedButtonAtIndex().
        target->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        EXPECT_EQ(page->retryAlert(), nullptr);
        EXPECT_EQ(alert->delegate(), nullptr) << "the page no longer hears from the alert";
        // Released while the alert is still leaving. A delegate pointer left in place would now
        // lead to a destroyed page when the alert reports that it has gone.
        page = nullptr;
        // The dismissal is timed by the manual clock, so it is moved on first and the loop then
        // delivers the end of it.
        clock->advance(1);
        foundation::RunLoop::main().runUntil([&] { return alert->superview() == nullptr; }, 2);
        EXPECT_EQ(alert->superview(), nullptr) << "the alert left the screen";
    }
}

TEST_F(BTXViewsTest, TheAlertCarriesThePagesOwnMessage) {
    primary.route("GET", "/page", HttpResponse::dropped());
    auto page = BTXUIWebPageView::initWithFrame({0, 0, 320, 480});
    // Set before the load, so the message is in place when the failure builds the alert.
    page->setAlertErrorMessage("Offers are resting.");
    page->loadURLRequest(primary.url("/page"), 35);
    ASSERT_TRUE(runUntil([&] { return page->retryAlert() != nullptr; }));
    EXPECT_EQ(page->retryAlert()->message(), "Offers are resting.");
    EXPECT_EQ(page->webView().request().timeoutInterval(), 35);
}

TEST_F(BTXViewsTest, CancelledAndInterruptedLoadsSayNothing) {
    HttpResponse held = HttpResponse::text("<html></html>");
    // An endless delay keeps the load in flight, so the overlay can be seen and the load cancelled
    // before any answer arrives.
    held.delay = std::numeric_limits<double>::infinity();
    primary.route("GET", "/held", held);
    auto page = BTXUIWebPageView::initWithFrame({0, 0, 320, 480});
    page->loadURLRequest(primary.url("/held"));
    ASSERT_TRUE(runUntil([&] { return page->loadingView().view()->alpha() == 1.0f; }))
        << "the overlay comes when the page starts";
    // Cancelling ends the load with an error as well, but one that must not be offered for retry.
    // The wait after it gives a wrong alert time to appear.
    page->webView().stopLoading();
    foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(page->retryAlert(), nullptr) << "a cancelled load (-999) is silent";

    // A redirect to the outside is refused: the load ends as an interrupted frame.
    primary.route("GET", "/away", HttpResponse::redirect(302, "https://store.example/app"));
    // The first address is on the service host and is allowed; only the redirect target is
    // outside. It is opened externally, and the page must not also report the broken-off load as a
    // failure.
    page->loadURLRequest(primary.url("/away"));
    ASSERT_TRUE(runUntil([] { return !opened().empty(); }));
    foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(page->retryAlert(), nullptr) << "an interrupted frame load (102) is silent";
}

TEST_F(BTXViewsTest, TheOverlayFadesInAndOutOnceAndAFinishedPageIsTurned) {
    primary.route("GET", "/page", HttpResponse::text("<html><title>Offers</title></html>"));
    auto page = BTXUIWebPageView::initWithFrame({0, 0, 320, 480});
    auto& overlay = page->loadingView();
    EXPECT_EQ(overlay.view()->alpha(), 0.0f) << "made disabled";
    overlay.fadeIn();
    EXPECT_TRUE(overlay.activityIndicator()->isAnimating());
    // The fade takes about 0.4 s: 0.2 s gives half the alpha, and the next 0.25 s go past the end.
    clock->advance(0.2);
    EXPECT_NEAR(overlay.view()->presentation().alpha, 0.5, 0.05);
    clock->advance(0.25);
    EXPECT_NEAR(overlay.view()->presentation().alpha, 1, 1e-3);
    // Stopped by hand as a marker: if the second fadeIn() did its work again on an overlay already
    // shown, the indicator would be running afterwards.
    overlay.activityIndicator()->stopAnimating();
    overlay.fadeIn();
    EXPECT_FALSE(overlay.activityIndicator()->isAnimating()) << "a shown overlay is left alone";
    EXPECT_NEAR(overlay.view()->presentation().alpha, 1, 1e-3) << "and does not blink";
    overlay.fadeOut();
    // The clock is not moved after fadeOut(), so the indicator stops and alpha() reads 0 at once,
    // without waiting for the fade to play out.
    EXPECT_FALSE(overlay.activityIndicator()->isAnimating());
    EXPECT_EQ(overlay.view()->alpha(), 0.0f);
    EXPECT_EQ(overlay.loadingBG()->layer().cornerRadius(), 5.0f);

    page->loadURLRequest(primary.url("/page"));
    // The script is what the page runs on a finished load, so its arrival also marks the moment
    // when the overlay must be hidden again.
    ASSERT_TRUE(runUntil([&] { return !scripted(*page).evaluatedScripts().empty(); }));
    EXPECT_EQ(scripted(*page).evaluatedScripts().front(),
        "document.body.setAttribute('orientation', 90);");
    EXPECT_EQ(overlay.view()->alpha(), 0.0f) << "a finished page hides the overlay";
}

TEST_F(BTXViewsTest, TheBarIsTintedAndMakesItsButtonsOnce) {
    // The bar takes its tint from the shared object when it is created, so the colour has to be
    // set first.
    BTXViewCommons::sharedObject().setUserDefinedColorWithRed(255, 54, 90);
    auto bar = BTXUINavigationBarView::initWithTitle("Offers", {0, 0, 768, 1024}, 20);
    // Only the width comes from the given frame: the height is 44 and not 1024, and the last
    // argument, 20, becomes the top offset.
    EXPECT_EQ(bar->frame(), (graphics::Rect {0, 20, 768, 44}));
    EXPECT_EQ(bar->tintColor(), ui::Color::colorWithBytes(255, 54, 90));
    EXPECT_EQ(bar->backgroundColor(), bar->tintColor());
    EXPECT_EQ(bar->topItem(), bar->navBarTitle());
    EXPECT_EQ(bar->shownTitle(), "Offers");

    int backs = 0;
    bar->setNavBarLeftBtnWithTitle("Back");
    auto* made = bar->navBarLeftBtn();
    // Attached before the title changes, so the single call counted below proves that renaming
    // keeps both the button and its action.
    bar->addLeftButtonAction([&](ui::BarButtonItem&) { ++backs; });
    bar->setNavBarLeftBtnWithTitle("Done");
    EXPECT_EQ(bar->navBarLeftBtn(), made) << "the second title only renames it";
    EXPECT_EQ(made->title(), "Done");
    made->sendAction();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(bar->navBarRightBtn(), nullptr);
}

TEST_F(BTXViewsTest, TheHostLiesTransparentOnTheFirstWindowAndHidesWhenEmptied) {
    // Creating the host attaches it to the application's window, which the fixture has already
    // made visible.
    auto& host = BTXCallsWrapper::sharedBTXCallsWrapper();
    ASSERT_EQ(host.view()->superview(), window.get());
    EXPECT_EQ(host.view()->alpha(), 0.0f);
    EXPECT_EQ(host.view()->frame(), window->bounds());

    auto screen = ui::View::create({0, 0, 320, 480});
    // The host starts transparent, so it is shown by hand to make a later change to 0 visible.
    host.view()->setAlpha(1);
    host.view()->addSubview(screen);
    // The notification hides the host only when no screen is left in it, so closing one of several
    // screens does not make the others vanish. A screen therefore has to leave the host before its
    // closing is posted.
    foundation::NotificationCenter::defaultCenter().postNotification(
        "BTX_VIEW_CLOSED_NOTIFICATION", nullptr);
    EXPECT_EQ(host.view()->alpha(), 1.0f) << "a screen is still there";
    screen->removeFromSuperview();
    foundation::NotificationCenter::defaultCenter().postNotification(
        "BTX_VIEW_CLOSED_NOTIFICATION", nullptr);
    EXPECT_EQ(host.view()->alpha(), 0.0f);

    // This view lands above the host. The last subview is the one drawn on top, so the host has to
    // become the last again.
    window->addSubview(ui::View::create({0, 0, 10, 10}));
    host.moveViewToFront();
    EXPECT_EQ(window->subviews().back().get(), host.view());

    // The host allows the orientation the status bar has now and refuses Portrait while the bar is
    // in landscape.
    ui::Application::sharedApplication().setStatusBarOrientation(
        ui::InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(
        host.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(host.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
}

TEST_F(BTXViewsTest, TheHostNeedsAWindow) {
    // The fixture has already made a window, so its reference and the application's state are both
    // cleared before the host is asked for.
    window = nullptr;
    ui::Application::reset();
    // The death check runs the call in a child process, so the abort does not end the test run,
    // and the text is matched against what the child wrote to standard error.
    EXPECT_DEATH(BTXCallsWrapper::sharedBTXCallsWrapper(),
        "No UIWindow Found, an application should have atleast one Window object");
}

}
