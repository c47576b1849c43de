/*
 * Exercises the static entry points an application calls: the enable switch, ad and offer queries,
 * banners, the catalog canvas and the takeover. Most tests follow one order: enable the loop, feed
 * it a parsed reply, make the call, then look at the returned value or at the surface that opened.
 * Refused calls put an alert in the test's window, so the helpers find and remove it. Canvas and
 * takeover are reached through their static open-controller getters and closed by letting the
 * application resign active. The loop's settings and open surfaces are shared state, so tests
 * close what they opened.
 */
#include "KestrelViewsFixture.hpp"

#include <ads/kestrel/KestrelAdLoop.hpp>
#include <ads/kestrel/KestrelAdProperties.hpp>
#include <ads/kestrel/KestrelAdTakeOverViewController.hpp>
#include <ads/kestrel/KestrelAdView.hpp>

#include <analytics/KestrelHeartBeater.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedInstance.hpp>

#include <ui/AlertView.hpp>

#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using ads::kestrel::KestrelAdCanvasViewController;
using ads::kestrel::KestrelAdLoop;
using ads::kestrel::KestrelAdParser;
using ads::kestrel::KestrelAdTakeOverViewController;
using ads::kestrel::KestrelAdView;
using ads::kestrel::KestrelOffer;

namespace {

class KestrelAdLoopTest : public test::KestrelViewsTest {
protected:
    // Observers sit in a process-wide center, so those added during a test are removed before the
    // next one posts to them.
    ~KestrelAdLoopTest() override {
        foundation::NotificationCenter::defaultCenter().removeAllObservers();
    }

    // Whether a canvas or a takeover was open; closes them as a resigning application
    // does and gives the key back to the test's window.
    bool closeSurfaces() {
        // Read before the application resigns, as that is what closes the surfaces.
        bool open = KestrelAdCanvasViewController::getOpenCanvasController()
            || KestrelAdTakeOverViewController::getOpenTakeOverController();
        ui::Application::sharedApplication().resignActive();
        // Closing is finished on the run loop, so the getters are checked after it has turned for
        // a moment.
        foundation::RunLoop::main().runFor(0.1);
        EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
        EXPECT_FALSE(KestrelAdTakeOverViewController::getOpenTakeOverController());
        EXPECT_TRUE(window->isKeyWindow());
        window->makeKeyAndVisible();
        return open;
    }

