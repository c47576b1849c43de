/*
 * Drives the ad view from outside, with a loopback HTTP server, scripted web pages and an owner
 * that writes down its events. A test builds the view with make(), sets the reply for the ad
 * route, calls refreshAd() and turns the main run loop until an event is heard. Then it compares
 * the requests sent, the order of the events and the state of the two inner views. The handshake,
 * the configuration, the notification center and the video cache are shared by the process, so
 * tests with several cases clear or rebuild what one case could leave to the next.
 */
#include <ads/meridian/MERGenericAdView.hpp>
#include <ads/meridian/MERJSONAdView.hpp>
#include <ads/meridian/MERJSONVideoAdView.hpp>
#include <ads/meridian/MERPreparedVideo.hpp>
#include <ads/meridian/MERVideoCache.hpp>

#include "MeridianTestSupport.hpp"

#include <foundation/Strings.hpp>
#include <foundation/SystemInfo.hpp>
#include <graphics/Image.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <support/TestMovie.hpp>
#include <support/ViewAnimations.hpp>
#include <toolkit/json/PJsonParser.hpp>
#include <ui/Animator.hpp>
#include <ui/Device.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using ads::meridian::MERAdView;
using ads::meridian::MERGenericAdView;
using ads::meridian::MERHandshake;
using ads::meridian::MERRequestData;
using test::HttpResponse;

namespace {

// The embedding application's side: answers the three questions as told and writes
// down every event, in order.
class RecordingOwner final : public ads::meridian::MERAdDelegate {
public:
    // The three questions return the members as they stand, so a test can change an answer between
    // two refreshes of the same view. An empty optional stands for an owner without an answer:
    // with no accelerometer answer, for example, the request says true.
    std::optional<MERRequestData> requestData() override { return data; }
    std::optional<int> adRefreshDuration() override { return refresh; }
    std::optional<bool> accelerometerEnabled() override { return accelerometer; }
    void adRequestSucceeded(MERAdView&) override { add("succeeded"); }
    void adRequestFailed(MERAdView&) override { add("failed"); }
    void adDidRefresh(MERAdView&) override { add("refreshed"); }
    void adWasTapped(MERAdView&) override { add("tapped"); }
    void adRequestIsCaching(MERAdView&) override { add("caching"); }
    void applicationWillTerminateFromAd() override { add("leaving"); }
    void adModalWillAppear() override { add("modalWillAppear"); }
    void adModalDidAppear() override { add("modalDidAppear"); }
    void adModalWasDismissed() override { add("modalDismissed"); }

    void add(std::string event) { events.push_back(std::move(event)); }
    // Looks through the whole list since it was last cleared, so an event of an earlier refresh
    // counts too. Clear the list before starting what is to be waited for, or the wait ends at
    // once.
    bool heard(std::string const& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::optional<MERRequestData> data;
    std::optional<int> refresh;
    std::optional<bool> accelerometer;
    std::vector<std::string> events;
};

// The value "sdk" for adrefresh leaves the interval to the owner's adRefreshDuration(), and to 60
// s when the owner has no answer. With kill at false the requests go out; the kill switch test
// feeds in another reply later.
constexpr char const* handshakeReply = R"({"merishake":{"deferredviewtimeout":1800,"kill":false,
    "handshakecallback":86400,"adtypes":{"MERBannerAdTop":{"adrefresh":"sdk"}}}})";

// Makes a real PNG of 8 by 8 pixels, with each byte of the pixel store at 200, so that the image
// ad has something to decode.
std::string png() {
    graphics::Image bitmap(8, 8);
    std::fill(bitmap.pixels().begin(), bitmap.pixels().end(), std::uint8_t(200));
    auto bytes = bitmap.encodePNG();
    return std::string(bytes->begin(), bytes->end());
}

// Sets up server, window and page factory before a test builds its view. The view gets the bare
// address of owner, a member of this fixture, so it must be told to forget it before the fixture
// goes; letViewGo() in the destructor does that.
class MERGenericAdViewTest : public test::MeridianTest {
protected:
    MERGenericAdViewTest() {
        // The address and the handshake route have to be in place before make(), because the view
        // starts its handshake when it is made.
        configure(server.baseURL());
        // From here on the web views are ScriptedWebViews, the overlay's too, which is what makes
        // the static casts in the tests valid. The list keeps a reference to each page, so a page
        // can outlive the view that showed it.
        ui::WebView::setFactory([this](graphics::Rect frame) -> base::Ref<ui::WebView> {
            auto page = test::ScriptedWebView::create(frame);
            pages.push_back(page);
            return page;
        });
        window = ui::Window::create({{0, 0}, {320, 480}});
        window->makeKeyAndVisible();
        root = ui::View::create(window->bounds());
        window->addSubview(root);
        server.route("GET", "/appConfigServlet", HttpResponse::text(handshakeReply));
        // The route looks up reply when a request comes in, not when the route is set, so
        // assigning reply changes the next answer.
        server.route("GET", "/getAd.php5", [this](test::HttpRequest const&) { return reply(); });
        server.route("GET", "/banner.png", HttpResponse::text(png(), 200, "image/png"));
        server.route("GET", "/landing", HttpResponse::text("<p>landing</p>", 200, "text/html"));
    }
    ~MERGenericAdViewTest() override { letViewGo(); }

    // The mediation's teardown of the view.
    void letViewGo() {
        // The view may be null already: several tests drop it themselves, and the destructor still
        // comes through here.
        if (view) {
            view->setRefreshTimerEnabled(false);
            // Cleared before the view leaves its parent, so that nothing the removal or an ending
            // fade sets off is written into the owner's list.
            view->setDelegate(nullptr);
            view->removeFromSuperview();
        }
        view = nullptr;
        // A view whose inner view is still fading holds itself until the fade ends.
        test::letAnimationsEnd();
    }

