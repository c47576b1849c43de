/*
 * Runs an ad view and its manager against a loopback HTTP server and checks the request URL, the
 * reaction to reply headers, the retry and refresh timers, adapter reports and header parsing. A
 * test queues replies with answer(), makes a view and loads an ad, then lets waitForRequests()
 * turn the main run loop until the manager holds no connection. After that it reads the server's
 * request log, the view's state and the recorder's ordered event list. Time comes from a manual
 * clock, so a refresh period passes when a test calls runFor().
 */
#include "MosaicTestSupport.hpp"

#include <ads/mosaic/MXAdManager.hpp>
#include <ads/mosaic/MXAdView.hpp>
#include <ads/mosaic/MXAdapterMap.hpp>
#include <foundation/Clock.hpp>
#include <support/LogCapture.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Animator.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace ads::mosaic;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

// Each delegate call becomes one word in events, so that a test can compare the whole sequence at
// once, order and repeats included.
class Recorder final : public MXAdViewDelegate {
public:
    // No test in this file opens a browser, so there is no controller to present from.
    ui::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
    void adViewDidFailToLoadAd(MXAdView&) override { events.push_back("fail"); }
    void adViewDidLoadAd(MXAdView&) override { events.push_back("load"); }
    void willPresentModalViewForAd(MXAdView&) override { events.push_back("present"); }
    void didDismissModalViewForAd(MXAdView&) override { events.push_back("dismiss"); }
    void adViewDidReceiveResponseParams(MXAdView&, foundation::HTTPHeaderFields const&) override {
        events.push_back("params");
    }
    std::vector<std::string> events;
};

// A network adapter that records what it is asked and reports when told; it stands
// in for a class the program lacks ("ORMMA"), so that a test can play reports that no
// real network would send when asked.
class FakeAdapter final : public MXBaseAdapter {
public:
    // The same name is the key under which the fixture registers this class.
    char const* className() const override { return "MXORMMAAdapter"; }
    void getAdWithParams(foundation::HTTPHeaderFields const& params) override {
        // Notes the type and reports nothing back, so the manager goes on loading until the test
        // itself calls one of its adapterDid... methods.
        asked.push_back(params.valueForKey("X-Adtype"));
    }
    std::vector<std::string> asked;

private:
    // base::make builds the adapter through base::Factory, which needs this friendship because the
    // constructor is private.
    friend base::Factory;
    explicit FakeAdapter(MXAdapterDelegate* delegate)
        : MXBaseAdapter(delegate) { }
};

class MXAdManagerTest : public ::testing::Test {
protected:
    MXAdManagerTest() {
        // Replies are used up in order and the last one is repeated: after answer({A, B}) the
        // requests get A, B, B and so on. A single reply therefore answers every request, and an
        // empty queue gives a 404.
        server.route("GET", "/m/ad", [this](test::HttpRequest const&) {
            // The handler and answer() touch the same queue, so both take this mutex.
            std::lock_guard lock(mutex);
            if (replies.size() > 1) {
                auto reply = replies.front();
                replies.pop_front();
                return reply;
            }
            return replies.empty() ? HttpResponse::text("", 404) : replies.front();
        });
        // This page carries no X-Adtype; the manager treats such a reply as an HTML creative.
        server.route("GET", "/fail", HttpResponse::text("<html>fallback</html>"));
        // The factory keeps its own reference to each adapter, so a test can still speak for one
        // after the manager has moved on to the next.
        MXAdapterMap::registerAdapterClass("MXORMMAAdapter", [this](MXAdapterDelegate* delegate) {
            auto adapter = base::make<FakeAdapter>(delegate);
            adapters.push_back(adapter);
            return base::Ref<MXBaseAdapter>(adapter);
        });
    }
    ~MXAdManagerTest() override {
        // The view goes first, while the recorder, clock and server it may still reach are alive;
        // members are destroyed only after this body.
        view = nullptr;
        // The registered factory captures this fixture, so it must not outlive it.
        MXAdapterMap::resetAdapterClasses();
    }