    // The message of the alert on screen, taken away; "" when none is shown.
    std::string takeAlert() {
        // Depth-first search that returns the first alert found. It is a std::function because a
        // plain lambda cannot call itself by name.
        std::function<ui::AlertView*(ui::View&)> find = [&](ui::View& view) -> ui::AlertView* {
            if (auto* alert = dynamic_cast<ui::AlertView*>(&view))
                return alert;
            for (auto const& child : view.subviews()) {
                if (auto* found = find(*child))
                    return found;
            }
            return nullptr;
        };
        auto* alert = find(*window);
        if (!alert)
            return "";
        // The text is copied before the alert is removed, since the raw pointer may not outlive
        // its place in the view tree.
        auto message = alert->message();
        EXPECT_EQ(alert->title(), "");
        // -1 means there is no button besides the cancel button: these alerts inform and offer no
        // choice.
        EXPECT_EQ(alert->firstOtherButtonIndex(), -1);
        alert->removeFromSuperview();
        return message;
    }
};

TEST_F(KestrelAdLoopTest, GuardsShowTheirAlertsAndReturnTheFailureValue) {
    // Gives "banner" something to show, without which the last check of each case could not tell
    // success from failure.
    parseViewsReply();
    auto offer = KestrelOffer::create();
    struct Case {
        char const* name;
        // Booleans, counts, pointers and opened surfaces are all reduced to int so that one table
        // can hold them.
        std::function<int(std::optional<std::string> const&)> call;
        int disabledValue;
        // Differs from the disabled value for the two counts: a blank hook gives -1, while 0 may
        // also mean that there are no ads.
        int blankValue;
        std::string disabled;
        std::string blank;
    };
    // Shared by the calls whose alert ends in their own name. The two counts have a different
    // wording and spell it out.
    std::string const enable = "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from "
                               "Kestrel SDK before using AdLoop ";
    auto blankText = [](char const* op) {
        return std::string("KestrelAdLoop: Attempting to pass blank hook name to ") + op
            + ". Please use a non-blank string for hook name.";
    };
    std::vector<Case> cases {
        {"appAdIsAvailable", [](auto const& h) { return int(KestrelAdLoop::appAdIsAvailable(h)); },
            0, 0, enable + "appAdIsAvailable.", blankText("appAdIsAvailable")},
        {"getAppAdCount", [](auto const& h) { return KestrelAdLoop::getAppAdCount(h); }, 0, -1,
            "KestrelAdLoop: Please enable AdLoop from Kestrel SDK before using getAppAdCount.",
            blankText("getAppAdCount")},
        {"getOfferCount", [](auto const& h) { return KestrelAdLoop::getOfferCount(h); }, 0, -1,
            "KestrelAdLoop: Please enable AdLoop from Kestrel SDK before using getOfferCount.",
            blankText("getOfferCount")},
        {"getHook",
            [&](auto const& h) { return int(bool(KestrelAdLoop::getHook(h, 0, 0, host.get()))); },
            0, 0, enable + "banners.", blankText("getHook")},
        {"getOffer", [&](auto const& h) { return int(KestrelAdLoop::getOffer(h, offer.get())); }, 0,
            0, enable + "getOffer.", blankText("getOffer")},
        {"peekOffer", [&](auto const& h) { return int(KestrelAdLoop::peekOffer(h, offer.get())); },
            0, 0, enable + "peekOffer.", blankText("peekOffer")},
        {"openCatalog",
            [&](auto const& h) {
                // openCatalog returns nothing, so success is read from whether a surface was open.
                // closeSurfaces also clears it away for the next call.
                KestrelAdLoop::openCatalog(h, "portrait", false);
                return int(closeSurfaces());
            },
            0, 0, enable + "openCatalog.", blankText("openCatalog")},
        {"openTakeover",
            [&](auto const& h) {
                KestrelAdLoop::openTakeover(h, "portrait", nullptr, std::nullopt, std::nullopt);
                return int(closeSurfaces());
            },
            0, 0, enable + "openTakeover.", blankText("openTakeover")},
    };
    for (auto const& c : cases) {
        // Tried with a good hook, so the switch is the only reason for the refusal.
        KestrelAdLoop::setAdLoopEnabled(false);
        EXPECT_EQ(c.call("banner"), c.disabledValue) << c.name;
        EXPECT_EQ(takeAlert(), c.disabled) << c.name;
        KestrelAdLoop::setAdLoopEnabled(true);
        // A missing name, an empty one and one of spaces only all count as blank and must give the
        // same alert.
        for (auto const& blank : {std::optional<std::string>(), std::optional<std::string>(""),
                 std::optional<std::string>("   ")}) {
            EXPECT_EQ(c.call(blank), c.blankValue) << c.name;
            EXPECT_EQ(takeAlert(), c.blank) << c.name;
        }
        // Compared with the blank value because that is the failure value of each call: the counts
        // must not be -1, the others must not be 0.
        EXPECT_NE(c.call("banner"), c.blankValue) << c.name << " with a hook";
        EXPECT_EQ(takeAlert(), "") << c.name;
    }
}

TEST_F(KestrelAdLoopTest, DisablingStartsNothing) {
    // Turned off without ever having been on: this must not create the heartbeat as a side effect.
    KestrelAdLoop::setAdLoopEnabled(false);
    EXPECT_FALSE(KestrelAdLoop::adLoopEnabled());
    EXPECT_FALSE(analytics::KestrelHeartBeater::instance());
    KestrelAdLoop::setAdLoopEnabled(true);
    EXPECT_TRUE(KestrelAdLoop::adLoopEnabled());
    EXPECT_TRUE(analytics::KestrelHeartBeater::instance());
}

TEST_F(KestrelAdLoopTest, CountsComeFromTheParsedReply) {
    KestrelAdLoop::setAdLoopEnabled(true);
    // Enabled with a valid hook but no data gives 0, not the -1 of a blank hook.
    EXPECT_EQ(KestrelAdLoop::getAppAdCount("banner"), 0) << "no reply yet";
    EXPECT_FALSE(KestrelAdLoop::appAdIsAvailable("banner"));
    parseViewsReply();
    EXPECT_EQ(KestrelAdLoop::getAppAdCount("banner"), 2);
    EXPECT_EQ(KestrelAdLoop::getOfferCount("banner"), 2);
    EXPECT_TRUE(KestrelAdLoop::appAdIsAvailable("banner"));
}

TEST_F(KestrelAdLoopTest, GetHookPlacesOneThemedBannerPerHookAndView) {
    KestrelAdLoop::setAdLoopEnabled(true);
    parseViewsReply();
    auto banner = KestrelAdLoop::getHook("banner", 0, 100, host.get());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->superview(), host.get());
    EXPECT_TRUE(banner->theme());
    EXPECT_TRUE(banner->canvasAnimated());
    // State 2 says the banner has its ad. State 3 has to wait for the heartbeat, which looks for
    // banners that are on screen.
    EXPECT_EQ(banner->adImpression()->currentState(), 2) << "not yet found on screen";
    // The heartbeat runs on its timer under the manual clock.
    foundation::RunLoop::main().runFor(1.1);
    EXPECT_EQ(banner->adImpression()->currentState(), 3);
    // The same hook and view give back the existing banner, even though another position is asked
    // for.
    EXPECT_EQ(KestrelAdLoop::getHook("banner", 0, 0, host.get()), banner);
    // A second parent view shows that the banner is kept per view: the same hook gets a new banner
    // here.
    auto other = ui::View::create(graphics::makeRect(0, 0, 320, 200));
    host->addSubview(other);
    auto second = KestrelAdLoop::getHook("banner", 0, 0, other.get());
    ASSERT_TRUE(second);
    EXPECT_NE(second, banner);
    // Removal frees the pair of hook and view, so the next call builds a new banner and not the
    // old one.
    KestrelAdLoop::removeHook(banner.get());
    auto again = KestrelAdLoop::getHook("banner", 0, 0, host.get());
    ASSERT_TRUE(again);
    EXPECT_NE(again, banner);
    EXPECT_NE(again->ad()->adId(), banner->ad()->adId()) << "the view already shows that ad";
}