    // The mediation's way: no request and no timer until asked. The view sits in the
    // window, and the handshake it starts has ended.
    void make(int type = 1, graphics::Rect frame = {{0, 0}, {320, 50}}) {
        // The first false is for a request at creation, the second for the refresh timer. The
        // factory test passes true for the second and finds the timer running.
        auto made = MERAdView::adWithFrame(frame, type, "apid-7", &owner, false, false);
        // A fatal assertion ends make() alone and not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, which stops them before they use a null view.
        ASSERT_NE(made, nullptr);
        view = base::Ref<MERGenericAdView>(static_cast<MERGenericAdView*>(made.get()));
        root->addSubview(view);
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return !MERHandshake::sharedHandshake().isRequestRunning(); }, 20));
        // Forgets the handshake's own request, so that what the server counts from here on belongs
        // to the test.
        server.clearRequests();
    }
    // Picks the ad requests out of the server's traffic, leaving out pictures, videos and
    // handshakes. The path is compared without its query, which is found in target. The result is
    // a copy and stays valid after clearRequests().
    std::vector<test::HttpRequest> adRequests() const {
        std::vector<test::HttpRequest> found;
        for (auto const& request : server.requests())
            if (request.path == "/getAd.php5")
                found.push_back(request);
        return found;
    }
    void waitFor(std::string const& event) {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return owner.heard(event); }, 20))
            << "never heard " << event;
    }
    // Asks for an ad and lets it arrive (and any cross-fade end).
    void refreshWith(std::function<HttpResponse()> answer, std::string const& until) {
        // Both assignments come before refreshAd(): the reply has to be ready for the request, and
        // "refreshed" is recorded during the call, so clearing later would lose it.
        reply = std::move(answer);
        owner.events.clear();
        view->refreshAd();
        waitFor(until);
        // Two seconds outlast the half-second fade between the inner views, so the hidden flags
        // read afterwards have settled.
        foundation::RunLoop::main().runFor(2);
    }
    static HttpResponse html(std::string body = "<p>ad</p>") {
        return HttpResponse::text(std::move(body), 200, "text/html");
    }
    // The picture's address is that of the fixture's own route, so loading the ad stays on the
    // loopback server.
    std::string imageAd() const {
        return R"({"type":"image","image":{"content-url":")" + server.url("/banner.png")
            + R"(","tap-through":"http://example.com/tap"}})";
    }
    // Call it after an HTML ad has arrived, since the showing page is dereferenced straight away.
    test::ScriptedWebView& shownPage() const {
        return static_cast<test::ScriptedWebView&>(*view->htmlAdView().showingWebView()->webView());
    }

    // Declared first and so destroyed last, after the view and the pages that talk to it.
    test::LoopbackServer server;
    RecordingOwner owner;
    std::vector<base::Ref<test::ScriptedWebView>> pages;
    base::Ref<ui::Window> window;
    // What the application shows; the ad view sits in it.
    base::Ref<ui::View> root;
    // A plain HTML ad by default, so a test that looks at the request alone can call refreshAd()
    // without setting an answer.
    std::function<HttpResponse()> reply = [] { return html(); };
    base::Ref<MERGenericAdView> view;
};

}

// --- the factory ---

TEST_F(MERGenericAdViewTest, TheFactoryPicksTheViewAndItsFrameByType) {
    // The type asked for and the type the view reports are kept apart, because they can differ: 7
    // is reported as 1.
    struct Case {
        int type;
        graphics::Rect frame;
        int adType;
        std::string name;
        bool interstitial;
    };
    graphics::Rect const given {{10, 20}, {320, 50}};
    // Type 3 keeps the given origin {10, 20} but takes the size 300 by 250. Types 4 and 5 ignore
    // the given frame and start with an empty one. Type 7 keeps origin and width, gets the height
    // 53 instead of 50 and counts as a top banner.
    std::vector<Case> const cases {
        {1, given, 1, "MERBannerAdTop", false},
        {2, given, 2, "MERBannerAdBottom", false},
        {3, {{10, 20}, {300, 250}}, 3, "MERBannerAdRectangle", false},
        {4, {}, 4, "MERFullScreenAdLaunch", true},
        {5, {}, 5, "MERFullScreenAdTransition", true},
        {7, {{10, 20}, {320, 53}}, 1, "MERBannerAdTop", false},
    };
    for (auto const& c : cases) {
        auto made = MERAdView::adWithFrame(given, c.type, "apid-7", &owner, false, true);
        ASSERT_NE(made, nullptr) << c.type;
        auto* engine = static_cast<MERGenericAdView*>(made.get());
        EXPECT_EQ(made->frame(), c.frame) << c.type;
        EXPECT_EQ(engine->adTypeNumber(), c.adType) << c.type;
        EXPECT_EQ(engine->adType(), c.name) << c.type;
        EXPECT_EQ(dynamic_cast<ads::meridian::MERIntersticialAdView*>(made.get()) != nullptr,
            c.interstitial)
            << c.type;
        // The timer flag is honoured whatever the type; the frame reaches both inner views.
        EXPECT_TRUE(engine->isTimerRunning()) << c.type;
        // The inner views lie in the ad view's own coordinates: they take over its size but start
        // at {0, 0}, so type 3 gives {{0, 0}, {300, 250}} although the view itself is at {10, 20}.
        EXPECT_EQ(engine->htmlAdView().frame(), (graphics::Rect {{0, 0}, c.frame.size}));
        EXPECT_FALSE(engine->htmlAdView().isHidden());
        EXPECT_TRUE(engine->jsonAdView().isHidden());
        // Leaves no timed refresh of this view pending while the next cases run with the same
        // owner.
        made->setRefreshTimerEnabled(false);
    }
    // Without a delegate neither factory call makes a view, and the interstitial one refuses a
    // banner type even with a delegate. Callers have to expect null.
    EXPECT_EQ(MERAdView::adWithFrame(given, 1, "apid-7", nullptr, false, false), nullptr);
    EXPECT_EQ(MERAdView::interstitialWithType(1, "apid-7", &owner, false), nullptr);
    EXPECT_EQ(MERAdView::interstitialWithType(4, "apid-7", nullptr, false), nullptr);
    auto interstitial = MERAdView::interstitialWithType(5, "apid-7", &owner, false);
    ASSERT_NE(interstitial, nullptr);
    EXPECT_FALSE(static_cast<MERGenericAdView&>(*interstitial).isTimerRunning());
    EXPECT_EQ(MERAdView::version(), "4.2.6");
    EXPECT_TRUE(std::filesystem::is_directory(ads::meridian::meridianFolderPath()));
}

TEST_F(MERGenericAdViewTest, TheApidFallsBackToTheDefaultAndIsRemembered) {
    auto made = MERAdView::adWithFrame({{0, 0}, {320, 50}}, 1, "", &owner, false, false);
    auto& engine = static_cast<MERGenericAdView&>(*made);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The fallback reaches three places: the view, the stored defaults and the shared handshake.
    EXPECT_EQ(engine.getApid(), "846");
    EXPECT_EQ(defaults.stringForKey("MERApid"), "846");
    EXPECT_EQ(MERHandshake::sharedHandshake().apid(), "846");
    engine.setApid("");
    EXPECT_EQ(engine.getApid(), "846");
    engine.setApid("apid-9");
    // An empty text does not clear the apid but falls back to the remembered one. Before "apid-9"
    // was set that was "846"; now it is "apid-9", so the built-in default does not come back.
    engine.setApid("");
    EXPECT_EQ(engine.getApid(), "apid-9");
    EXPECT_EQ(defaults.stringForKey("MERApid"), "apid-9");
}

// --- the mediation's use ---

TEST_F(MERGenericAdViewTest, TheMediationAsksForEachAdAndHearsNothingAfterTeardown) {
    ASSERT_NO_FATAL_FAILURE(make());
    // Five times the longest interval of 60 s, so a timer started by mistake would have shown
    // itself.
    foundation::RunLoop::main().runFor(300);
    EXPECT_TRUE(adRequests().empty());
    EXPECT_FALSE(view->isTimerRunning());
    EXPECT_TRUE(owner.events.empty());

    view->refreshAd();
    // The loop has not turned since refreshAd(), so the list shows that "refreshed" is reported
    // inside the call, before there is a reply.
    EXPECT_EQ(owner.events, (std::vector<std::string> {"refreshed"}));
    EXPECT_TRUE(view->isRequestRunning());
    waitFor("succeeded");
    ASSERT_EQ(adRequests().size(), 1u);
    ASSERT_NE(view->htmlAdView().getAd(), nullptr);
    EXPECT_EQ(view->htmlAdView().getAd()->adView(), view.get());

    // Teardown while the next ad is on its way: nothing more reaches the owner.
    view->refreshAd();
    // The same steps as letViewGo(), but without waiting for animations, so the request is still
    // under way when the last reference here is dropped.
    view->setRefreshTimerEnabled(false);
    view->setDelegate(nullptr);
    MERGenericAdView* gone = view.get();
    view->removeFromSuperview();
    view = nullptr;
    (void)gone;
    // Removes the "refreshed" that the second refreshAd() recorded while the delegate was still
    // set; what is counted below comes after the teardown.
    owner.events.clear();
    foundation::RunLoop::main().runFor(300);
    server.waitForRequests(server.requestCount(), 1);
    foundation::RunLoop::main().runFor(1);
    EXPECT_TRUE(owner.events.empty());
}

