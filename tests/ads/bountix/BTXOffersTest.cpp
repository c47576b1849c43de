/*
 * Drives the offer wall through BountixConnect and checks where its view hangs, which query its
 * page request carries, where tapped links go and what closing it posts. A scripted web view
 * replaces the browser, so a link tap is simulated with fireNavigation while page requests still
 * reach the loopback server. The wall and the video manager are shared objects that outlive a
 * single call, so the fixture and some loops reset them. Tests that open with effect 0 move the
 * clock by hand to step the slide; those that set effect -1 never need to.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ads::bountix;
using test::HttpResponse;

namespace {

class BTXOffersTest : public test::BountixTest {
protected:
    BTXOffersTest() {
        // The factory goes in before a test first touches the wall, so that the web view the wall
        // gets is the scripted one page() expects.
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        // Every frame expected below derives from this 320 by 480 window.
        window = ui::Window::create({0, 0, 320, 480});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        // The default answer is a page that loads. A test that needs a failing load replaces this
        // route before it shows the wall.
        primary.route("GET", "/get_offers/webpage",
            HttpResponse::text("<html><title>Earn</title></html>", 200, "text/html"));
    }
    ~BTXOffersTest() override {
        // The starter is static, and one test installs a lambda that captures a local vector by
        // reference. Clearing it here keeps a later test from calling into a vector that is gone.
        BTXOffersWebView::setVideoStarter(nullptr);
        BTXOffersWebView::resetShared();
    }

    static BTXOffersWebView& wall() { return BTXOffersWebView::sharedBTXOffersWebView(); }
    static test::ScriptedWebView& page() {
        // Casting to a reference throws std::bad_cast if the wall holds another kind of web view,
        // so a missing factory shows up at once.
        return dynamic_cast<test::ScriptedWebView&>(wall().webView());
    }
    static bool runUntil(std::function<bool()> done) {
        return foundation::RunLoop::main().runUntil(std::move(done), 20);
    }
    // Moves the clock on and lets the run loop fire what fell due.
    void advance(double seconds) {
        clock->advance(seconds);
        // The condition never holds, so the loop runs for its short limit and returns. The clock
        // has to move first, or nothing would be due yet.
        foundation::RunLoop::main().runUntil([] { return false; }, 0.01);
    }
    std::vector<test::HttpRequest> wallRequests() const {
        std::vector<test::HttpRequest> found;
        // The same server also answers clicks, connects and balance requests, so wall loads are
        // picked out by path before they are counted.
        for (auto const& request : primary.requests())
            if (request.path == "/get_offers/webpage")
                found.push_back(request);
        return found;
    }
    // The game's way in: effect 0, its colour, the wall over its root controller.
    void openAsTheGameDoes() {
        // Effect and colour are static settings that the show call does not take as arguments, so
        // they are set before it.
        BountixConnect::setTransitionEffect(0);
        BountixConnect::setUserDefinedColorWithRed(255, 54, 90);
        BountixConnect::showOffersWithViewController(root.get());
    }

    // Made by its initialiser before the constructor body runs, so the body can hand it to the
    // window.
    base::Ref<ui::ViewController> root = ui::ViewController::create();
    base::Ref<ui::Window> window;
};

TEST_F(BTXOffersTest, TheGameOpensTheWallOverItsRootControllerSlidingUpInTheGamesColour) {
    openAsTheGameDoes();
    ASSERT_EQ(wall().superview(), root->view());
    // The wall hangs on the root controller's view here, so the wrapper's own view stays
    // transparent. In the currency show below the wrapper carries the wall and its alpha is 1.
    EXPECT_EQ(BTXCallsWrapper::sharedBTXCallsWrapper().view()->alpha(), 0.0f);
    EXPECT_EQ(wall().parentVController(), root.get());
    ASSERT_NE(wall().navBar(), nullptr);
    EXPECT_EQ(wall().navBar()->tintColor(), ui::Color::colorWithBytes(255, 54, 90));
    EXPECT_EQ(wall().navBar()->navBarLeftBtn()->title(), "Back");
    // The bar takes the top 44 points, which leaves 480 - 44 = 436 for the page.
    EXPECT_EQ(wall().webView().frame(), (graphics::Rect {0, 44, 320, 436}));
    EXPECT_NEAR(wall().presentation().frame().origin.y, 480, 0.5) << "starts below the screen";
    advance(0.2);
    // Half of the 480 points are covered after 0.2 seconds; at 0.45 seconds the slide is over and
    // the wall rests at 0. presentation() is read because it gives the position in mid-animation.
    EXPECT_NEAR(wall().presentation().frame().origin.y, 240, 0.5);
    advance(0.25);
    EXPECT_NEAR(wall().presentation().frame().origin.y, 0, 0.5);

    ASSERT_TRUE(runUntil([&] { return wall().webPageRendered(); }));
    EXPECT_EQ(page().request().timeoutInterval(), 35);
    ASSERT_EQ(wallRequests().size(), 1u);
    auto const query = wallRequests()[0].query;
    // The ampersands on both sides pin the whole parameter, so a longer value that merely starts
    // with the app ID would not match.
    EXPECT_NE(query.find(std::string("&app_id=") + AppID + "&"), std::string::npos) << query;
    // Ending on the user ID also shows that no currency, selector or video part is added when none
    // was set.
    EXPECT_TRUE(query.ends_with("&publisher_user_id=" + BountixConnect::getUserID())) << query;
    EXPECT_TRUE(wall().isViewVisible());
}

TEST_F(BTXOffersTest, TheOffersURLCarriesTheCurrencyPairsAndCachedVideos) {
    auto offer = [](std::string const& id) {
        auto entry = base::Dictionary::create();
        entry->setObject(BTXVideoObjOfferID, base::Value(id));
        return entry;
    };
    auto const base = primary.url("/");
    // The head comes from the view's own helper, so the cases below test only what follows the
    // user ID, and in which order.
    auto const head = BTXUIWebPageView::appendGenericParamsWithURL(base + "get_offers/webpage?")
        + "&publisher_user_id=" + BountixConnect::getUserID();
    struct Case {
        char const* currency;
        char const* selector;
        std::vector<std::string> videos;
        std::string tail;
    };
    // The order is currency, selector, then videos, with the ids joined by commas. An empty string
    // leaves its part out altogether. The currency arrives as a finished name=value pair and is
    // appended as it stands, accented letters included.
    std::vector<Case> const cases {
        {"", "", {}, ""},
        {"currency_id=gems", "currency_selector=1", {}, "&currency_id=gems&currency_selector=1"},
        {"currency_id=pièces", "", {}, "&currency_id=pièces"},
        {"", "currency_selector=0", {"A"}, "&currency_selector=0&video_offer_ids=A"},
        {"", "", {"A", "B"}, "&video_offer_ids=A,B"},
    };
    wall().setPublisherUserID(BountixConnect::getUserID());
    for (auto const& c : cases) {
        // Both the shared manager and the user defaults are cleared, so that ids cached by one
        // case cannot turn up in the next one's URL.
        BTXVideoManager::resetShared();
        foundation::UserDefaults::resetStandardUserDefaults();
        for (auto const& id : c.videos)
            BTXVideoManager::sharedBTXVideoManager().setCachedVideoObjectDict(offer(id), id);
        wall().setCurrencyID(c.currency);
        wall().setIsSelectorVisible(c.selector);
        EXPECT_EQ(wall().setUpOffersURLWithServiceURL(base), head + c.tail) << c.tail;
    }
}

TEST_F(BTXOffersTest, ACurrencyShowIsRememberedByALaterPlainShow) {
    BountixConnect::setTransitionEffect(-1);
    auto& shown = BountixConnect::showOffersWithCurrencyID("gems", {0, 0, 320, 480}, false);
    EXPECT_EQ(shown.superview(), BTXCallsWrapper::sharedBTXCallsWrapper().view());
    EXPECT_EQ(BTXCallsWrapper::sharedBTXCallsWrapper().view()->alpha(), 1.0f);
    // Waiting for the first request before showing again keeps the two loads apart, so each can be
    // checked for the currency.
    ASSERT_TRUE(runUntil([&] { return wallRequests().size() == 1; }));
    BountixConnect::showOffersWithViewController(root.get());
    ASSERT_TRUE(runUntil([&] { return wallRequests().size() == 2; }));
    // The second show names no currency, so finding gems in its query too proves that the wall
    // kept the value. The false passed to the first show appears as currency_selector=0.
    for (auto const& request : wallRequests())
        EXPECT_TRUE(request.query.ends_with("&currency_id=gems&currency_selector=0"))
            << request.query;
    EXPECT_EQ(wall().superview(), root->view()) << "the second show moved the wall";
}

TEST_F(BTXOffersTest, WithoutItsBarTheWallUsesTheWholeHeight) {
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showOffersWithViewController(root.get());
    ASSERT_NE(wall().navBar(), nullptr);
    // The first show put the bar up, so this one has to take it down again. The bar object
    // survives without a superview, and the page grows from 436 to 480 points.
    BountixConnect::showOffersWithViewController(root.get(), false);
    EXPECT_EQ(wall().navBar()->superview(), nullptr);
    EXPECT_FALSE(wall().isNavBarEnabled());
    EXPECT_EQ(wall().webView().frame(), (graphics::Rect {0, 0, 320, 480}));
}

TEST_F(BTXOffersTest, LinksStayInsideLeaveTheGameOrAreRefused) {
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showOffersWithViewController(root.get());
    BTXConfiguration configuration = BTXConfiguration::current();
    // The host changes after the wall is already up, so the link rule must use the current
    // configuration when a link fires, not a copy taken at the show.
    configuration.affiliateHost = "https://service-host.example/";
    BTXConfiguration::setUp(configuration);
    struct Case {
        std::string url;
        bool loads;
        bool leaves;
    };
    // A link stays inside if its host is the server's, the affiliate host or a subdomain of it.
    // The match needs a dot boundary: track.service-host.example loads, while
    // evil-service-host.example, which only ends in the same letters, goes to the system, as does
    // a host that merely begins with the name. The video scheme is not loaded as a page.
    std::vector<Case> const cases {
        {primary.url("/get_offers/webpage?page=2"), true, false},
        {"https://service-host.example/click?o=1", true, false},
        {"https://track.service-host.example/click", true, false},
        {"https://evil-service-host.example/click", false, true},
        {"https://service-host.example.evil.net/", false, true},
        {"itms-apps://itunes.example/app/id1", false, true},
        {"btxvideo://video_id=V1", false, false},
    };
    for (auto const& c : cases) {
        // The reset empties the list of opened URLs, so front() below is this case's link. The
        // wall hangs on the view of root, which the fixture holds, so swapping the window does not
        // remove it.
        ui::Application::reset();
        window = ui::Window::create({0, 0, 320, 480});
        EXPECT_EQ(page().fireNavigation(c.url), c.loads) << c.url;
        if (c.loads) {
            EXPECT_EQ(wall().lastURL(), c.url);
        }
        if (c.leaves) {
            ASSERT_TRUE(runUntil([] {
                return !ui::Application::sharedApplication().openedExternalURLs().empty();
            })) << c.url;
            EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs().front(), c.url);
            EXPECT_EQ(wall().superview(), root->view()) << "leaving the game keeps the wall";
        }
    }
}

TEST_F(BTXOffersTest, VideoLinksStartTheVideoRecordTheClickAndNameTheReward) {
    std::vector<std::string> started;
    // Recording the id instead of playing anything lets each case compare exactly which videos
    // were started.
    BTXOffersWebView::setVideoStarter([&](std::string const& id) { started.push_back(id); });
    primary.route("GET", "/click", HttpResponse::text("OK"));
    struct Case {
        std::string link;
        std::vector<std::string> started;
        char const* name;
        char const* amount;
        char const* logged;
    };
    // The scheme matches in either case, percent escapes are decoded, and of two video_id values
    // the later wins, so A then B starts B. Without a currency name or amount the record gets
    // "currency" and "some". A link lacking the id or the click URL starts nothing and logs which
    // one is absent.
    std::vector<Case> const cases {
        {"btxvideo://video_id=A&click_url=" + primary.url("/click"), {"A"}, "currency", "some",
            nullptr},
        {"BTXVIDEO://video_id=A&amount=25&currency_name=pi%C3%A8ces%20d%27or&click_url="
                + primary.url("/click") + "&video_id=B",
            {"B"}, "pièces d'or", "25", nullptr},
        {"btxvideo://click_url=" + primary.url("/click"), {}, nullptr, nullptr,
            "Error: Video Offer ID not set"},
        {"btxvideo://video_id=A&amount=5", {}, nullptr, nullptr,
            "Error: Video Offer click URL not set"},
    };
    auto clicks = [&] {
        std::size_t count = 0;
        for (auto const& request : primary.requests())
            count += request.path == "/click";
        return count;
    };
    // The server keeps its requests across cases, so the expected count is a running total: 1, 2,
    // 2, 2.
    std::size_t expectedClicks = 0;
    for (auto const& c : cases) {
        started.clear();
        // A fresh capture for each case keeps an earlier error message from satisfying a later
        // check.
        test::LogCapture log;
        EXPECT_FALSE(page().fireNavigation(c.link)) << c.link;
        expectedClicks += c.started.size();
        EXPECT_TRUE(runUntil([&] { return clicks() == expectedClicks; }))
            << "each started video records its click: " << c.link;
        EXPECT_EQ(started, c.started) << c.link;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.link;
        }
        // A null name marks a link that starts no video. Its started list is empty, so front()
        // below must not be reached.
        if (!c.name)
            continue;
        auto cached = BTXVideoManager::sharedBTXVideoManager().getCachedVideoDictonary();
        ASSERT_TRUE(cached);
        // The reward is stored in the cached record under the offer id; dictionary() yields a
        // pointer, which is checked before it is used.
        auto const* offer = cached->objectForKey(c.started.front()).dictionary();
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(*offer->objectForKey(BTXVideoObjCurrencyName).string(), c.name);
        EXPECT_EQ(*offer->objectForKey(BTXVideoObjCurrencyAmount).string(), c.amount);
    }
}

TEST_F(BTXOffersTest, VideoLinkPiecesAreReadAsTheyCome) {
    struct Case {
        char const* link;
        std::optional<std::string> id, click, amount, name;
    };
    // A key that is absent or has no equals sign stays unset, while "video_id=" gives an empty
    // string. The amount is kept as text, so a number too large for 64 bits survives unchanged. A
    // broken escape such as %ZZ leaves the name unset; empty pieces and unknown keys are skipped.
    Case const cases[] {
        {"btxvideo://", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"btxvideo://video_id", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"btxvideo://video_id=&click_url=", "", "", std::nullopt, std::nullopt},
        {"btxvideo://amount=99999999999999999999999&currency_name=%E2%82%AC", std::nullopt,
            std::nullopt, "99999999999999999999999", "€"},
        {"btxvideo://currency_name=%ZZ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"btxvideo://video_id=1&&x=2&video_id=3", "3", std::nullopt, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        auto link = BTXVideoLink::parse(c.link);
        EXPECT_EQ(link.offerID, c.id) << c.link;
        EXPECT_EQ(link.clickURL, c.click) << c.link;
        EXPECT_EQ(link.amount, c.amount) << c.link;
        EXPECT_EQ(link.currencyName, c.name) << c.link;
    }
}

TEST_F(BTXOffersTest, BackSlidesTheWallOutThenPostsBothNotificationsInOrder) {
    openAsTheGameDoes();
    ASSERT_TRUE(runUntil([&] { return wall().webPageRendered(); }));
    // The opening slide has to finish before Back is pressed, or the positions below would mix two
    // animations.
    advance(0.5);
    EXPECT_EQ(wall().navBar()->shownTitle(), "") << "the stand-in page answers no title";
    notifications.clear();
    wall().navBar()->navBarLeftBtn()->sendAction();
    advance(0.2);
    EXPECT_NEAR(wall().presentation().frame().origin.y, 240, 0.5);
    EXPECT_TRUE(notifications.empty()) << "nothing is said before the effect ends";
    // Together with the 0.2 above this makes 0.41 seconds, just past the end of the slide out,
    // when the wall is removed and the notices go out.
    advance(0.21);
    EXPECT_EQ(notifications,
        (std::vector<std::string> {"BTX_VIEW_CLOSED_NOTIFICATION", "BTX_SHOW_BOX_NOTIFICATION"}));
    EXPECT_EQ(wall().superview(), nullptr);
    EXPECT_FALSE(wall().isViewVisible());
    // A transform left behind by the slide would displace the wall the next time it is shown.
    EXPECT_TRUE(wall().transform().isIdentity());
}

TEST_F(BTXOffersTest, TheBarTakesThePagesTitle) {
    BountixConnect::setTransitionEffect(-1);
    BountixConnect::showOffersWithViewController(root.get());
    // The answer is set after the show, which starts the load, but before the run loop finishes
    // it, because the title is read once the page is done.
    page().answerScript("document.title", "Earn Vov Azavuz");
    ASSERT_TRUE(runUntil([&] { return wall().webPageRendered(); }));
    EXPECT_EQ(wall().navBar()->shownTitle(), "Earn Vov Azavuz");
    EXPECT_TRUE(wall().webView().isUserInteractionEnabled());
}

TEST_F(BTXOffersTest, RetryLoadsTheLastPageReachedOrAFreshOffersURL) {
    BountixConnect::setTransitionEffect(-1);
    // Replaces the fixture's route before the show, so the very first load fails and raises the
    // retry alert. The page ignores touches while that alert stands.
    primary.route("GET", "/get_offers/webpage", HttpResponse::dropped());
    BountixConnect::showOffersWithViewController(root.get());
    ASSERT_TRUE(runUntil([&] { return wall().retryAlert() != nullptr; }));
    EXPECT_FALSE(wall().webView().isUserInteractionEnabled());

    primary.route("GET", "/offer/7", HttpResponse::text("<html></html>", 200, "text/html"));
    wall().setLastURL(primary.url("/offer/7"));
    // Index 1 is Retry, the button after Cancel.
    wall().clickedButtonAtIndex(*wall().retryAlert(), 1);
    EXPECT_EQ(wall().webView().request().URL(), primary.url("/offer/7"));
    ASSERT_TRUE(runUntil([&] { return wall().webPageRendered(); }));

    // Text that is no URL cannot be loaded again, so Retry has to build a new offers URL instead.
    wall().setLastURL("not a url");
    auto alert = ui::AlertView::create("", "", nullptr, "Cancel", {"Retry"});
    wall().clickedButtonAtIndex(*alert, 1);
    EXPECT_TRUE(wall().webView().request().URL().starts_with(primary.url("/get_offers/webpage?")));
}

TEST_F(BTXOffersTest, ComingBackToTheForegroundReloadsAVisibleWall) {
    BountixConnect::setTransitionEffect(-1);
    primary.route("GET", "/connect", HttpResponse::text("<ok/>"));
    primary.route("GET", "/get_vg_store_items/user_account", HttpResponse::text("<ok/>"));
    BountixConnect::showOffersWithViewController(root.get());
    ASSERT_TRUE(runUntil([&] { return wallRequests().size() == 1; }));
    // Only a visible wall is expected to reload, so the test waits for that state before it
    // announces the return to the foreground.
    ASSERT_TRUE(runUntil([&] { return wall().isViewVisible(); }));
    BountixConnect::deviceNotificationReceived();
    ASSERT_TRUE(runUntil([&] { return wallRequests().size() == 2; }));
}

TEST_F(BTXOffersTest, TheViewControllerFormsNeedAController) {
    // EXPECT_DEATH runs the call in a child process and matches its error output, so the abort
    // does not end the test run.
    EXPECT_DEATH(BTXOffersViewHandler::showOffersWithViewController(nullptr),
        "View Controller provided must not be nil or some other object");
}

}