    void answer(std::vector<HttpResponse> sequence) {
        std::lock_guard lock(mutex);
        replies.assign(sequence.begin(), sequence.end());
    }
    void start() {
        view = MXAdView::initWithAdUnitId("unit-1", graphics::makeSize(320, 50));
        view->setDelegate(&recorder);
        // The timer and foreground tests depend on autorefresh being on; with it ignored, a return
        // to the foreground asks for nothing.
        view->setIgnoresAutorefresh(false);
        view->loadAd();
    }
    // Runs the loop until count requests came and the client has dealt with them.
    void waitForRequests(std::size_t count) {
        // The server counts a request before the client has read the reply, so the count alone
        // would be too early; conn() turns null once the client is finished. A failed ASSERT
        // leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return server.requestCount() >= count && !view->adManager()->conn(); }, 10))
            << server.requestCount();
        settle();
    }
    static void settle() {
        auto& loop = foundation::RunLoop::main();
        // The condition never holds, so every pass ends by its 0.01 second limit. Twenty passes
        // also give callbacks queued by earlier callbacks their turn.
        for (int pass = 0; pass < 20; ++pass)
            loop.runUntil([] { return false; }, 0.01);
    }
    std::string hostRoot() const { return server.baseURL(); }

    LoopbackServer server;
    // Initialised from the server's URL, so it has to stay declared after server.
    test::MosaicScope scope {test::hostOf(server.baseURL())};
    foundation::ScopedManualClock clock;
    std::mutex mutex;
    std::deque<HttpResponse> replies;
    Recorder recorder;
    // In order of creation: adapters[0] belongs to the first load, adapters[1] to the second.
    std::vector<base::Ref<FakeAdapter>> adapters;
    base::Ref<MXAdView> view;
};

TEST_F(MXAdManagerTest, TheRequestCarriesTheDeviceTheKeywordsAndTheLocation) {
    answer({HttpResponse::text("", 404)});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    auto const query = server.requests()[0].query;
    // Only the part before "&z=" is compared as a whole. With no keywords set, q is sent as the
    // text (null).
    EXPECT_EQ(query.substr(0, query.find("&z=")),
        std::string("v=6&udid=") + test::MosaicHashedId + "&q=(null)&id=unit-1&o=p&sc=1.0");
    EXPECT_EQ(query.find("&ll="), std::string::npos);
    EXPECT_EQ(server.requests()[0].headers.get("User-Agent"), MXFallbackUserAgent);

    view->setKeywords("pets & more");
    view->setLocation(MXLocation {37.5, -122.25});
    view->setLocationPrecision(1);
    // Builds the URL without sending it, so the remaining checks need no further request.
    auto url = view->adManager()->serverRequestURL();
    ASSERT_TRUE(url);
    // An unescaped "&" in the keywords would end the q parameter early.
    EXPECT_NE(url->find("&q=pets%20%26%20more&id=unit-1"), std::string::npos) << *url;
    // With one decimal, -122.25 lies exactly halfway between -122.2 and -122.3, so either rounding
    // is accepted.
    EXPECT_TRUE(url->ends_with("&ll=37.5,-122.2") || url->ends_with("&ll=37.5,-122.3")) << *url;
    // The location is still set; switching it off must be enough to keep it out of the URL.
    view->setLocationEnabled(false);
    EXPECT_EQ(view->adManager()->serverRequestURL()->find("&ll="), std::string::npos);
}

// One reply and what must follow it. A nextAfter of 0 means that no further request may come.
struct HeaderCase {
    char const* name;
    HttpResponse reply;
    std::vector<std::string> events;
    bool hidden;
    std::size_t pooled;
    // Requests after the first reply, at the given seconds later.
    double nextAfter;
};

class MXAdManagerHeaderTest : public MXAdManagerTest,
                              public ::testing::WithParamInterface<HeaderCase> { };