// --- the request ---

TEST_F(MERGenericAdViewTest, TheRequestURLCarriesEveryValueEscapedOnItsOwn) {
    struct Case {
        MERRequestData data;
        std::string targeting;
        std::optional<bool> accelerometer;
    };
    // Keys and values are escaped one by one and joined afterwards, in the order of the data. The
    // & and = inside "hair & nails=fun" become %26 and %3D, while those between the pairs stay as
    // they are. Keys are treated alike: "na me" becomes na%20me.
    std::vector<Case> const cases {
        {{}, "", std::nullopt},
        {{{"gender", "male"}, {"age", "30"}}, "&gender=male&age=30", true},
        {{{"kw", "hair & nails=fun"}}, "&kw=hair%20%26%20nails%3Dfun", false},
        {{{"vendor", "x"}, {"na me", "a/b"}}, "&vendor=x&na%20me=a%2Fb", std::nullopt},
        {{{"marital", "engaged"}, {"orientation", "notsure"}, {"ethnicity", "other"}},
            "&marital=engaged&orientation=notsure&ethnicity=other", std::nullopt},
    };
    ASSERT_NO_FATAL_FAILURE(make());
    // Asked of the handshake rather than written down, so the expected text follows its present
    // answer.
    auto const video = MERHandshake::sharedHandshake().isVideoAdRequestAllowed();
    // The expected text is built with the same escaping as the request, because the machine name
    // depends on where the test runs. The values 320 and 50 match the frame that make() gives the
    // view.
    auto const prefix = std::string("/getAd.php5?medialets=false&sdkapid=apid-7&auid=INSTALL-1")
        + "&merisdk=4.2.6-11.6.13.i&ua=iPhone%204.3.1&dv=4.3.1&dm="
        + foundation::addingStrictPercentEscapes(foundation::hardwareMachineName())
        + "&adtype=MERBannerAdTop&hswd=320&hsht=50&accelerometer=";
    auto const suffix = std::string("&video=") + (video ? "true" : "false")
        + "&language=fr&country=CA&cachedvideo=true";
    for (auto const& c : cases) {
        owner.data = c.data;
        owner.accelerometer = c.accelerometer;
        // Without the two clears, waitFor() would end on the "succeeded" of the case before, and
        // the count of one request below would not hold.
        owner.events.clear();
        server.clearRequests();
        view->refreshAd();
        waitFor("succeeded");
        auto requests = adRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target,
            prefix + (c.accelerometer.value_or(true) ? "true" : "false") + c.targeting + suffix);
        EXPECT_EQ(requests[0].headers.get("User-Agent"), "MERSDK/4.2.6");
        // The same value goes out under both spellings of the header name, so dropping either one
        // breaks this test.
        EXPECT_EQ(requests[0].headers.get("User_Agent"), "MERSDK/4.2.6");
    }
}

TEST_F(MERGenericAdViewTest, AnOldSystemAsksForNoCachedVideo) {
    ui::Device::currentDevice().setSystemVersion("3.1.3");
    ASSERT_NO_FATAL_FAILURE(make());
    view->refreshAd();
    waitFor("succeeded");
    // Comes before the ASSERT below, which would leave the test early and pass the old version on
    // to whatever runs next.
    ui::Device::reset();
    ASSERT_EQ(adRequests().size(), 1u);
    EXPECT_TRUE(adRequests()[0].target.ends_with("&cachedvideo=false"));
    EXPECT_NE(adRequests()[0].target.find("&ua=iPhone%203.1.3&dv=3.1.3&"), std::string::npos);
}

TEST_F(MERGenericAdViewTest, RefusedTargetingFailsTheRequestAndSendsNothing) {
    // Each set is refused for another reason: a capital letter, an unknown word, an empty value
    // and a trailing space. The values are thus compared exactly, with no trimming or change of
    // case.
    for (MERRequestData data : {MERRequestData {{"gender", "Male"}},
             MERRequestData {{"age", "30"}, {"marital", "complicated"}},
             MERRequestData {{"ethnicity", ""}}, MERRequestData {{"orientation", "gay "}}}) {
        auto targeting = ads::meridian::MERTargeting::fromRequestData(data);
        // The refused pair is the last one in each set, so back() names it in the message.
        EXPECT_TRUE(targeting.invalid.has_value()) << data.back().first;
        // One refused pair empties the whole query. The valid age=30 in the second set is not sent
        // on its own.
        EXPECT_TRUE(targeting.query.empty());
    }
    EXPECT_EQ(*ads::meridian::MERTargeting::fromRequestData({{"gender", "Male"}}).invalid,
        "The key provided gender must have one of the following value male,female,unknown");

    ASSERT_NO_FATAL_FAILURE(make());
    owner.data = MERRequestData {{"gender", "Male"}};
    view->refreshAd();
    // Both events are there before the loop has turned: the targeting is checked while the request
    // is being built.
    EXPECT_EQ(owner.events, (std::vector<std::string> {"refreshed", "failed"}));
    // The same from the timer: each timed refresh fails, and nothing is sent.
    view->setRefreshTimerEnabled(true);
    // At 60 s an interval, 121 s hold two timed refreshes, at 60 and 120. Each adds a "refreshed"
    // and a "failed" to the pair from the manual one.
    foundation::RunLoop::main().runFor(121);
    EXPECT_EQ(owner.events,
        (std::vector<std::string> {
            "refreshed", "failed", "refreshed", "failed", "refreshed", "failed"}));
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(adRequests().empty());
}

TEST_F(MERGenericAdViewTest, WithoutAnAdServerEveryRequestFailsAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(make());
    // Done after make(), because the handshake needed the address; from here on there is none to
    // build the ad request from.
    ads::meridian::MERConfiguration::reset();
    view->refreshAd();
    EXPECT_EQ(owner.events, (std::vector<std::string> {"refreshed", "failed"}));
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(adRequests().empty());
}

// --- the reply ---