TEST_F(KestrelAdLoopTest, UpdateHookMovesToTheNextAd) {
    KestrelAdLoop::setAdLoopEnabled(true);
    parseViewsReply();
    auto banner = KestrelAdLoop::getHook("banner", 0, 100, host.get());
    ASSERT_TRUE(banner);
    auto first = banner->ad()->adId();
    // The banner object stays the same and only its ad is exchanged, so callers can keep their
    // reference.
    KestrelAdLoop::updateHook(banner.get());
    EXPECT_NE(banner->ad()->adId(), first);
    // A null banner is accepted; the call has to return without doing anything to the others.
    KestrelAdLoop::updateHook(nullptr);
}

TEST_F(KestrelAdLoopTest, OffersRotateOrPeek) {
    KestrelAdLoop::setAdLoopEnabled(true);
    parseViewsReply();
    auto offer = KestrelOffer::create();
    EXPECT_TRUE(KestrelAdLoop::peekOffer("banner", offer.get()));
    auto peeked = offer->appName;
    // A second peek must return the same offer, as peeking does not move the rotation on.
    EXPECT_TRUE(KestrelAdLoop::peekOffer("banner", offer.get()));
    EXPECT_EQ(offer->appName, peeked);
    // Peeking fills in no referral address; that comes with getOffer.
    EXPECT_FALSE(offer->referralUrl);
    ads::kestrel::KestrelCookies cookies {{"u", "a b"}};
    EXPECT_TRUE(KestrelAdLoop::getOffer("banner", offer.get(), &cookies));
    // getOffer hands out the offer that was peeked and only then moves on, so it is the following
    // call that returns another.
    EXPECT_EQ(offer->appName, peeked);
    ASSERT_TRUE(offer->referralUrl);
    // The expected ending is 10 characters long. The cookie's key gets the prefix c_ and its value
    // is escaped, so "a b" becomes a%20b.
    EXPECT_EQ(offer->referralUrl->substr(offer->referralUrl->size() - 10), "&c_u=a%20b");
    EXPECT_TRUE(KestrelAdLoop::getOffer("banner", offer.get()));
    EXPECT_NE(offer->appName, peeked);
    EXPECT_FALSE(KestrelAdLoop::getOffer("banner", nullptr));
}

}