TEST_P(MXAdManagerHeaderTest, RepliesGiveTheirRequestsTimersAndDelegateCalls) {
    auto const& c = GetParam();
    // The second request gets a plain 404, so the reply under test is handled once.
    answer({c.reply, HttpResponse::text("", 404)});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(view->isHidden(), c.hidden);
    EXPECT_EQ(view->adManager()->webviewPool().size(), c.pooled);
    if (c.nextAfter > 0) {
        // Brackets the moment of the next request: for 30 there must be none at 29.5 seconds and
        // one by 30.5.
        foundation::RunLoop::main().runFor(c.nextAfter - 0.5);
        settle();
        EXPECT_EQ(server.requestCount(), 1u);
        foundation::RunLoop::main().runFor(1.0);
        ASSERT_NO_FATAL_FAILURE(waitForRequests(2));
    } else {
        // Ten times the 60 seconds of the retry cases, so a timer left running by mistake would
        // show as a second request.
        foundation::RunLoop::main().runFor(600);
        settle();
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

HttpResponse withHeaders(
    std::vector<std::pair<std::string, std::string>> headers, std::string body = "") {
    auto reply = HttpResponse::text(std::move(body));
    for (auto& [name, value] : headers)
        reply.header(name, value);
    return reply;
}

// A "clear" reply follows its own X-Refreshtime, raised to at least 5, and without that header
// nothing more is asked. A 404 or an unknown type with no fail URL is retried after 60 seconds
// instead. The 404 gives no "params" event, since its headers are not handed to the delegate.
INSTANTIATE_TEST_SUITE_P(Cases, MXAdManagerHeaderTest,
    ::testing::Values(
        // An HTML ad waits for its creative, whose refresh waits for the ad to show; a
        // creative that never reports fails after its time-out and the ad is asked again.
        HeaderCase {"Html",
            withHeaders({{"X-Adtype", "html"}, {"X-Refreshtime", "300"}}, "<b>ad</b>"), {"params"},
            false, 1, MXAdManager::creativeLoadTimeout},
        HeaderCase {"ClearWithRefresh",
            withHeaders({{"X-Adtype", "clear"}, {"X-Refreshtime", "30"}}), {"params", "fail"}, true,
            0, 30},
        HeaderCase {"ClearRefreshBelowFive",
            withHeaders({{"X-Adtype", "clear"}, {"X-Refreshtime", "2"}}), {"params", "fail"}, true,
            0, 5},
        HeaderCase {"ClearRefreshNotANumber",
            withHeaders({{"X-Adtype", "clear"}, {"X-Refreshtime", "soon"}}), {"params", "fail"},
            true, 0, 5},
        HeaderCase {"ClearWithoutRefresh", withHeaders({{"X-Adtype", "clear"}}), {"params", "fail"},
            true, 0, 0},
        HeaderCase {"NotFound", HttpResponse::text("", 404), {"fail"}, true, 0, 60},
        HeaderCase {"UnknownTypeNoFailURL", withHeaders({{"X-Adtype", "adnoriatext"}}),
            {"params", "fail"}, true, 0, 60}),
    [](auto const& param) { return std::string(param.param.name); });

TEST_F(MXAdManagerTest, SizeScrollingAndAnimationComeFromTheReply) {
    answer({withHeaders(
        {{"X-Width", "300"}, {"X-Height", "250"}, {"X-Scrollable", "YES"}, {"X-Animation", "4"},
            {"X-Interceptlinks", "0"}, {"X-Clickthrough", "http://c.test/click"}},
        "<b>ad</b>")});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    EXPECT_EQ(view->creativeSize().width, 300);
    EXPECT_EQ(view->creativeSize().height, 250);
    EXPECT_TRUE(view->scrollable());
    EXPECT_EQ(view->animationType(), 4);
    EXPECT_FALSE(view->adManager()->shouldInterceptLinks());
    EXPECT_EQ(view->adManager()->clickURL(), "http://c.test/click");
    // With no X-Adtype the reply counts as HTML, so a web view of the announced size waits in the
    // pool.
    ASSERT_EQ(view->adManager()->webviewPool().size(), 1u);
    EXPECT_EQ(view->adManager()->webviewPool()[0]->frame().size.width, 300);

    // The first creative shows at once, whatever the animation.
    view->setAdContentView(view->adManager()->webviewPool()[0]);
    EXPECT_EQ(view->adContentView(), view->adManager()->webviewPool()[0].get());
}

TEST_F(MXAdManagerTest, AnUnknownTypeAnsweredForeverCostsOneRequestPerRetryPeriod) {
    // A single queued reply answers every request, so the unknown type never goes away.
    answer({withHeaders({{"X-Adtype", "meridian_full"}})});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    for (int period = 0; period < 5; ++period) {
        foundation::RunLoop::main().runFor(MXAdManager::retryInterval);
        // The first request plus one for each period: period 0 expects 2 and period 4 expects 6.
        ASSERT_NO_FATAL_FAILURE(waitForRequests(std::size_t(period) + 2));
    }
    settle();
    // waitForRequests() accepts more requests than it was asked for, so only this exact count
    // would catch an extra one.
    EXPECT_EQ(server.requestCount(), 6u);
}

TEST_F(MXAdManagerTest, AnUnknownTypeWithAFailURLAsksItAtOnce) {
    answer({withHeaders({{"X-Adtype", "adnoria_full"}, {"X-Failurl", server.url("/fail")}})});
    start();
    // No clock time is run between the requests, so the second cannot come from the retry timer.
    ASSERT_NO_FATAL_FAILURE(waitForRequests(2));
    EXPECT_EQ(server.requests()[1].path, "/fail");
    EXPECT_EQ(view->adManager()->webviewPool().size(), 1u);
}

TEST_F(MXAdManagerTest, ASecondLoadWaitsAndAForcedOneCancelsTheFirst) {
    answer({withHeaders({{"X-Adtype", "clear"}})});
    test::LogCapture log;
    view = MXAdView::initWithAdUnitId("unit-1", graphics::makeSize(320, 50));
    view->setDelegate(&recorder);
    view->loadAd();
    // Holding a reference keeps the connection's address from being reused, so the pointer
    // comparisons below mean something, and isLoading() can still be asked after the manager has
    // dropped it.
    base::Ref<foundation::URLConnection> first(view->adManager()->conn());
    view->loadAd();
    EXPECT_TRUE(log.contains("MOSAIC: Ad view (") && log.contains("already loading an ad."));
    EXPECT_EQ(view->adManager()->conn(), first.get());
    view->forceRefreshAd();
    EXPECT_NE(view->adManager()->conn(), first.get());
    EXPECT_FALSE(first->isLoading()); // cancelled, so it cannot feed the new reply
    // The cancelled request may or may not have reached the server, so one is the least that can
    // be counted on.
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    settle();
    // A single pair of events shows that the cancelled load delivered nothing.
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"params", "fail"}));
}