TEST_F(MERGenericAdViewTest, EachReplyGoesToItsViewOrFails) {
    // Names the inner view that ends up holding an ad, with None for a reply that failed.
    enum class Shown { Html, Json, None };
    struct Case {
        char const* name;
        std::function<HttpResponse()> answer;
        char const* event;
        Shown shown;
        bool openInBrowser;
        // A JSON reply brings the JSON view forward before its ad is read.
        bool jsonInFront {false};
    };
    // Copies both texts into the answer, which runs later, when the server is asked, and after the
    // arguments are gone.
    auto typed = [](std::string body, std::string type) {
        return [body, type] { return HttpResponse::text(body, 200, type); };
    };
    // The table separates where a reply goes from whether it succeeds. The plain type
    // application/json leads to the JSON view; one with a charset after it, a wrong type and a
    // missing type all lead to the HTML view if there is a body. An empty body, a 404, broken JSON
    // and a dropped connection fail.
    std::vector<Case> const cases {
        {"html", typed("<p>ad</p>", "text/html"), "succeeded", Shown::Html, false},
        {"json image", typed(imageAd(), "application/json"), "succeeded", Shown::Json, false, true},
        {"json with a charset", typed(imageAd(), "Application/JSON; charset=utf-8"), "succeeded",
            Shown::Html, false},
        {"wrong type", typed("<p>ad</p>", "image/png"), "succeeded", Shown::Html, false},
        {"no type",
            [] {
                HttpResponse response;
                response.body("<p>ad</p>");
                return response;
            },
            "succeeded", Shown::Html, false},
        {"empty body", typed("", "text/html"), "failed", Shown::None, false},
        {"not found", [] { return HttpResponse::text("<p>gone</p>", 404, "text/html"); }, "failed",
            Shown::None, false},
        {"json that is no ad", typed("{\"type\":", "application/json"), "failed", Shown::None,
            false, true},
        {"cut off", [] { return HttpResponse::dropped(); }, "failed", Shown::None, false},
        {"open in browser", [] { return html().header("X-Openinbrowser", "YES"); }, "succeeded",
            Shown::Html, true},
        {"open in browser, any case", [] { return html().header("x-openINBROWSER", "true"); },
            "succeeded", Shown::Html, true},
        {"open in browser without a length",
            [] {
                auto response = html().header("X-Openinbrowser", "YES");
                // A chunked reply carries no Content-Length. The header that sends clicks to the
                // browser has no effect then, so this row expects false where the same header with
                // a length gives true.
                response.chunked = true;
                return response;
            },
            "succeeded", Shown::Html, false},
        {"open in browser, no", [] { return html().header("X-Openinbrowser", "no"); }, "succeeded",
            Shown::Html, false},
    };
    for (auto const& c : cases) {
        // A new view for each case, so that an ad or a hidden flag found below comes from this
        // reply and not from the one before.
        ASSERT_NO_FATAL_FAILURE(make());
        owner.events.clear();
        refreshWith(c.answer, c.event);
        // The exact list also shows that a reply is reported once, as a success or as a failure
        // but not both.
        EXPECT_EQ(owner.events, (std::vector<std::string> {"refreshed", c.event})) << c.name;
        EXPECT_EQ(view->htmlAdView().getAd() != nullptr, c.shown == Shown::Html) << c.name;
        EXPECT_EQ(view->jsonAdView().getAd() != nullptr, c.shown == Shown::Json) << c.name;
        // Checked apart from the ads, since the two can disagree: broken JSON brings the JSON view
        // to the front although that view then holds no ad.
        EXPECT_EQ(view->jsonAdView().isHidden(), !c.jsonInFront) << c.name;
        EXPECT_EQ(view->htmlAdView().isHidden(), c.jsonInFront) << c.name;
        EXPECT_EQ(view->openClickInBrowser(), c.openInBrowser) << c.name;
        EXPECT_FALSE(view->isRequestRunning()) << c.name;
        view->removeFromSuperview();
        view = nullptr;
    }
}

TEST_F(MERGenericAdViewTest, AVideoHeaderRecordsTheVideoAndARefreshHeaderRestartsTheTimer) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_FALSE(MERHandshake::sharedHandshake().lastVideoPlayedAt().has_value());
    // The record must equal this reading, taken before the request, although refreshWith() runs
    // the loop for 2 s more after the event. So it is the reply's arrival that is noted.
    auto const arrival = foundation::Clock::current().wallTime();
    refreshWith([] { return html().header("X-Mm-Video", "1"); }, "succeeded");
    ASSERT_TRUE(MERHandshake::sharedHandshake().lastVideoPlayedAt().has_value());
    EXPECT_EQ(MERHandshake::sharedHandshake().lastVideoPlayedAt()->seconds, arrival);

    // The timer starts at 0 with 60 s; a reply at 30 s restarts it (at 60 s, not at
    // the header's 5), so the next timed request comes at 90 s.
    view->setRefreshTimerEnabled(true);
    foundation::RunLoop::main().runFor(30);
    server.clearRequests();
    reply = [] { return html().header("X-MER-Refresh", "5"); };
    // Builds and sends the request by hand, because refreshAd() pushes the timer back by itself
    // and would hide what the reply does to it.
    auto request = view->buildRequestUrl();
    ASSERT_TRUE(request);
    owner.events.clear();
    view->connect(*request);
    waitFor("succeeded");
    // This leads to 61 s, past the 60 s at which the timer would have fired had the reply not
    // restarted it. The one request is the one sent by hand.
    foundation::RunLoop::main().runFor(31);
    EXPECT_EQ(adRequests().size(), 1u);
    owner.events.clear();
    // Now at 91 s, just past the restarted timer's 90 s.
    foundation::RunLoop::main().runFor(30);
    EXPECT_TRUE(owner.heard("refreshed"));
}

TEST_F(MERGenericAdViewTest, AVideoReplyIsCachedFirstThenPlayedWithoutAskingTheServer) {
    server.route("GET", "/video.mp4", HttpResponse::text("VIDEO", 200, "video/mp4"));
    ASSERT_NO_FATAL_FAILURE(make());
    // Started so that the test can see it stop for the download and come back afterwards.
    view->setRefreshTimerEnabled(true);
    auto const video = R"({"type":"video","video":{"id":"v9","content-url":")"
        + server.url("/video.mp4") + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":5}})";
    reply = [video] { return HttpResponse::text(video, 200, "application/json"); };
    owner.events.clear();
    view->refreshAd();
    // Waits for either outcome, because the first showing of a video that is not cached reports a
    // failure although the ad itself was read.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return owner.heard("succeeded") || owner.heard("failed"); }, 20));
    ASSERT_NE(view->jsonAdView().getAd(), nullptr);
    EXPECT_EQ(view->jsonAdView().getAd()->adType(), ads::meridian::MERJSONAd::Video);
    // The first showing of a video not cached fails and caches it; refreshing waits
    // for the download, then the timer comes back.
    EXPECT_EQ(owner.events, (std::vector<std::string> {"refreshed", "failed", "caching"}));
    EXPECT_FALSE(view->isTimerRunning());
    EXPECT_FALSE(view->isManualRefreshAllowed());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return view->isManualRefreshAllowed() && view->isTimerRunning(); }, 20));

    // The next refresh plays the cached video and asks the server nothing.
    auto const asked = adRequests().size();
    owner.events.clear();
    view->refreshAd();
    foundation::RunLoop::main().runUntil(nullptr, 0.5);
    EXPECT_EQ(adRequests().size(), asked);
    // The first play takes the marker away. While the marker is there, a refresh plays the video
    // it names instead of asking the server.
    EXPECT_FALSE(std::filesystem::exists(ads::meridian::MERVideoCache::markerPath()));
    ASSERT_GE(owner.events.size(), 4u);
    // Compares the first four events and leaves the rest open: the body is the five letters VIDEO
    // and no movie, so the player may go on to report something else.
    EXPECT_EQ(std::vector<std::string>(owner.events.begin(), owner.events.begin() + 4),
        (std::vector<std::string> {"refreshed", "succeeded", "modalWillAppear", "modalDidAppear"}));
    EXPECT_FALSE(view->jsonAdView().isHidden());
}

