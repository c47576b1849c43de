// The full-screen interstitial: its registry, the reply headers it reads, its close
// button, full-screen adapters, and show and close over a parent with the bars put
// back as they were. The ad server is a loopback server; web views are scripted.
#include "MosaicTestSupport.hpp"

#include <ads/mosaic/MXAdManager.hpp>
#include <ads/mosaic/MXAdapterMap.hpp>
#include <ads/mosaic/MXInterstitialAdController.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/NavigationController.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace ads::mosaic;
using test::HttpResponse;

namespace {

// The game's screen that shows the interstitial: writes down what it hears and
// dismisses the controller when asked.
class Parent final : public ui::ViewController, public MXInterstitialAdControllerDelegate {
public:
    // The private constructor leaves base::make, which reaches it through the Factory friend, as
    // the way to create a parent, so its owner always holds it by reference.
    static base::Ref<Parent> create() { return base::make<Parent>(); }

    // Records the request first, then dismisses without animation, and only while something
    // presents the controller. Closing a controller that was never shown therefore leaves
    // "dismiss" as the last event, with no "didDisappear" after it.
    void dismissInterstitial(MXInterstitialAdController& controller) override {
        events.push_back("dismiss");
        if (controller.presentingViewController())
            controller.dismissModalViewController(false);
    }
    void interstitialDidLoadAd(MXInterstitialAdController&) override { events.push_back("load"); }
    void interstitialDidFailToLoadAd(MXInterstitialAdController&) override {
        events.push_back("fail");
    }
    void interstitialWillAppear(MXInterstitialAdController&) override {
        events.push_back("willAppear");
    }
    void interstitialDidAppear(MXInterstitialAdController&) override {
        events.push_back("didAppear");
    }
    void interstitialWillDisappear(MXInterstitialAdController&) override {
        events.push_back("willDisappear");
    }
    void interstitialDidDisappear(MXInterstitialAdController&) override {
        events.push_back("didDisappear");
    }

    // Callbacks in the order they came. Tests compare the whole list, so a repeated, missing or
    // misplaced callback fails them as well.
    std::vector<std::string> events;

private:
    friend base::Factory;
    Parent() = default;
};

// A full-screen adapter of another network that records what it is asked.
class FakeInterstitialAdapter final : public MXBaseInterstitialAdapter {
public:
    // Notes the requested type and reports nothing back. The load therefore stays open until the
    // test itself calls adapterDidFinishLoadingAd or adapterDidFailToLoadAdWithError on the
    // controller.
    void getAdWithParams(foundation::HTTPHeaderFields const& params) override {
        asked.push_back(params.valueForKey("X-Fulladtype"));
    }
    void showInterstitialFromViewController(ui::ViewController* controller) override {
        shownFrom.push_back(controller);
    }
    // Makes the base class's delegate readable from the tests; null means the adapter has been
    // unregistered and can no longer reach the controller.
    MXBaseInterstitialAdapterDelegate* controller() const { return interstitialAdController(); }