TEST_F(MXAdManagerTest, AdaptersLoadAndALateFailureOfThePreviousOneIsIgnored) {
    answer({withHeaders({{"X-Adtype", "ORMMA"}}), withHeaders({{"X-Adtype", "ORMMA"}})});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0]->asked, std::vector<std::string> {"ORMMA"});
    auto* manager = view->adManager();
    EXPECT_TRUE(manager->isLoading());
    auto content = ui::View::create(graphics::makeRect(0, 0, 320, 50));
    // The test reports on the adapter's behalf; this is what ends the load that began with the
    // request.
    manager->adapterDidFinishLoadingAd(adapters[0].get(), content, false);
    EXPECT_EQ(view->adContentView(), content.get());
    EXPECT_FALSE(manager->isLoading());

    view->forceRefreshAd();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(2));
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(manager->previousAdapter(), adapters[0].get());
    // The report comes from the adapter that has been replaced. Taking it for the current one
    // would end the new load and add a "fail" event.
    manager->adapterDidFailToLoadAdWithError(adapters[0].get(), "late");
    EXPECT_TRUE(manager->isLoading());
    EXPECT_EQ(manager->currentAdapter(), adapters[1].get());
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"params", "load", "params"}));
}

TEST_F(MXAdManagerTest, AnAdActionOwesTheRefreshUntilItEnds) {
    answer({withHeaders({{"X-Adtype", "ORMMA"}, {"X-Refreshtime", "30"}})});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    auto* manager = view->adManager();
    // The action begins before the load ends, so at the time the refresh would be scheduled the
    // user is already busy with the ad. The manager only notes that it is owed, and schedules it
    // when the action ends.
    manager->userActionWillBeginForAdapter(adapters[0].get());
    manager->adapterDidFinishLoadingAd(adapters[0].get(), ui::View::create(), false);
    EXPECT_TRUE(manager->autorefreshTimerNeedsScheduling());
    EXPECT_FALSE(manager->autorefreshTimer()->isScheduled());
    manager->userActionDidEndForAdapter(adapters[0].get());
    EXPECT_FALSE(manager->autorefreshTimerNeedsScheduling());
    EXPECT_TRUE(manager->autorefreshTimer()->isScheduled());
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"params", "present", "load", "dismiss"}));
}