// Every launch that shows a video ad from the cache shows the player prepared for it, parked at
// its first picture, whichever way the client comes to show it: at the request after its
// download in the same launch (the marker names it), on the next launch after one that quit
// before its show (the marker still names it), and on the next launch after one that showed it,
// when the server serves the same ad again (its first play removed the marker; the record and the
// video stay, and the reply plays them).
TEST_F(MERGenericAdViewTest, EveryLaunchThatShowsACachedVideoShowsItsPreparedPlayer) {
    // A real movie of 3 s, because the prepared player needs a first picture to park at.
    static std::string const movie = test::TestMovie {.seconds = 3}.bytes();
    server.route("GET", "/video.mp4", HttpResponse::text(movie, 200, "video/mp4"));
    auto const video = R"({"type":"video","video":{"id":"v9","content-url":")"
        + server.url("/video.mp4") + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":3}})";
    auto& prepared = ads::meridian::MERPreparedVideo::shared();
    // The flags say what happens between the download and the show: whether the video is played
    // once, whether the view and the prepared player are dropped and made again, and whether the
    // show then costs a request.
    struct Case {
        char const* name;
        bool shownBefore;
        bool newLaunch;
        bool asksTheServer;
    };
    Case const cases[] {
        {"cached and shown in one launch", false, false, false},
        {"cached on a launch that quit before its show", false, true, false},
        {"shown on an earlier launch and served again", true, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(make());
        reply = [video] { return HttpResponse::text(video, 200, "application/json"); };
        auto refresh = [&] {
            owner.events.clear();
            view->refreshAd();
            // True when either event is heard, so it means that the refresh ended, not that it
            // went well. The caching reply, for one, ends in "failed".
            return foundation::RunLoop::main().runUntil(
                [&] { return owner.heard("succeeded") || owner.heard("failed"); }, 20);
        };
        // The first launch: the reply caches the video.
        ASSERT_TRUE(refresh());
        ASSERT_TRUE(owner.heard("caching"));
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return view->isManualRefreshAllowed(); }, 20));
        // The cache record is looked up by the id in the ad's JSON.
        auto cache = ads::meridian::MERVideoCache::loadFromArchive("v9");
        ASSERT_NE(cache, nullptr);
        std::string const url = "file://" + cache->localPath();
        auto& videoView = view->jsonAdView().videoAdView();
        if (c.shownBefore) {
            ASSERT_TRUE(refresh());
            ASSERT_NE(videoView.player(), nullptr);
            // Ends the play at once, without waiting for the movie's 3 s. The marker is gone
            // afterwards, which is why the third case has to ask the server.
            videoView.player()->finishPlayback();
            foundation::RunLoop::main().runFor(0.5);
            ASSERT_FALSE(std::filesystem::exists(ads::meridian::MERVideoCache::markerPath()));
        }
        if (c.newLaunch) {
            letViewGo();
            // Dropping the view and the prepared player stands for the end of the process: what
            // was in memory goes, while the record, the video and any marker stay on disk for the
            // call below to find.
            prepared.drop();
            // The next launch: the client starts, then the banner asks for its ad.
            EXPECT_TRUE(ads::meridian::MERJSONVideoAdView::prepareVideoCachedBefore());
            ASSERT_NO_FATAL_FAILURE(make());
        }
        // Holding a reference keeps this player alive through the show, so the comparison of
        // addresses below cannot be met by a new player in the same place.
        base::Ref<ui::MoviePlayerController> waiting(prepared.waiting(url));
        ASSERT_NE(waiting, nullptr) << "nothing prepared for the show";
        ASSERT_TRUE(parked(*waiting));
        auto const asked = adRequests().size();
        ASSERT_TRUE(refresh());
        // One more request in the third case, none in the other two, where the marker is still
        // there.
        EXPECT_EQ(adRequests().size(), asked + (c.asksTheServer ? 1 : 0));
        // Fetched again rather than taken from videoView, which refers into the old view if a new
        // launch was played through.
        auto& shown = view->jsonAdView().videoAdView();
        EXPECT_EQ(shown.player(), waiting.get()) << "the show made a player of its own";
        EXPECT_FALSE(waiting->pictureView()->picture().isEmpty()) << "no picture at the show";
        EXPECT_EQ(waiting->playbackState(), ui::MoviePlaybackState::Playing);
        shown.player()->finishPlayback();
        foundation::RunLoop::main().runFor(0.5);
        waiting = nullptr;

        // Nothing of this case is left for the next one.
        letViewGo();
        prepared.drop();
        // The next case expects its first reply to download the video, so the record, the file and
        // the marker must go. Removing a marker that is not there does no harm:
        // std::filesystem::remove() then returns false.
        if (auto left = ads::meridian::MERVideoCache::loadFromArchive("v9"))
            left->removeCache();
        std::filesystem::remove(ads::meridian::MERVideoCache::markerPath());
    }
}