    std::vector<std::string> asked;
    std::vector<ui::ViewController*> shownFrom;

private:
    friend base::Factory;
    explicit FakeInterstitialAdapter(MXBaseInterstitialAdapterDelegate* controller)
        : MXBaseInterstitialAdapter(controller) { }
};

// Builds a 200 HTML reply and adds the given headers to it. The body has a default because most
// cases depend on the headers alone.
HttpResponse reply(std::vector<std::pair<std::string, std::string>> headers,
    std::string body = "<html>full</html>") {
    auto response = HttpResponse::text(std::move(body), 200, "text/html");
    for (auto const& [name, value] : headers)
        response.header(name, value);
    return response;
}

// Ties one loopback server, one window with the parent as its root, and one controller together. A
// test sets the reply with answerWith, calls makeController, starts a load and then waits in
// waitForRequests before it checks anything.
class MXInterstitialAdControllerTest : public ::testing::Test {
protected:
    MXInterstitialAdControllerTest() {
        // Web views made from here on are scripted ones, which is what makes the downcast in
        // loadingPage valid.
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        // The reply is copied out while the lock is held, so answerWith can replace it between
        // requests without the handler seeing a half-written one.
        server.route("GET", "/m/ad", [this](test::HttpRequest const&) {
            std::lock_guard lock(mutex);
            return answer;
        });
        // This reply carries none of the ad headers, so loading it also shows what the controller
        // falls back to when they are absent.
        server.route("GET", "/fail", HttpResponse::text("<html>fallback</html>", 200, "text/html"));
        window->setRootViewController(parent);
        window->makeKeyAndVisible();
        // The fixture keeps its own reference to each adapter besides the one it returns. Tests
        // can thus still inspect an adapter after the controller has dropped it, and count how
        // many were made.
        MXAdapterMap::registerInterstitialAdapterClass(
            "MXAdnoriaInterstitialAdapter", [this](MXInterstitialAdController& owner) {
                auto adapter = base::make<FakeInterstitialAdapter>(&owner);
                adapters.push_back(adapter);
                return base::Ref<MXBaseInterstitialAdapter>(adapter);
            });
    }
    // Takes things down from the outside in: a presented controller is dismissed while the parent
    // and the window still exist, then the fixture's reference and the shared registry are
    // cleared.
    ~MXInterstitialAdControllerTest() override {
        if (parent->presentedViewController())
            parent->dismissModalViewController(false);
        controller = nullptr;
        MXInterstitialAdController::removeAllSharedInterstitialAdControllers();
        // The registered maker captures this fixture, so it must leave the map before the fixture
        // is gone.
        MXAdapterMap::resetAdapterClasses();
        adapters.clear();
        window = nullptr;
    }

    void answerWith(HttpResponse response) {
        std::lock_guard lock(mutex);
        answer = std::move(response);
    }
    // Adds one for each recorded request whose path matches; the query is kept apart from the
    // path, so "/fail?case=7" counts under "/fail".
    std::size_t requestsTo(std::string const& path) const {
        std::size_t count = 0;
        for (auto const& request : server.requests())
            count += request.path == path;
        return count;
    }
    // Loads and waits until count requests came and the client has dealt with them.
    void waitForRequests(std::size_t count) {
        // The request's arrival is not enough, because the reply is still to be handled; the wait
        // also needs the manager's connection to be gone. A fatal failure here returns from this
        // helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                return server.requestCount() >= count && !controller->adView()->adManager()->conn();
            },
            10));
        // The predicate is never true, so each pass runs the loop up to its short limit. Twenty
        // passes give work that follows the reply, such as making an adapter, a chance to run.
        for (int pass = 0; pass < 20; ++pass)
            foundation::RunLoop::main().runUntil([] { return false; }, 0.01);
    }
    // Gives the page at the back of the manager's pool. It needs a pool that is not empty, so call
    // it after an HTML reply has been handled and before the page reports that it has finished.
    test::ScriptedWebView& loadingPage() const {
        auto const& pool = controller->adView()->adManager()->webviewPool();
        EXPECT_FALSE(pool.empty());
        return static_cast<test::ScriptedWebView&>(*pool.back());
    }
    // Replaces the fixture's controller, so a test that loops over cases can start each one with a
    // newly initialised controller. The view is asked for at once because the tests go on to use
    // the close button.
    void makeController() {
        controller = MXInterstitialAdController::initWithAdUnitId("full-1", parent.get());
        controller->view();
    }

    test::LoopbackServer server;
    // Must stay below the server: members are initialised in the order they are declared, and this
    // one needs the server's address.
    test::MosaicScope scope {test::hostOf(server.baseURL())};
    foundation::ScopedManualClock clock;
    std::mutex mutex;
    // Until a test calls answerWith, ad requests get this 404, which AFailedRequestIsNotRetried
    // relies on.
    HttpResponse answer = HttpResponse::text("", 404);
    base::Ref<ui::Window> window = ui::Window::create({{0, 0}, {480, 320}});
    base::Ref<Parent> parent = Parent::create();
    base::Ref<MXInterstitialAdController> controller;
    std::vector<base::Ref<FakeInterstitialAdapter>> adapters;
};

}

