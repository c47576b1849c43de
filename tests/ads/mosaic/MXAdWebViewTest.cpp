// HTML creatives against a loopback ad server: the "mosaic" commands a creative
// sends, the links it follows, and a creative that never reports.
#include "MosaicTestSupport.hpp"

#include <ads/mosaic/MXAdBrowserController.hpp>
#include <ads/mosaic/MXAdManager.hpp>
#include <ads/mosaic/MXAdView.hpp>
#include <foundation/Clock.hpp>
#include <support/LogCapture.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Animator.hpp>
#include <ui/ViewController.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ads::mosaic;
using test::HttpResponse;
using test::LoopbackServer;
using test::ScriptedWebView;
using ui::WebViewNavigationType;

namespace {

// Records delegate calls in order and offers a real controller to present from, so the browser can
// open. It does not override the response params call, so no "params" appears in these event
// lists.
class Recorder final : public MXAdViewDelegate {
public:
    ui::ViewController* viewControllerForPresentingModalView() override { return presenter.get(); }
    void adViewDidFailToLoadAd(MXAdView&) override { events.push_back("fail"); }
    void adViewDidLoadAd(MXAdView&) override { events.push_back("load"); }
    void willPresentModalViewForAd(MXAdView&) override { events.push_back("present"); }
    void didDismissModalViewForAd(MXAdView&) override { events.push_back("dismiss"); }
    void adViewShouldClose(MXAdView&) override { events.push_back("close"); }
    // A name ending in ":" allows the call that takes data, a plain name the one without.
    std::vector<std::string> allowedCustomSelectors() override { return allowed; }
    void performCustomSelector(std::string const& name, base::Value const& data) override {
        std::string line = "custom " + name;
        // Only a dictionary adds its coins to the line. Data that is not JSON, or a plain name
        // called without data, leaves just the name.
        if (auto const* dictionary = data.dictionary())
            line += " coins=" + std::to_string(dictionary->objectForKey("coins").intValue());
        events.push_back(line);
    }

    base::Ref<ui::ViewController> presenter {ui::ViewController::create()};
    std::vector<std::string> allowed;
    std::vector<std::string> events;
};

HttpResponse creative(std::vector<std::pair<std::string, std::string>> headers) {
    auto reply = HttpResponse::text("<html><body>creative</body></html>");
    for (auto& [name, value] : headers)
        reply.header(name, value);
    return reply;
}

class MXAdWebViewTest : public ::testing::Test {
protected:
    MXAdWebViewTest() {
        // Must be in place before an ad loads: creativeView() casts the pooled views to
        // ScriptedWebView without a check.
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return ScriptedWebView::create(frame);
        });
        server.route("GET", "/click", HttpResponse::text("counted"));
        server.route("GET", "/fail", HttpResponse::text("<html>fallback</html>"));
    }
    ~MXAdWebViewTest() override {
        view = nullptr;
        // Lets callbacks still queued after the view's release run while the server, clock and
        // recorder exist.
        settle();
    }

    // Loads one ad answered by reply and waits until its creative's web view is made.
    void start(HttpResponse reply) {
        // The same reply answers every ad request in the test, refreshes included.
        server.route("GET", "/m/ad", reply);
        view = MXAdView::initWithAdUnitId("unit-1", graphics::makeSize(320, 50));
        view->setDelegate(&recorder);
        view->setIgnoresAutorefresh(false);
        view->loadAd();
        // Returns with the creative made but not yet reported as loaded; a test sends finishLoad
        // or failLoad itself.
        waitFor([&] { return !manager().webviewPool().empty(); });
    }
    void waitFor(std::function<bool()> condition) {
        // A failed ASSERT ends only this helper, and the calling test goes on.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(condition, 10));
        settle();
    }
    static void settle() {
        auto& loop = foundation::RunLoop::main();
        for (int pass = 0; pass < 20; ++pass)
            loop.runUntil([] { return false; }, 0.01);
    }
    MXAdManager& manager() { return *view->adManager(); }
    // The reference is good only while the web view lives, so tests that make the manager drop a
    // creative hold a base::Ref to it.
    ScriptedWebView& creativeView(std::size_t index = 0) {
        return static_cast<ScriptedWebView&>(*manager().webviewPool().at(index));
    }
    std::size_t countOf(std::string const& path) const {
        // One copy of the list, so that begin() and end() below belong to the same container.
        auto const requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(),
            [&](auto const& request) { return request.path == path; }));
    }
    // Null when nothing is presented, and also when the presented controller is not a browser.
    MXAdBrowserController* presentedBrowser() {
        return dynamic_cast<MXAdBrowserController*>(recorder.presenter->presentedViewController());
    }

    LoopbackServer server;
    // Takes its host from the server, so it must be declared after it.
    test::MosaicScope scope {test::hostOf(server.baseURL())};
    foundation::ScopedManualClock clock;
    Recorder recorder;
    // Declared last, so it would be destroyed first even without the destructor's reset.
    base::Ref<MXAdView> view;
};