// Whatever way a video ad's video goes, the banner's place holds nothing after it; an HTML
// or image ad that loads later shows again.
TEST_F(MERGenericAdViewTest, AVideoAdIsOverOnceItsVideoGoesWhateverTheWay) {
    static std::string const movie = test::TestMovie {.seconds = 3}.bytes();
    server.route("GET", "/video.mp4", HttpResponse::text(movie, 200, "video/mp4"));
    // The completion text is a piece of JSON put inside the video object, so it starts with a
    // comma. It is empty for an ad that has no page after its video.
    struct Case {
        char const* name;
        char const* completion;
        std::function<void(ads::meridian::MERJSONVideoAdView&)> end;
    };
    using Reason = ui::MovieFinishReason;
    std::vector<Case> const cases {
        {"played to its end", "", [](auto& video) { video.player()->finishPlayback(); }},
        {"closed by the viewer", "",
            [](auto& video) { video.player()->finishPlayback(Reason::UserExited); }},
        {"closed by its end button", "",
            [this](auto& video) {
                // Hands the view a button made from JSON, as if the viewer had pressed it, so the
                // way from the button's address to the end of the video is covered too.
                auto button = ads::meridian::MERJSONVideoButton::initWithJSONButton(
                    toolkit::json::PJsonParser::parser()->objectWithString(
                        R"({"title":"Close","url":"mersdk://endVideo"})"));
                view->jsonAdView().videoButtonWasPressed(video, *button);
            }},
        {"failed", "", [](auto& video) { video.player()->failPlayback(-11800, "broken"); }},
        {"its page closed after it", R"(,"onCompletion":{"html":"<p>thanks</p>"})",
            [](auto& video) { video.player()->finishPlayback(); }},
    };
    ASSERT_NO_FATAL_FAILURE(make());
    // An HTML ad comes first to show that the flag is false before a video has been on show.
    refreshWith([] { return html(); }, "succeeded");
    EXPECT_FALSE(view->isVideoAdOver()) << "an HTML banner";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const video = R"({"type":"video","video":{"id":"v9","content-url":")"
            + server.url("/video.mp4")
            + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":3)" + c.completion + "}}";
        reply = [video] { return HttpResponse::text(video, 200, "application/json"); };
        auto& videoView = view->jsonAdView().videoAdView();
        // The first reply caches the video; a later one plays it.
        for (int attempt = 0; attempt < 3 && !videoView.player(); ++attempt) {
            // Each turn is one refresh. With nothing cached, the first turn downloads the video
            // and the second plays it; a later case may find the record of v9 and play on its
            // first turn. The third turn is the limit.
            owner.events.clear();
            view->refreshAd();
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] { return owner.heard("succeeded") || owner.heard("failed"); }, 20));
            foundation::RunLoop::main().runUntil(
                [&] { return view->isManualRefreshAllowed(); }, 20);
        }
        ASSERT_NE(videoView.player(), nullptr);
        EXPECT_FALSE(view->isVideoAdOver()) << "while it plays";
        // Forgets what the start of the video recorded, so a dismissal heard below belongs to its
        // end.
        owner.events.clear();
        c.end(videoView);
        foundation::RunLoop::main().runFor(0.5);
        // There is an overlay here when the ad has a completion page. The modal then lasts until
        // that page is closed, and the owner hears of the dismissal after that instead of at the
        // end of the video.
        if (auto* page = view->overlayView()) {
            EXPECT_FALSE(owner.heard("modalDismissed")) << "its page is on show";
            page->closeWithAnimation(false);
        }
        EXPECT_EQ(videoView.player(), nullptr);
        EXPECT_TRUE(owner.heard("modalDismissed"));
        // Read after the page has closed as well, so one expectation covers the ways with and
        // without a page.
        EXPECT_TRUE(view->isVideoAdOver());
    }
    refreshWith(
        [this] { return HttpResponse::text(imageAd(), 200, "application/json"); }, "succeeded");
    EXPECT_FALSE(view->isVideoAdOver()) << "an image banner after the video";
}

// --- refresh ---

TEST_F(MERGenericAdViewTest, TheRefreshIntervalComesFromTheHandshakeThenTheOwner) {
    struct Case {
        char const* adRefresh;
        std::optional<int> owner;
        int seconds;
    };
    // With "sdk" the owner's answer is held between 15 and 60 s: 14 becomes 15, 61 becomes 60, and
    // no answer gives 60. A number in the handshake goes before the owner's answer, so 45 beats
    // 10, and loses its fraction, so 30.7 becomes 30. A zero counts as no number, and the owner's
    // 20 is used.
    std::vector<Case> const cases {
        {"\"sdk\"", 10, 15},
        {"\"sdk\"", 14, 15},
        {"\"sdk\"", 15, 15},
        {"\"sdk\"", 30, 30},
        {"\"sdk\"", 45, 45},
        {"\"sdk\"", 61, 60},
        {"\"sdk\"", 90, 60},
        {"\"sdk\"", 600, 60},
        {"\"sdk\"", std::nullopt, 60},
        {"45", 10, 45},
        {"45", std::nullopt, 45},
        {"30.7", 90, 30},
        {"0", 20, 20},
    };
    ASSERT_NO_FATAL_FAILURE(make());
    for (auto const& c : cases) {
        // Gives the handshake its reply directly, so a case needs no round trip to the server.
        MERHandshake::sharedHandshake().takeReply(
            std::string(R"({"merishake":{"adtypes":{"MERBannerAdTop":{"adrefresh":)") + c.adRefresh
                + "}}}}",
            false);
        owner.refresh = c.owner;
        // The new answers count once this is called, which is why it follows both assignments.
        view->updateTimerDuration();
        EXPECT_EQ(view->refreshAdTime(), c.seconds) << c.adRefresh << " " << c.owner.value_or(-1);
    }
}

TEST_F(MERGenericAdViewTest, TheTimerRefreshesAtItsIntervalAndAManualRefreshPushesItBack) {
    owner.refresh = 20;
    ASSERT_NO_FATAL_FAILURE(make());
    view->setRefreshTimerEnabled(true);
    EXPECT_TRUE(view->refreshTimerEnabled());
    // Stops half a second short of the owner's 20 s; the next half second brings the first timed
    // refresh.
    foundation::RunLoop::main().runFor(19.5);
    EXPECT_TRUE(owner.events.empty());
    foundation::RunLoop::main().runFor(0.5);
    // The loopback reply may already have landed too.
    ASSERT_FALSE(owner.events.empty());
    EXPECT_EQ(owner.events.front(), "refreshed");
    waitFor("succeeded");
    // A manual refresh at 30 s: the next timed one comes at 50 s, not 40 s.
    foundation::RunLoop::main().runFor(10);
    view->refreshAd();
    // Cleared after refreshAd() this time, to drop the "refreshed" of the manual refresh. One
    // heard from here on is the timer's.
    owner.events.clear();
    // Reaches 49.5 s, well past the 40 s of the old rhythm, so silence shows that the timer was
    // pushed back.
    foundation::RunLoop::main().runFor(19.5);
    EXPECT_FALSE(owner.heard("refreshed"));
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(owner.heard("refreshed"));
    view->disableAdRefresh();
    EXPECT_FALSE(view->isTimerRunning());
    view->enableAdRefresh();
    EXPECT_TRUE(view->isTimerRunning());
}

TEST_F(MERGenericAdViewTest, TheKillSwitchStopsEveryRequest) {
    ASSERT_NO_FATAL_FAILURE(make());
    // Fed in after make(), because the handshake that make() waits for sets kill to false.
    MERHandshake::sharedHandshake().takeReply(R"({"merishake":{"kill":true}})", false);
    view->setRefreshTimerEnabled(true);
    view->refreshAd();
    foundation::RunLoop::main().runFor(200);
    foundation::RunLoop::main().runFor(0.5);
    // The owner still hears "refreshed" at each attempt, but neither "failed" nor "succeeded"
    // follows. This differs from refused targeting, which does report a failure.
    EXPECT_TRUE(adRequests().empty());
    // The manual refresh, then the timer at 60, 120 and 180 s.
    EXPECT_EQ(owner.events,
        (std::vector<std::string> {"refreshed", "refreshed", "refreshed", "refreshed"}));
}

TEST_F(MERGenericAdViewTest, NoRefreshWhileAVideoIsBeingCached) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto& center = foundation::NotificationCenter::defaultCenter();
    view->setRefreshTimerEnabled(true);
    // Posted by the test in place of a real download. The view knows of caching through these two
    // notifications, so they have to come in pairs.
    center.postNotification(MERGenericAdView::cachingBeganNotification);
    EXPECT_FALSE(view->isManualRefreshAllowed());
    view->refreshAd();
    // Covers the timer's turns at 60 and 120 s. Neither these nor the manual refresh report even
    // "refreshed".
    foundation::RunLoop::main().runFor(130);
    EXPECT_TRUE(owner.events.empty());
    center.postNotification(MERGenericAdView::cachingEndedNotification);
    view->refreshAd();
    waitFor("succeeded");
    // One request, the one made after the end: refreshes turned away during the caching are not
    // kept for later.
    EXPECT_EQ(adRequests().size(), 1u);
}