TEST_F(MXInterstitialAdControllerTest, TheRegistryKeepsOneControllerPerAdUnitId) {
    EXPECT_TRUE(MXInterstitialAdController::sharedInterstitialAdControllers().empty());
    auto& first = MXInterstitialAdController::interstitialAdControllerForAdUnitId("unit-a");
    auto& again = MXInterstitialAdController::interstitialAdControllerForAdUnitId("unit-a");
    auto& other = MXInterstitialAdController::interstitialAdControllerForAdUnitId("unit-b");
    EXPECT_EQ(&first, &again);
    EXPECT_NE(&first, &other);
    EXPECT_EQ(MXInterstitialAdController::sharedInterstitialAdControllers().size(), 2u);

    // A new controller: no parent, the close button shown, any orientation, and a
    // screen-sized ad view that never refreshes by itself.
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_EQ(first.adUnitId(), "unit-a");
    EXPECT_EQ(first.adView()->adUnitId(), "unit-a");
    EXPECT_FALSE(first.ready());
    // Type 0 is a shown button and 1 a hidden one. For the orientation on the next line, 0 is
    // portrait, 1 is landscape and 2 is either, as the table in the next test shows.
    EXPECT_EQ(first.closeButtonType(), 0u);
    EXPECT_EQ(first.orientationType(), 2u);
    EXPECT_EQ(first.adView()->frame(), ui::Screen::mainScreen().bounds());
    EXPECT_TRUE(first.adView()->ignoresAutorefresh());
    EXPECT_TRUE(dynamic_cast<MXInterstitialAdManager*>(first.adView()->adManager()));
    EXPECT_EQ(first.adView()->delegate(), &first);

    // Keeps the controller alive after the registry lets it go. Without this reference the later
    // address comparison would use a dead object, and a new controller could even be given the
    // same address.
    base::Ref<MXInterstitialAdController> keep(&first);
    MXInterstitialAdController::removeSharedInterstitialAdController(first);
    EXPECT_EQ(MXInterstitialAdController::sharedInterstitialAdControllers().size(), 1u);
    // Looking the unit up again makes and registers a new controller, so the registry holds two
    // once more and the removal of all has something to clear.
    EXPECT_NE(&MXInterstitialAdController::interstitialAdControllerForAdUnitId("unit-a"), &first);
    MXInterstitialAdController::removeAllSharedInterstitialAdControllers();
    EXPECT_TRUE(MXInterstitialAdController::sharedInterstitialAdControllers().empty());
}