namespace {

// Writes the display and close callbacks into one list, so a test can check their order across
// both kinds of surface.
struct SurfaceDelegate : ads::kestrel::KestrelAdDelegate {
    std::vector<std::string> calls;
    void canvasWillDisplay(std::optional<std::string> const& hook) override {
        calls.push_back("canvas " + hook.value_or("(null)"));
    }
    void canvasWillClose() override { calls.push_back("canvas closed"); }
    void takeoverWillDisplay(std::optional<std::string> const& hook) override {
        calls.push_back("takeover " + hook.value_or("(null)"));
    }
    void takeoverWillClose() override { calls.push_back("takeover closed"); }
};

TEST_F(KestrelAdLoopTest, ResignActiveClosesCanvasAndTakeover) {
    parseViewsReply(3);
    KestrelAdLoop::setAdLoopEnabled(true);
    SurfaceDelegate delegate;
    // Set before the first surface opens, so that its display callback is recorded too.
    KestrelAdLoop::setAdLoopDelegate(&delegate);
    KestrelAdLoop::openCatalog("banner", "portrait", false);
    auto* canvas = KestrelAdCanvasViewController::getOpenCanvasController();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->clickAction(), 1);
    // An ad without a canvas ID, or with 0, need not be in canvas mode; one with a real ID must
    // be.
    EXPECT_TRUE(canvas->isCanvasMode() || canvas->ad()->canvasId().value_or(0) == 0);
    EXPECT_EQ(canvas->adImpression()->adFormat(), 2);
    EXPECT_EQ(canvas->adImpression()->hook(), "banner");
    ASSERT_TRUE(canvas->webUrl());
    EXPECT_EQ(canvas->webUrl()->rfind("http://ads.test/getCanvas.do?", 0), 0u);
    EXPECT_EQ(canvas->appStoreUrl()->rfind("http://ads.test/getIPhoneApp.do?", 0), 0u);
    // Opened while the canvas is still up, so that resigning has two surfaces to close.
    KestrelAdLoop::openTakeover("banner", "portrait", nullptr, "10 coins", std::nullopt);
    auto* takeover = KestrelAdTakeOverViewController::getOpenTakeOverController();
    ASSERT_TRUE(takeover);
    EXPECT_EQ(takeover->adImpression()->adFormat(), 4);
    EXPECT_EQ(takeover->rewardMessage(), "10 coins");
    // The hook names of the further apps are built from their position, here 3.
    EXPECT_EQ(takeover->subAdHook(3), "Kestrel_Canvas_Hook_3");
    EXPECT_FALSE(takeover->subAd(1)) << "a phone has no further apps";
    EXPECT_EQ(takeover->view()->window(), KestrelAdTakeOverViewController::takeOverWindow());
    ui::Application::sharedApplication().resignActive();
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
    EXPECT_FALSE(KestrelAdTakeOverViewController::getOpenTakeOverController());
    EXPECT_TRUE(window->isKeyWindow());
    // The surfaces close in the reverse of the order they opened: the takeover on top goes first,
    // then the canvas beneath it.
    EXPECT_EQ(delegate.calls,
        (std::vector<std::string> {
            "canvas banner", "takeover banner", "takeover closed", "canvas closed"}));
}

TEST_F(KestrelAdLoopTest, TakeoverOnATabletCarriesTheFurtherApps) {
    // Set before the takeover is opened, because a phone gets no further apps.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    // The number says how many further-app hooks the reply contains. With 2, positions 1 and 2 are
    // filled and 3 is empty; with 0, all three are empty and the takeover still opens.
    for (int hooks : {2, 0}) {
        parseViewsReply(hooks);
        KestrelAdLoop::setAdLoopEnabled(true);
        KestrelAdLoop::openTakeover("banner", "portrait", nullptr, std::nullopt, std::nullopt);
        auto* takeover = KestrelAdTakeOverViewController::getOpenTakeOverController();
        ASSERT_TRUE(takeover) << hooks;
        EXPECT_EQ(bool(takeover->subAd(1)), hooks >= 1) << hooks;
        EXPECT_EQ(bool(takeover->subAd(2)), hooks >= 2) << hooks;
        EXPECT_FALSE(takeover->subAd(3)) << hooks;
        EXPECT_EQ(bool(takeover->iconButton(2)), hooks >= 2) << hooks;
        // Closes this round's takeover, so the next one is built from the new reply.
        EXPECT_TRUE(closeSurfaces());
    }
}