TEST_F(MERGenericAdViewTest, AnExpandedAdStopsTheTimerAndABannerHeightRestartsIt) {
    ASSERT_NO_FATAL_FAILURE(make());
    view->setRefreshTimerEnabled(true);
    auto& center = foundation::NotificationCenter::defaultCenter();
    struct Case {
        double asked;
        float height;
        bool timer;
    };
    // The limit lies at 54. From there on the view takes the height asked for and the timer stops;
    // anything below it gives the banner height of 53 and starts the timer again, so 53.9 and 10
    // both end at 53. The order alternates, so the timer has to change state in each case.
    for (auto const& c : {Case {54, 54, false}, Case {53.9, 53, true}, Case {250, 250, false},
             Case {10, 53, true}}) {
        center.postNotification(MERGenericAdView::resizeNotification, nullptr, c.asked);
        // The resize comes on the next pass of the loop, animated over 0.6 s.
        foundation::RunLoop::main().runFor(0.01);
        // Read while the animation still runs: the frames already hold their final height, and the
        // timer has already changed.
        EXPECT_EQ(view->isTimerRunning(), c.timer) << c.asked;
        EXPECT_EQ(view->frame().size.height, c.height) << c.asked;
        EXPECT_EQ(view->htmlAdView().frame().size.height, c.height) << c.asked;
        EXPECT_EQ(view->backgroundColor(), ui::Color::whiteColor());
        // Lets this animation end before the next height is asked for.
        foundation::RunLoop::main().runFor(0.6);
    }
}

// --- taps and the overlay ---

TEST_F(MERGenericAdViewTest, ATapOpensTheOverlayOrLeavesTheProgram) {
    // The last member is the address expected to be handed to the system, or nothing when the link
    // should open in the overlay.
    struct Case {
        std::string link;
        bool openInBrowser;
        std::optional<std::string> outside;
    };
    std::vector<Case> const cases {
        {server.url("/landing"), false, std::nullopt},
        {"sms:5551234", false, "sms:5551234"},
        {"tel:5551234", false, "tel:5551234"},
        {"merbrowser://http://shop.test/a?b=c", false, "http://shop.test/a?b=c"},
        {server.url("/landing"), true, server.url("/landing")},
        {"sms:5551234", true, "sms:5551234"},
    };
    for (auto const& c : cases) {
        ASSERT_NO_FATAL_FAILURE(make());
        auto const& opened = ui::Application::sharedApplication().openedExternalURLs();
        // The list of opened addresses grows through the whole loop, so the part beyond this count
        // is what the case added.
        auto const before = opened.size();
        refreshWith(
            [&] {
                auto response = html();
                if (c.openInBrowser)
                    response.header("X-Openinbrowser", "1");
                return response;
            },
            "succeeded");
        // Started so that the check below sees the tap stop it, whichever way the link goes.
        view->setRefreshTimerEnabled(true);
        owner.events.clear();
        shownPage().fireNavigation(c.link);
        std::vector<std::string> const now(opened.begin() + long(before), opened.end());
        if (c.outside) {
            EXPECT_EQ(owner.events, (std::vector<std::string> {"tapped", "leaving"})) << c.link;
            EXPECT_EQ(now, (std::vector<std::string> {*c.outside})) << c.link;
            EXPECT_EQ(view->overlayView(), nullptr) << c.link;
        } else {
            EXPECT_TRUE(now.empty()) << c.link;
            ASSERT_NE(view->overlayView(), nullptr) << c.link;
            // The overlay hangs beside the ad view in its parent, not inside the banner, whose 320
            // by 50 would be its whole room.
            EXPECT_EQ(view->overlayView()->superview(), root.get()) << c.link;
            EXPECT_EQ(
                view->overlayView()->overlayType(), ads::meridian::MEROverlayView::fullScreenType);
            EXPECT_TRUE(view->overlayView()->notifyCloseDelegates);
            EXPECT_FALSE(view->overlayView()->shownFromVideo);
            // Looks at the first event alone, because the overlay may already have reported that
            // it appears.
            EXPECT_EQ(owner.events.front(), "tapped") << c.link;
        }
        EXPECT_FALSE(view->isTimerRunning()) << c.link;
        if (view->overlayView())
            view->overlayView()->closeWithAnimation(false);
        view->removeFromSuperview();
        view = nullptr;
    }
}

TEST_F(MERGenericAdViewTest, TheOverlayReportsItsLifeToTheOwnerInOrder) {
    ASSERT_NO_FATAL_FAILURE(make());
    refreshWith([] { return html(); }, "succeeded");
    // Set before the tap, because the overlay gets its orientation when it is opened.
    view->setOverlayOrientation(3);
    view->setRefreshTimerEnabled(true);
    std::vector<std::string> posted;
    auto statusBar = foundation::NotificationCenter::defaultCenter().observe(
        MERGenericAdView::showStatusBarNotification,
        [&](foundation::Notification const&) { posted.push_back("statusBar"); });
    owner.events.clear();
    shownPage().fireNavigation(server.url("/landing"));
    foundation::RunLoop::main().runFor(1);
    // The view lets go of the overlay when it closes. This reference keeps it alive, so its
    // superview can still be read afterwards.
    auto overlay = base::Ref<ads::meridian::MEROverlayView>(view->overlayView());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->overlayOrientation, 3);
    EXPECT_EQ(
        owner.events, (std::vector<std::string> {"tapped", "modalWillAppear", "modalDidAppear"}));
    EXPECT_FALSE(view->isTimerRunning());

    overlay->close();
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(owner.events,
        (std::vector<std::string> {
            "tapped", "modalWillAppear", "modalDidAppear", "modalDismissed"}));
    EXPECT_EQ(posted, (std::vector<std::string> {"statusBar"}));
    EXPECT_EQ(view->overlayView(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    // The timer was running before the tap, stood still while the overlay was up and is back once
    // it has closed.
    EXPECT_TRUE(view->isTimerRunning());
}

TEST_F(MERGenericAdViewTest, ALinkTheOverlayCannotOpenLeavesAfterTheOverlayCloses) {
    ASSERT_NO_FATAL_FAILURE(make());
    refreshWith([] { return html(); }, "succeeded");
    shownPage().fireNavigation(server.url("/landing"));
    foundation::RunLoop::main().runFor(0.1);
    auto overlay = base::Ref<ads::meridian::MEROverlayView>(view->overlayView());
    ASSERT_NE(overlay, nullptr);
    owner.events.clear();
    static_cast<test::ScriptedWebView&>(*overlay->webView()).fireNavigation("tel:5550000");
    // By now the overlay is gone, and the phone link has not been opened yet. It goes out a moment
    // later, within the next 0.2 s, so leaving the program does not overlap with the closing.
    foundation::RunLoop::main().runFor(0.6);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(ui::Application::sharedApplication().openedExternalURLs().empty());
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs(),
        (std::vector<std::string> {"tel:5550000"}));
    EXPECT_EQ(owner.events.back(), "leaving");
}