TEST_F(MXAdManagerTest, ComingBackToTheForegroundAsksAgain) {
    // A "clear" reply without X-Refreshtime starts no timer, so the second request can come only
    // from the notification.
    answer({withHeaders({{"X-Adtype", "clear"}})});
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRequests(1));
    foundation::NotificationCenter::defaultCenter().postNotification(
        ui::Application::WillEnterForegroundNotification);
    ASSERT_NO_FATAL_FAILURE(waitForRequests(2));
    view->setIgnoresAutorefresh(true);
    foundation::NotificationCenter::defaultCenter().postNotification(
        ui::Application::WillEnterForegroundNotification);
    settle();
    EXPECT_EQ(server.requestCount(), 2u);
}

}

TEST(MXAdResponseHeaders, SizesNoFrameCanHaveAndShortRefreshesAreMended) {
    struct Case {
        char const* width;
        char const* height;
        // Empty means that parse() must give no size at all, which differs from a size of 0 by 0:
        // text that is no number reads as 0, while negative, infinite, NaN and huge values are
        // refused.
        std::optional<graphics::Size> size;
    } const cases[] = {
        {"300", "250", graphics::makeSize(300, 250)},
        {"0", "0", graphics::makeSize(0, 0)},
        {"wide", "tall", graphics::makeSize(0, 0)},
        {"-1", "50", std::nullopt},
        {"inf", "50", std::nullopt},
        {"320", "nan", std::nullopt},
        {"1e300", "50", std::nullopt},
    };
    for (auto const& c : cases) {
        auto const reply
            = MXAdResponseHeaders::parse({{"X-Width", c.width}, {"X-Height", c.height}});
        EXPECT_EQ(reply.creativeSize.has_value(), c.size.has_value()) << c.width << " " << c.height;
        // Guards the reads below, so a wrong has_value() fails the check above instead of reading
        // an empty optional.
        if (reply.creativeSize && c.size) {
            EXPECT_EQ(reply.creativeSize->width, c.size->width);
            EXPECT_EQ(reply.creativeSize->height, c.size->height);
        }
    }
    // A width without a height gives no size.
    EXPECT_FALSE(MXAdResponseHeaders::parse({{"X-Width", "300"}}).creativeSize);

    // Values below 5 are raised to 5, and text that gives no number becomes 5 as well. "12abc"
    // keeps its leading 12.
    for (auto const& [text, interval] : std::vector<std::pair<std::string, double>> {
             {"30", 30}, {"4.9", 5}, {"-10", 5}, {"nan", 5}, {"", 5}, {"12abc", 12}}) {
        auto const reply = MXAdResponseHeaders::parse({{"X-Refreshtime", text}});
        EXPECT_EQ(reply.refreshInterval, interval) << text;
    }
    auto const bare = MXAdResponseHeaders::parse({});
    // A missing header leaves the interval empty, unlike an empty value, which gives 5; that is
    // how "no refresh" is told from "shortest refresh".
    EXPECT_FALSE(bare.refreshInterval);
    EXPECT_FALSE(bare.adType);
    EXPECT_FALSE(bare.interceptLinks);
    EXPECT_EQ(MXAdResponseHeaders::parse({{"X-Adtype", "clear"}}).adType, "clear");
    EXPECT_EQ(MXAdResponseHeaders::parse({{"X-Interceptlinks", "0"}}).interceptLinks, false);
    // Neither the leading space nor the lower case matters.
    EXPECT_EQ(MXAdResponseHeaders::parse({{"X-Scrollable", " yes"}}).scrollable, true);
}