TEST_F(MXAdWebViewTest, FinishLoadShowsTheCreativeAndStartsTheRefresh) {
    start(creative({{"X-Adtype", "html"}, {"X-Refreshtime", "30"}}));
    auto& webView = creativeView();
    // The reply has arrived, but an HTML ad counts as loading, and stays off screen, until its
    // creative reports.
    EXPECT_TRUE(manager().isLoading());
    EXPECT_EQ(view->adContentView(), nullptr);

    // False means that the web view must not follow the navigation: the command is carried out by
    // the manager and not loaded as a page.
    EXPECT_FALSE(webView.fireNavigation("mosaic://finishLoad", WebViewNavigationType::Other));
    EXPECT_FALSE(manager().isLoading());
    EXPECT_EQ(view->adContentView(), &webView);
    // The creative stays in the pool while it shows; it is only no longer the one being waited
    // for.
    EXPECT_EQ(manager().webviewPool().size(), 1u);
    EXPECT_EQ(manager().loadingWebView(), nullptr);
    // The refresh starts with the ad's appearance and not with the reply, so a slow creative does
    // not use up its own 30 seconds.
    EXPECT_TRUE(manager().autorefreshTimer()->isScheduled());
    EXPECT_EQ(recorder.events, std::vector<std::string> {"load"});

    // "close" tells the page, then the delegate.
    EXPECT_FALSE(webView.fireNavigation("mosaic://close", WebViewNavigationType::Other));
    EXPECT_EQ(webView.evaluatedScripts().back(), "webviewDidClose();");
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"load", "close"}));
    // An unknown command is not loaded and does nothing.
    EXPECT_FALSE(webView.fireNavigation("MOSAIC://reboot?now=1", WebViewNavigationType::Other));
    // The upper-case scheme is still taken as a command, so the navigation was refused like the
    // others and no event was added.
    EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(MXAdWebViewTest, FailLoadDropsTheCreativeAndAsksTheFailURL) {
    start(creative({{"X-Failurl", server.url("/fail")}}));
    // Keeps the dropped view alive, so its delegate can be read and its address cannot be reused
    // by the fallback's view.
    base::Ref<ScriptedWebView> failed(&creativeView());
    EXPECT_FALSE(failed->fireNavigation("mosaic://failLoad", WebViewNavigationType::Other));
    // With the delegate cleared, a late call from the failed creative can no longer reach the
    // manager.
    EXPECT_EQ(failed->delegate(), nullptr);
    // Waits for the fallback's web view as well as its request, since the pool is empty in
    // between.
    waitFor([&] { return countOf("/fail") == 1 && !manager().webviewPool().empty(); });
    ASSERT_EQ(manager().webviewPool().size(), 1u);
    EXPECT_NE(manager().webviewPool()[0].get(), failed.get());
    // The fallback has not reported yet, so nothing is shown.
    EXPECT_EQ(view->adContentView(), nullptr);
}

TEST_F(MXAdWebViewTest, ASilentCreativeFailsAfterTheTimeOut) {
    start(creative({{"X-Failurl", server.url("/fail")}}));
    base::Ref<ScriptedWebView> silent(&creativeView());
    EXPECT_EQ(manager().loadingWebView(), silent.get());
    // Stops one second short of the deadline; the two seconds run further down then carry the
    // clock past it.
    foundation::RunLoop::main().runFor(MXAdManager::creativeLoadTimeout - 1);
    settle();
    EXPECT_TRUE(manager().isLoading());
    EXPECT_EQ(countOf("/fail"), 0u);

    test::LogCapture log;
    foundation::RunLoop::main().runFor(2);
    // The time-out takes the same way as failLoad: the creative is dropped and the fail URL is
    // asked.
    waitFor([&] { return countOf("/fail") == 1 && !manager().webviewPool().empty(); });
    EXPECT_TRUE(log.contains("reported no load within 30 seconds"));
    EXPECT_EQ(silent->delegate(), nullptr);
    EXPECT_NE(manager().webviewPool()[0].get(), silent.get());
    // The fallback creative has its own deadline, and reporting in time ends it.
    EXPECT_FALSE(
        creativeView().fireNavigation("mosaic://finishLoad", WebViewNavigationType::Other));
    EXPECT_EQ(manager().loadingWebView(), nullptr);
    // Three more deadlines pass without effect. A deadline left running would drop the fallback
    // and bring a third request; the two counted are the ad and its fail URL.
    foundation::RunLoop::main().runFor(MXAdManager::creativeLoadTimeout * 3);
    settle();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(view->adContentView(), &creativeView());
}