TEST_F(MERGenericAdViewTest, AModalAdGetsAPanelAndNoViewController) {
    ASSERT_NO_FATAL_FAILURE(make());
    refreshWith([] { return html(); }, "succeeded");
    auto* ad = view->htmlAdView().getAd();
    ASSERT_NE(ad, nullptr);
    // The page is asked this when a link is tapped, so its answer has to be in place before the
    // navigation.
    static_cast<test::ScriptedWebView&>(*ad->webView()).answerScript("shouldShowModal()", "true");
    shownPage().fireNavigation(server.url("/landing"));
    ASSERT_NE(view->overlayView(), nullptr);
    EXPECT_EQ(view->overlayView()->overlayType(), ads::meridian::MEROverlayView::modalType);
    EXPECT_EQ(view->overlayView()->parentViewController(), nullptr);
}

TEST_F(MERGenericAdViewTest, TheInnerViewsSwapOnlyWhenTheOtherOneIsShown) {
    ASSERT_NO_FATAL_FAILURE(make());
    // An HTML ad while the HTML view is shown: no fade of the ad view.
    refreshWith([] { return html(); }, "succeeded");
    EXPECT_EQ(view->layer().animationForKey(MERGenericAdView::fadeKey), nullptr);
    // Asked directly for the view that is already in front: there is nothing to swap, so no fade
    // may start.
    view->fadeAdView(view->htmlAdView());
    EXPECT_EQ(view->layer().animationForKey(MERGenericAdView::fadeKey), nullptr);

    // A JSON ad brings the JSON view forward with a half-second fade.
    reply = [this] { return HttpResponse::text(imageAd(), 200, "application/json"); };
    owner.events.clear();
    view->refreshAd();
    waitFor("succeeded");
    // Longer than the half-second fade, after which the old view must be hidden.
    foundation::RunLoop::main().runFor(0.8);
    EXPECT_FALSE(view->jsonAdView().isHidden());
    EXPECT_TRUE(view->htmlAdView().isHidden());

    // And the next HTML ad brings the HTML view back.
    refreshWith([] { return html("<p>two</p>"); }, "succeeded");
    EXPECT_FALSE(view->htmlAdView().isHidden());
    EXPECT_TRUE(view->jsonAdView().isHidden());
}

TEST_F(MERGenericAdViewTest, TheViewOutlivesItsOwnerUntilTheFadeEnds) {
    struct Case {
        char const* name;
        std::function<HttpResponse()> answer;
    };
    std::vector<Case> const cases {
        {"html view", [] { return html(); }},
        {"json view", [this] { return HttpResponse::text(imageAd(), 200, "application/json"); }},
    };
    for (auto const& c : cases) {
        ASSERT_NO_FATAL_FAILURE(make());
        // refreshWith() is not used here, as its 2 s would let the fade end, and the fade is what
        // this test is about.
        reply = c.answer;
        owner.events.clear();
        view->refreshAd();
        waitFor("succeeded");
        // The inner view's cross-fade runs; the owner lets the view go at once.
        view->setDelegate(nullptr);
        view->removeFromSuperview();
        // Taken while the view is still held; it tells afterwards whether the view lives without
        // keeping it alive.
        base::WeakRef<MERGenericAdView> weak(view.get());
        view = nullptr;
        // The test has given up its reference and the parent has none, so the running fade is what
        // holds the view.
        EXPECT_NE(weak.get(), nullptr) << c.name;
        EXPECT_GT(ui::Animator::shared().pendingReportCount(), 0u) << c.name;
        // Once the fade has ended, nothing holds the view: no timer, observer or
        // page keeps it.
        foundation::RunLoop::main().runFor(2);
        EXPECT_EQ(weak.get(), nullptr) << c.name;
    }
}

TEST_F(MERGenericAdViewTest, TheStatusBarComesBackUnlessTheApplicationHidIt) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto& application = ui::Application::sharedApplication();
    auto& center = foundation::NotificationCenter::defaultCenter();
    application.setStatusBarHidden(true);
    center.postNotification(MERGenericAdView::showStatusBarNotification);
    EXPECT_FALSE(application.isStatusBarHidden());
    // Tells the view that the application hid the bar itself. The request to show it, which worked
    // a moment ago, must then change nothing.
    center.postNotification(MERGenericAdView::updateStatusBarNotification, nullptr, true);
    application.setStatusBarHidden(true);
    center.postNotification(MERGenericAdView::showStatusBarNotification);
    EXPECT_TRUE(application.isStatusBarHidden());
}

// --- the conversion tracker ---

TEST_F(MERGenericAdViewTest, TheConversionReportIsRepeatedUntilItSucceeds) {
    // Starts from the present configuration and changes one address, so that the other settings
    // stay as the fixture made them.
    auto config = ads::meridian::MERConfiguration::current();
    config.conversionBaseURL = server.baseURL() + "/";
    ads::meridian::MERConfiguration::setUp(config);
    int status = 500;
    // Captures status by reference, so raising it to 200 further down changes the answer without a
    // new route.
    server.route("GET", "/handleConversion",
        [&status](test::HttpRequest const&) { return HttpResponse::text("ok", status); });
    auto const key = MERAdView::conversionRegisterKey();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Sends one report and waits until the server has counted it. The extra 0.3 s let the reply
    // come back, because the first launch is marked as reported after a good reply and not on
    // sending.
    auto report = [&](std::string const& goal) {
        auto const before = server.requestCount();
        MERAdView::startSynchronousConversionTrackerWithGoalId(goal);
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return server.requestCount() > before; }, 20));
        foundation::RunLoop::main().runUntil(nullptr, 0.3);
    };

    // A failed report leaves the first launch to be reported again.
    MERAdView::startSynchronousConversionTrackerWithGoalId("goal 1&x");
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 20));
    foundation::RunLoop::main().runUntil(nullptr, 0.3);
    // The goal is escaped like a targeting value: "goal 1&x" becomes goal%201%26x, so its & does
    // not begin a new parameter.
    EXPECT_EQ(server.requests()[0].target,
        "/handleConversion?goalid=goal%201%26x&auid=INSTALL-1&firstlaunch=1");
    EXPECT_FALSE(defaults.boolForKey(key));
    status = 200;
    report("g");
    // Still firstlaunch=1, since the server answered the report before with 500. This one gets 200
    // and sets the key, so the next report says 0.
    EXPECT_EQ(server.requests().back().query, "goalid=g&auid=INSTALL-1&firstlaunch=1");
    EXPECT_TRUE(defaults.boolForKey(key));
    report("g");
    EXPECT_EQ(server.requests().back().query, "goalid=g&auid=INSTALL-1&firstlaunch=0");

    // No goal, or no tracker: nothing goes out.
    auto const sent = server.requestCount();
    MERAdView::startSynchronousConversionTrackerWithGoalId("");
    config.conversionBaseURL.clear();
    ads::meridian::MERConfiguration::setUp(config);
    MERAdView::startSynchronousConversionTrackerWithGoalId("g");
    foundation::RunLoop::main().runUntil(nullptr, 0.3);
    // Compared after both calls, the one with an empty goal and the one without a base address;
    // either one sending would raise the count.
    EXPECT_EQ(server.requestCount(), sent);
}