// Runs all cases on one controller, in order, so each case also proves that settings from the
// reply before it do not linger. Moving a case can change the adapter totals expected after it.
TEST_F(MXInterstitialAdControllerTest, ReplyHeadersSetTheCloseButtonOrientationAndAdapter) {
    using O = ui::InterfaceOrientation;
    std::vector<O> const all {
        O::Portrait, O::PortraitUpsideDown, O::LandscapeRight, O::LandscapeLeft};
    std::vector<O> const portrait {O::Portrait, O::PortraitUpsideDown};
    std::vector<O> const landscape {O::LandscapeRight, O::LandscapeLeft};
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, std::string>> headers;
        bool closeHidden;
        unsigned orientation;
        // The orientations the controller must accept; those in the full list but not here must be
        // refused.
        std::vector<O> allowed;
        // The full-screen adapters made so far, and whether the fail URL was asked.
        std::size_t adapters;
        bool failURL;
    };
    // Values are matched exactly: "None" hides the button while "none" does not, and "p" or "l"
    // restricts the orientation while "landscape" leaves it free. The adapter total rises to 1 at
    // the "adapter" case and stays there, since no later case makes another.
    std::vector<Case> const cases {
        {"none", {}, false, 2, all, 0, false},
        {"no close button", {{"X-Closebutton", "None"}}, true, 2, all, 0, false},
        // The next reply without the header shows it again.
        {"portrait", {{"X-Orientation", "p"}}, false, 0, portrait, 0, false},
        {"lower-case none", {{"X-Closebutton", "none"}, {"X-Orientation", "l"}}, false, 1,
            landscape, 0, false},
        {"other orientation", {{"X-Orientation", "landscape"}}, false, 2, all, 0, false},
        // A full-screen type with a class makes its adapter.
        {"adapter", {{"X-Fulladtype", "adnoria_full"}, {"X-Adtype", "interstitial"}}, false, 2, all,
            1, false},
        {"empty type", {{"X-Fulladtype", ""}}, false, 2, all, 1, false},
        // Without a class (or with a banner adapter's): an adapter failure, so the
        // reply's own fail URL.
        {"no class", {{"X-Fulladtype", "meridian_full"}}, false, 2, all, 1, true},
        {"banner class", {{"X-Fulladtype", "interstitial"}}, false, 2, all, 1, true},
        // The fail URL's reply has no close-button header: the button shows again.
        {"unknown", {{"X-Fulladtype", "bogus"}, {"X-Closebutton", "None"}}, false, 2, all, 1, true},
    };
    makeController();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        SCOPED_TRACE(c.name);
        auto headers = c.headers;
        // The case number in the query ties a fail request to its own reply. "no class" is case 7,
        // so it must ask for "/fail?case=7"; a fail URL kept from an earlier reply would not
        // match.
        headers.emplace_back("X-Failurl", server.url("/fail") + "?case=" + std::to_string(i));
        answerWith(reply(headers));
        // Starts the counts afresh, so the wait and the checks below see this case's requests
        // alone.
        server.clearRequests();
        controller->adView()->adManager()->forceRefreshAd();
        // An adapter failure costs two requests, the ad itself and then its fail URL; the other
        // cases stop after one.
        ASSERT_NO_FATAL_FAILURE(waitForRequests(c.failURL ? 2 : 1));
        EXPECT_EQ(requestsTo("/fail"), c.failURL ? 1u : 0u);
        if (c.failURL) {
            EXPECT_EQ(server.requests().back().query, "case=" + std::to_string(i));
        }
        ASSERT_TRUE(controller->closeButton());
        EXPECT_EQ(controller->closeButton()->isHidden(), c.closeHidden);
        EXPECT_EQ(controller->closeButtonType(), c.closeHidden ? 1u : 0u);
        EXPECT_EQ(controller->orientationType(), c.orientation);
        // Each of the four orientations is checked against the allowed list. For "portrait", the
        // two portrait ones must give true and the two landscape ones false.
        for (auto orientation : all)
            EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(orientation),
                std::find(c.allowed.begin(), c.allowed.end(), orientation) != c.allowed.end())
                << int(orientation);
        EXPECT_EQ(adapters.size(), c.adapters);
    }
}