TEST_F(KestrelAdLoopTest, NoAdOpensNothing) {
    // With 0 the reply has no ad for Kestrel_Canvas_Hook_1, although the name itself is valid.
    parseViewsReply(0);
    KestrelAdLoop::setAdLoopEnabled(true);
    KestrelAdLoop::openCatalog("Kestrel_Canvas_Hook_1", "portrait", false);
    KestrelAdLoop::openTakeover(
        "Kestrel_Canvas_Hook_1", "portrait", nullptr, std::nullopt, std::nullopt);
    EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController());
    EXPECT_FALSE(KestrelAdTakeOverViewController::getOpenTakeOverController());
    // Having no ad is not a misuse of the interface, so unlike a blank hook it passes without an
    // alert.
    EXPECT_EQ(takeAlert(), "");
}

}

namespace {

TEST_F(KestrelAdLoopTest, TheCatalogLogsNeitherTheKeyNorTheCookie) {
    parseViewsReply(0);
    // Starts a session with a distinctive key that can be searched for in the log.
    startSession("SECRETKEY");
    KestrelAdLoop::setAdLoopEnabled(true);
    analytics::KestrelUtil::setDebugLogEnabled(true);
    // Capturing begins before the catalog opens, so the message about the clicked address is
    // included.
    test::LogCapture log;
    KestrelAdLoop::openCatalog("banner", "portrait", false);
    auto* canvas = KestrelAdCanvasViewController::getOpenCanvasController();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->webUrl());
    // Makes sure the key really is part of the address; if it were not, its absence from the log
    // would prove nothing.
    EXPECT_NE(canvas->webUrl()->find("apik=SECRETKEY"), std::string::npos);
    // The failure is reported by calling the callback directly, with an error that holds the full
    // address, key included. The message logged for it must not pass that on.
    canvas->didFailLoadWithError(*canvas->webView(),
        foundation::URLError::make(foundation::URLError::CannotFindHost, *canvas->webUrl()));
    // The logged address stops before the "?", which drops the whole query and with it the key and
    // the cookie.
    EXPECT_TRUE(log.contains("KestrelAdLoop: Click url[http://ads.test/getCanvas.do]"));
    EXPECT_TRUE(log.contains("Kestrel: fail to load canvas screen"));
    auto cookie = canvas->ad()->adCookieString();
    for (auto const& line : log.lines()) {
        EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
        // An empty string is found in every line at position 0, so an ad without a cookie has to
        // skip this check.
        if (!cookie.empty()) {
            EXPECT_EQ(line.find(cookie), std::string::npos) << line;
        }
    }
    // The debug switch is static and would otherwise stay on for later tests.
    analytics::KestrelUtil::setDebugLogEnabled(false);
    EXPECT_TRUE(closeSurfaces());
}

}

TEST_F(KestrelAdLoopTest, TheSharedInstancesResetForgetsTheServiceAndTheProperties) {
    using ads::kestrel::KestrelAdProperties;
    KestrelAdLoop::setAdServiceBaseURL("http://ads.test");
    // Set apart from the base address, so the reset has to clear both a derived and a directly
    // given address.
    KestrelAdLoop::setCanvasURL("http://other.test/canvas");
    KestrelAdProperties::setBannerRefreshInSeconds(45);
    KestrelAdProperties::setPortraitAdsMaxShown(9);
    // The values below must come from fresh instances: no addresses at all, and the defaults 20
    // and 5 in place of 45 and 9.
    base::resetSharedInstances();
    EXPECT_FALSE(KestrelAdLoop::canvasURL());
    EXPECT_FALSE(KestrelAdLoop::landscapeCanvasURL());
    EXPECT_FALSE(KestrelAdLoop::appStoreURL());
    EXPECT_EQ(KestrelAdProperties::getBannerRefreshInSeconds(), 20u);
    EXPECT_EQ(KestrelAdProperties::getPortraitAdsMaxShown(), 5);
}