// An empty logged means that no log text is checked.
struct PurchaseCase {
    char const* name;
    char const* url;
    bool purchaseStarted;
    char const* logged;
};

class MXAdWebViewPurchaseTest : public MXAdWebViewTest,
                                public ::testing::WithParamInterface<PurchaseCase> { };

TEST_P(MXAdWebViewPurchaseTest, InAppStartsAPurchaseOnlyForAnIdAndAQuantity) {
    auto const& c = GetParam();
    start(creative({{"X-Clickthrough", server.url("/click")}}));
    // The store knows just this product, the id used by the cases that name one.
    services::SKPaymentQueue::defaultQueue().script().products = {"pack.a"};
    test::LogCapture log;
    EXPECT_FALSE(creativeView().fireNavigation(c.url, WebViewNavigationType::Other));
    // Read right after the command, so a purchase has to start within the navigation call itself.
    EXPECT_EQ(MXStore::sharedStore().isProcessing(), c.purchaseStarted);
    if (c.purchaseStarted) {
        // Both cases that start a purchase ask for num=2.
        EXPECT_EQ(MXStore::sharedStore().quantity(), 2);
    }
    if (*c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // The click is counted either way.
    waitFor([&] { return countOf("/click") == 1; });
}

// "EscapedKeys" shows that keys are unescaped like values: %69d becomes id, n%75m becomes num and
// pack%2Ea becomes pack.a. A missing quantity and one that is no number both count as 0, which is
// refused.
INSTANTIATE_TEST_SUITE_P(Cases, MXAdWebViewPurchaseTest,
    ::testing::Values(PurchaseCase {"Bought", "mosaic://inapp?id=pack.a&num=2", true, ""},
        PurchaseCase {"EscapedKeys", "mosaic://inapp?%69d=pack%2Ea&n%75m=2", true, ""},
        PurchaseCase {"NoId", "mosaic://inapp?num=2", false, "refused a purchase"},
        PurchaseCase {"EmptyId", "mosaic://inapp?id=&num=2", false, "refused a purchase"},
        PurchaseCase {"NoQuantity", "mosaic://inapp?id=pack.a", false, "refused a purchase of 0"},
        PurchaseCase {
            "QuantityZero", "mosaic://inapp?id=pack.a&num=0", false, "refused a purchase of 0"},
        PurchaseCase {"QuantityNotANumber", "mosaic://inapp?id=pack.a&num=lots", false,
            "refused a purchase of 0"}),
    [](auto const& param) { return std::string(param.param.name); });

// One custom command, the names the delegate allows, and the exact events and log text expected;
// an empty logged skips the log check.
struct CustomCase {
    char const* name;
    std::vector<std::string> allowed;
    char const* url;
    std::vector<std::string> events;
    char const* logged;
};

class MXAdWebViewCustomTest : public MXAdWebViewTest,
                              public ::testing::WithParamInterface<CustomCase> { };

TEST_P(MXAdWebViewCustomTest, CustomCallsOnlyNamesTheDelegateAllows) {
    auto const& c = GetParam();
    recorder.allowed = c.allowed;
    // The creative has not reported finishLoad, so a custom command works before the ad shows and
    // no "load" event precedes it.
    start(creative({}));
    test::LogCapture log;
    EXPECT_FALSE(creativeView().fireNavigation(c.url, WebViewNavigationType::Other));
    EXPECT_EQ(recorder.events, c.events);
    if (*c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
}

// The creative sends the name without a colon, and the manager looks for it both plain and with
// ":" added. With "reward:" allowed, fnc=reward and data {"coins":5} give "custom reward:
// coins=5"; with only "reward" allowed, the same name is called and the data is left out.
INSTANTIATE_TEST_SUITE_P(Cases, MXAdWebViewCustomTest,
    ::testing::Values(
        // The game allows nothing: whatever the creative names is refused.
        CustomCase {"NothingAllowed", {}, "mosaic://custom?fnc=viewDidLoad", {},
            "Ad view delegate does not implement custom selectors viewDidLoad or viewDidLoad:."},
        CustomCase {"NameNotAllowed", {"reward:"}, "mosaic://custom?fnc=dealloc", {},
            "does not implement custom selectors dealloc or dealloc:."},
        CustomCase {"PlainName", {"reward"}, "mosaic://custom?fnc=reward&data=%7B%7D",
            {"custom reward"}, ""},
        CustomCase {"NameWithData", {"reward:"},
            "mosaic://custom?fnc=reward&data=%7B%22coins%22%3A5%7D", {"custom reward: coins=5"},
            ""},
        // A value holding "=" keeps it.
        CustomCase {"DataWithEquals", {"reward:"},
            "mosaic://custom?fnc=reward&data={\"coins\":7,\"k\":\"a=b\"}",
            {"custom reward: coins=7"}, ""},
        CustomCase {"DataNotJSON", {"reward:"}, "mosaic://custom?fnc=reward&data=nope",
            {"custom reward:"}, ""},
        CustomCase {"NoName", {"reward"}, "mosaic://custom?data=1", {},
            "Custom selector requested, but no custom selector string was provided."}),
    [](auto const& param) { return std::string(param.param.name); });

// Pieces are cut at "&" and empty ones skipped, so "&&x=1&" gives only x. A piece without "="
// becomes its own value, as "flag" does, and of two equal keys the later wins. Cutting at the
// first "=" alone is what lets JSON data carry further ones.
TEST(MXAdManagerQuery, SplitsAtTheFirstEqualsSignAndUnescapesKeysAndValues) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        char const* query;
        Map expected;
    } const cases[] = {
        {"id=a&num=2", Map {{"id", "a"}, {"num", "2"}}},
        {"data=a=b=c", Map {{"data", "a=b=c"}}},
        {"k%65y=v%20w", Map {{"key", "v w"}}},
        {"a=1&a=2", Map {{"a", "2"}}},
        {"flag", Map {{"flag", "flag"}}},
        {"=v", Map {{"", "v"}}},
        {"&&x=1&", Map {{"x", "1"}}},
        // A broken escape keeps the text as it came.
        {"bad=%zz&ok=%41", Map {{"bad", "%zz"}, {"ok", "A"}}},
        {"", Map {}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(MXAdManager::dictionaryFromQueryString(c.query), c.expected) << c.query;
}

// One navigation and whether it must open the browser or load inside the creative.
struct LinkCase {
    char const* name;
    // Empty means that the header is not sent, so the manager's default applies.
    char const* interceptLinks;
    // On the loopback server, so that a link the creative loads stays on this machine.
    char const* path;
    WebViewNavigationType type;
    bool opensBrowser;
};

class MXAdWebViewLinkTest : public MXAdWebViewTest,
                            public ::testing::WithParamInterface<LinkCase> { };

TEST_P(MXAdWebViewLinkTest, LinksOpenTheBrowserOnTheClickThroughURL) {
    auto const& c = GetParam();
    // The click-through URL already has a query, so the followed link is added with "&r=" and not
    // with "?r=".
    std::vector<std::pair<std::string, std::string>> headers {
        {"X-Clickthrough", server.url("/click?id=7")}, {"X-Launchpage", server.url("/lp/go")}};
    if (*c.interceptLinks)
        headers.emplace_back("X-Interceptlinks", c.interceptLinks);
    start(creative(headers));
    // Shows the ad first, which puts "load" at the head of the event list before any link is
    // followed.
    EXPECT_FALSE(
        creativeView().fireNavigation("mosaic://finishLoad", WebViewNavigationType::Other));

    auto const url = server.url(c.path);
    bool const loads = creativeView().fireNavigation(url, c.type);
    // The two outcomes exclude each other: a link that opens the browser must not load in the
    // creative too.
    EXPECT_EQ(loads, !c.opensBrowser);
    auto* browser = presentedBrowser();
    if (!c.opensBrowser) {
        EXPECT_EQ(browser, nullptr);
        EXPECT_FALSE(manager().adActionInProgress());
        return;
    }
    ASSERT_NE(browser, nullptr);
    // The followed address is escaped whole. Otherwise the "?b=1" of the first case would mix with
    // the click-through's own query.
    EXPECT_EQ(browser->URL(), server.url("/click?id=7") + "&r=" + URLEncodedString(url));
    // As its delegate, the manager hears when the browser is done and can end the ad action.
    EXPECT_EQ(browser->delegate(), &manager());
    EXPECT_TRUE(manager().adActionInProgress());
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"load", "present"}));

    browser->done();
    // Gives the dismissal time to finish, after which the presenter holds no browser.
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(presentedBrowser(), nullptr);
    EXPECT_FALSE(manager().adActionInProgress());
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"load", "present", "dismiss"}));
}