// Follows an adapter from request to success, then through replacement and failure. The fake
// adapter stays silent, so the test speaks for it by calling the controller's delegate methods.
TEST_F(MXInterstitialAdControllerTest, AFullScreenAdapterLoadsAndShowsItself) {
    makeController();
    answerWith(reply({{"X-Fulladtype", "adnoria_full"}, {"X-Adtype", "interstitial"}}));
    controller->loadAd();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    ASSERT_EQ(adapters.size(), 1u);
    auto& adapter = *adapters[0];
    EXPECT_EQ(adapter.asked, std::vector<std::string> {"adnoria_full"});
    EXPECT_EQ(controller->currentAdapter(), &adapter);
    // The connection has ended but the load has not: the manager goes on loading until the adapter
    // reports. That is why waitForRequests watches the connection and not isLoading.
    EXPECT_TRUE(controller->adView()->adManager()->isLoading());
    EXPECT_FALSE(controller->ready());

    controller->adapterDidFinishLoadingAd(&adapter);
    EXPECT_TRUE(controller->ready());
    EXPECT_FALSE(controller->adView()->adManager()->isLoading());
    EXPECT_EQ(parent->events, std::vector<std::string> {"load"});

    // The adapter shows its own ad; the controller is not presented.
    controller->show();
    EXPECT_EQ(adapter.shownFrom, std::vector<ui::ViewController*> {parent.get()});
    EXPECT_EQ(parent->presentedViewController(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());

    // A failure drops it; a reply that replaces it unregisters it.
    answerWith(reply({{"X-Fulladtype", "adnoria_full"}, {"X-Adtype", "interstitial"}}));
    controller->adView()->adManager()->forceRefreshAd();
    // The requests were not cleared, so the total to wait for is 2.
    ASSERT_NO_FATAL_FAILURE(waitForRequests(2));
    ASSERT_EQ(adapters.size(), 2u);
    // The replaced adapter has lost its delegate, so a late answer from it cannot be taken for one
    // from the new adapter.
    EXPECT_EQ(adapters[0]->controller(), nullptr);
    EXPECT_EQ(adapters[1]->controller(), controller.get());
    controller->adapterDidFailToLoadAdWithError(adapters[1].get(), "gone");
    EXPECT_EQ(controller->currentAdapter(), nullptr);
    EXPECT_EQ(adapters[1]->controller(), nullptr);
    EXPECT_FALSE(controller->ready());
}

TEST_F(MXInterstitialAdControllerTest, AnHTMLAdIsReadyWhenItsPageSaysSoAndClosesItself) {
    makeController();
    answerWith(reply({{"X-Adtype", "html"}}));
    controller->loadAd();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    auto& page = loadingPage();
    // Masking first leaves other resizing bits out of the comparison; both flexible sizes must be
    // set for the page to follow the ad view when the screen turns.
    EXPECT_EQ(page.autoresizingMask()
            & (ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight),
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The page reports through a navigation to the client's own scheme. Until this arrives the
    // page waits in the pool; afterwards it is the ad view's content and fills its bounds.
    page.fireNavigation("mosaic://finishLoad", ui::WebViewNavigationType::Other);
    EXPECT_TRUE(controller->ready());
    EXPECT_EQ(controller->adView()->adContentView(), &page);
    EXPECT_EQ(page.frame(), controller->adView()->bounds());
    EXPECT_EQ(parent->events, std::vector<std::string> {"load"});

    controller->show();
    // Lets the presentation finish; "didAppear" is expected before the close begins.
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(parent->presentedViewController(), controller.get());
    page.fireNavigation("mosaic://close", ui::WebViewNavigationType::Other);
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(parent->presentedViewController(), nullptr);
    // The controller announces "willDisappear" before it asks the parent to dismiss it, and
    // "didDisappear" follows once the parent has done so.
    EXPECT_EQ(parent->events,
        (std::vector<std::string> {
            "load", "willAppear", "didAppear", "willDisappear", "dismiss", "didDisappear"}));
}

TEST_F(MXInterstitialAdControllerTest, AFailedRequestIsNotRetried) {
    makeController();
    controller->loadAd();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    EXPECT_EQ(parent->events, std::vector<std::string> {"fail"});
    EXPECT_TRUE(controller->adView()->isHidden());
    EXPECT_FALSE(controller->adView()->adManager()->isLoading());
    // Ten minutes on the run loop leave ample room for a retry or an automatic refresh, yet the
    // server must still have seen a single request.
    foundation::RunLoop::main().runFor(600);
    EXPECT_EQ(server.requestCount(), 1u);
}

// For each starting state of the bars, show must hide them and close must bring back what was
// there before, whether that was shown or hidden.
TEST_F(MXInterstitialAdControllerTest, ShowAndCloseRestoreTheBars) {
    auto& application = ui::Application::sharedApplication();
    struct Case {
        char const* name;
        bool statusBarHidden;
        bool inNavigation;
        bool navigationBarHidden;
    } const cases[] = {
        {"status bar shown", false, false, false},
        {"status bar hidden", true, false, false},
        {"navigation bar shown", false, true, false},
        {"navigation bar hidden", true, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra close at the end of the previous case also records events, so the list has to
        // start empty.
        parent->events.clear();
        base::Ref<ui::NavigationController> navigation;
        if (c.inNavigation) {
            // The window gives up the parent before the navigation controller takes it as its
            // root, so the parent is not in two places at once. The end of the case undoes this in
            // the same manner.
            window->setRootViewController(nullptr);
            navigation = ui::NavigationController::create(parent);
            navigation->setNavigationBarHidden(c.navigationBarHidden, false);
            window->setRootViewController(navigation);
        }
        application.setStatusBarHidden(c.statusBarHidden);
        makeController();
        controller->show();
        // Checked before the run loop turns: the bars are hidden by show itself and not at the end
        // of the animation.
        EXPECT_TRUE(application.isStatusBarHidden());
        if (navigation) {
            EXPECT_TRUE(navigation->isNavigationBarHidden());
        }
        foundation::RunLoop::main().runFor(1);
        EXPECT_EQ(controller->presentingViewController() != nullptr, true);
        // This is the state remembered by show, which close later restores.
        EXPECT_EQ(controller->statusBarWasHidden(), c.statusBarHidden);

        controller->closeButtonPressed();
        foundation::RunLoop::main().runFor(1);
        EXPECT_EQ(application.isStatusBarHidden(), c.statusBarHidden);
        if (navigation) {
            EXPECT_EQ(navigation->isNavigationBarHidden(), c.navigationBarHidden);
        }
        EXPECT_EQ(controller->presentingViewController(), nullptr);
        EXPECT_EQ(parent->events,
            (std::vector<std::string> {
                "willAppear", "didAppear", "willDisappear", "dismiss", "didDisappear"}));

        // A close with no show before it leaves the bars alone.
        application.setStatusBarHidden(!c.statusBarHidden);
        controller->closeButtonPressed();
        EXPECT_EQ(application.isStatusBarHidden(), !c.statusBarHidden);
        if (navigation) {
            window->setRootViewController(nullptr);
            window->setRootViewController(parent);
        }
    }
}

TEST_F(MXInterstitialAdControllerTest, TheCloseButtonSitsSixPointsInsideTheTopRightCorner) {
    makeController();
    auto* button = controller->closeButton();
    ASSERT_TRUE(button);
    auto const width = controller->view()->bounds().size.width;
    auto const frame = button->frame();
    // The inset is measured from the button's right edge: a button 30 wide in a view 480 wide
    // would start at 480 - (30 + 6) = 444.
    EXPECT_EQ(frame.origin.x, width - (frame.size.width + 6));
    EXPECT_EQ(frame.origin.y, 6);
    // Letting the left and bottom margins stretch keeps the distances to the top and right edges
    // fixed when the view is resized.
    EXPECT_EQ(button->autoresizingMask(),
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    // The last subview is drawn on top, so the ad view cannot cover the button.
    EXPECT_EQ(controller->view()->subviews().back().get(), button);
    EXPECT_FALSE(button->isHidden());
    // Its touch closes the ad.
    button->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    // The controller was never presented, so the parent has nothing to dismiss and no
    // "didDisappear" follows.
    EXPECT_EQ(parent->events, (std::vector<std::string> {"willDisappear", "dismiss"}));
}