// A clicked link opens the browser unless X-Interceptlinks is "0". A navigation of type Other does
// so only below the launch page /lp/go, so a frame such as /frame/inner still loads in place, and
// a submitted form loads too.
INSTANTIATE_TEST_SUITE_P(Cases, MXAdWebViewLinkTest,
    ::testing::Values(
        LinkCase {"LinkClicked", "", "/shop/a?b=1", WebViewNavigationType::LinkClicked, true},
        LinkCase {
            "LinkClickedNotIntercepted", "0", "/shop/a", WebViewNavigationType::LinkClicked, false},
        LinkCase {
            "OtherBelowTheLaunchPage", "", "/lp/go/deeper", WebViewNavigationType::Other, true},
        LinkCase {"OtherBelowTheLaunchPageNotIntercepted", "0", "/lp/go/deeper",
            WebViewNavigationType::Other, false},
        LinkCase {"OtherElsewhere", "", "/frame/inner", WebViewNavigationType::Other, false},
        LinkCase {"FormSubmitted", "", "/shop/form", WebViewNavigationType::FormSubmitted, false}),
    [](auto const& param) { return std::string(param.param.name); });

TEST_F(MXAdWebViewTest, TheRefreshWaitsWhileTheBrowserIsOpen) {
    start(creative({{"X-Clickthrough", server.url("/click")}, {"X-Refreshtime", "30"}}));
    EXPECT_FALSE(
        creativeView().fireNavigation("mosaic://finishLoad", WebViewNavigationType::Other));
    ASSERT_TRUE(manager().autorefreshTimer()->isScheduled());
    EXPECT_FALSE(
        creativeView().fireNavigation(server.url("/shop/"), WebViewNavigationType::LinkClicked));
    ASSERT_TRUE(presentedBrowser());
    // The timer is paused and not cancelled, so it can go on when the browser closes.
    EXPECT_TRUE(manager().autorefreshTimer()->isPaused());
    // Four times the refresh period, yet the ad must have been asked for just once.
    foundation::RunLoop::main().runFor(120);
    settle();
    EXPECT_EQ(countOf("/m/ad"), 1u);

    presentedBrowser()->done();
    EXPECT_FALSE(manager().autorefreshTimer()->isPaused());
    // More than a full period, so the test holds whether the timer goes on from where it stopped
    // or starts again.
    foundation::RunLoop::main().runFor(31);
    waitFor([&] { return countOf("/m/ad") == 2; });
}

TEST_F(MXAdWebViewTest, TheOrientationEventGivesThePageItsAngle) {
    start(creative({}));
    EXPECT_FALSE(
        creativeView().fireNavigation("mosaic://finishLoad", WebViewNavigationType::Other));
    auto& application = ui::Application::sharedApplication();
    // The application object is shared and outlives this test, so the orientation is put back at
    // the end.
    auto const before = application.statusBarOrientation();
    struct Case {
        ui::InterfaceOrientation orientation;
        char const* angle;
    } const cases[] = {{ui::InterfaceOrientation::Portrait, "return 0;"},
        {ui::InterfaceOrientation::PortraitUpsideDown, "return 180;"},
        {ui::InterfaceOrientation::LandscapeRight, "return 90;"},
        {ui::InterfaceOrientation::LandscapeLeft, "return -90;"}};
    for (auto const& c : cases) {
        // The status bar is set along with the view, so both tell the same orientation when the
        // scripts are made.
        application.setStatusBarOrientation(c.orientation);
        view->rotateToOrientation(c.orientation);
        auto const& scripts = creativeView().evaluatedScripts();
        // Each rotation must send two scripts, the angle first and the viewport width last; this
        // check also keeps the index below from passing the start of the list.
        ASSERT_GE(scripts.size(), 2u);
        // The searched text includes "return ", so the 0 of Portrait cannot match the end of 180
        // or 90.
        EXPECT_NE(scripts[scripts.size() - 2].find(c.angle), std::string::npos)
            << scripts[scripts.size() - 2];
        // The width is that of the 320 by 50 ad and stays the same in every orientation.
        EXPECT_EQ(scripts.back(),
            "document.querySelector('meta[name=viewport]').setAttribute('content', "
            "'width=320.000000;', false);");
    }
    application.setStatusBarOrientation(before);
}

}
