// The daily bonus of wheel tokens against a loopback game server's clock: the days
// counted, the bonus granted by a loaded wheel, the check registered once, and no
// bonus without a server date.

#include "WheelFixture.hpp"

#include <foundation/DateFormatter.hpp>
#include <foundation/Dates.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/progression/Base64.hpp>
#include <game/progression/NetworkTime.hpp>
#include <game/shell/ServerConfig.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Application.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace test {
namespace {

using game::LuckyWheelViewController;
using game::NetworkTime;

constexpr double day = 86400;
// Serves as both the server's answer and the source of now(), so expected times never depend on
// the machine's clock.
constexpr char const* serverTime = "2012-03-10 12:00:00";

// Points the game at a loopback server and records each daily bonus announcement. The host
// variable and the time route are set in the constructor, before a test can start a fetch.
class LuckyWheelBonusTest : public WheelFixture {
protected:
    LuckyWheelBonusTest() {
        setenv(game::ServerConfig::gameServerHostVariable,
            ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        serve(serverTime);
        observation = foundation::NotificationCenter::defaultCenter().observe(
            LuckyWheelViewController::DailyBonusDidReceiveNotification,
            [this](foundation::Notification const& notification) {
                auto info = notification.userInfo().dictionaryRef();
                // An announcement can come without user info, as one test posts it, and is still
                // recorded.
                if (!info)
                    info = base::Dictionary::create();
                // The badge is read while the announcement is being delivered, because a wheel
                // that grants the bonus leaves it at 0 afterwards.
                posts.push_back({info->objectForKey("LuckyWheelDailyBonusDay_Key").intValue(),
                    info->objectForKey("LuckyWheelDailyBonusCredit_Key").intValue(),
                    ui::Application::sharedApplication().applicationIconBadgeNumber()});
            });
    }
    ~LuckyWheelBonusTest() override {
        // Lets running fetches finish before the host variable and the server go away.
        waitForFetches();
        unsetenv(game::ServerConfig::gameServerHostVariable);
    }

    void serve(std::string const& text) {
        server.route("GET", "/time.php", HttpResponse::text(game::encodeBase64(text), 200));
    }
    // Runs the main loop, where the answers are handled, until no fetch is left or ten seconds
    // have passed; false means that it timed out.
    static bool waitForFetches() {
        return foundation::RunLoop::main().runUntil(
            [] { return NetworkTime::sharedManager().fetchesInFlight() == 0; }, 10);
    }
    void check() {
        LuckyWheelViewController::checkDailyBonus();
        // A failed assertion here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(waitForFetches());
    }
    static double now() {
        return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(serverTime)->seconds;
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    static int badge() { return ui::Application::sharedApplication().applicationIconBadgeNumber(); }

    struct Post {
        int days;
        int tokens;
        int badge;
    };

    LoopbackServer server;
    foundation::ObservationToken observation;
    std::vector<Post> posts;
};

}

TEST_F(LuckyWheelBonusTest, WholeDaysOnTheServersClockAreGrantedUpToFive) {
    struct Case {
        char const* name;
        double sinceLastBonus;
        int days;
        double movedBy;
    };
    // 3 days 5 hours grant 3 and move the last bonus time by 3 days, so the 5 hours count towards
    // the next one. 9 days are capped at 5 tokens, yet the time moves by all 9, so the other 4 are
    // not paid later. Less than a day grants nothing and moves nothing.
    Case const cases[] = {
        {"3 days 5 hours", 3 * day + 5 * 3600, 3, 3 * day},
        {"9 days", 9 * day, 5, 9 * day},
        {"23 hours 59 minutes", day - 60, 0, 0},
        {"a day less a second", day - 1, 0, 0},
    };
    for (auto const& c : cases) {
        // All cases share one fixture, so records and credit are reset for each; the tracking
        // total is left to add up for the check after the loop.
        posts.clear();
        services.events.clear();
        defaults().setInteger(0, "credit");
        double last = now() - c.sinceLastBonus;
        LuckyWheelViewController::setLastBonusTime(last);
        auto wheel = loadedWheel();
        check();
        if (c.days == 0) {
            EXPECT_TRUE(posts.empty()) << c.name;
        } else {
            ASSERT_EQ(posts.size(), 1u) << c.name;
            EXPECT_EQ(posts[0].days, c.days) << c.name;
            EXPECT_EQ(posts[0].tokens, c.days) << c.name;
            EXPECT_EQ(posts[0].badge, c.days) << c.name;
            ASSERT_EQ(services.events.size(), 1u) << c.name;
            EXPECT_EQ(services.events[0], "Wheel Bonus Earned=" + std::to_string(c.days));
        }
        // The wheel granted what was due: the part of a day already run carries over.
        EXPECT_EQ(wheel->getCredit(), c.days) << c.name;
        EXPECT_EQ(wheel->iCreditLabel()->text(), std::to_string(c.days)) << c.name;
        EXPECT_EQ(LuckyWheelViewController::getLastBonusTime(), last + c.movedBy) << c.name;
        // The announcement carried the number of days as the badge; by now the wheel has granted
        // them and cleared it.
        EXPECT_EQ(badge(), 0) << c.name;
        // The difference is server time minus local time. A second of tolerance covers the local
        // clock running on between the fetch and this line.
        EXPECT_NEAR(
            LuckyWheelViewController::localTimeDifferent(), now() - foundation::now().seconds, 1)
            << c.name;
    }
    EXPECT_EQ(defaults().integerForKey("WHEEL_TRACKING_BONUS_KEY"), 3 + 5);
}

TEST_F(LuckyWheelBonusTest, TheFirstCheckEverFindsOneDayAndStartsTheCount) {
    auto wheel = loadedWheel();
    check();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].days, 1);
    EXPECT_EQ(wheel->getCredit(), 1);
    // With no time stored, the first check counts one day and leaves the last bonus one second
    // before the server's time. The second check then sees a single second, far from a full day,
    // and announces nothing.
    EXPECT_EQ(LuckyWheelViewController::getLastBonusTime(), now() - 1);
    check();
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(LuckyWheelBonusTest, WithoutAServerDateNothingIsCountedOrGranted) {
    // Neither the status nor the body gives a date, so the check has nothing to count from.
    server.route("GET", "/time.php", HttpResponse::text("<html>Server error</html>", 500));
    auto wheel = loadedWheel();
    check();
    EXPECT_FALSE(NetworkTime::cachedDate());
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(defaults().objectForKey("WHEEL_LASTBONUSTIME_KEY").isNull());

    // A bonus announced by someone else is not paid either.
    foundation::NotificationCenter::defaultCenter().postNotification(
        LuckyWheelViewController::DailyBonusDidReceiveNotification);
    // The fixture's own observer recorded the hand-made announcement too; what matters below is
    // that the wheel did not pay for it.
    posts.clear();
    EXPECT_EQ(wheel->getCredit(), 0);
    EXPECT_TRUE(defaults().objectForKey("WHEEL_LASTBONUSTIME_KEY").isNull());
    EXPECT_TRUE(services.events.empty());
}

TEST_F(LuckyWheelBonusTest, ChecksWaitingTogetherAreAnsweredOnce) {
    LuckyWheelViewController::setLastBonusTime(now() - 2 * day);
    LuckyWheelViewController::checkDailyBonus();
    LuckyWheelViewController::checkDailyBonus();
    ASSERT_TRUE(waitForFetches());
    // Each check makes its own request, but they share one registration for the answer. The first
    // answer announces the 2 days and ends the registration, so the second finds nobody waiting.
    EXPECT_EQ(server.requestCount(), 2u);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].days, 2);
    EXPECT_FALSE(LuckyWheelViewController::isObservingServerTime());
}

TEST_F(LuckyWheelBonusTest, OfflineTheCheckWaitsForTheNextFetch) {
    LuckyWheelViewController::setLastBonusTime(now() - 2 * day);
    setOnline(false);
    // Loading the wheel offline already shows the alert, before any check is made.
    auto wheel = loadedWheel();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Daily Bonus");
    EXPECT_EQ(alerts.alerts[0].message, "Internet connection is required to earn daily bonus.");
    check();
    EXPECT_EQ(server.requestCount(), 0u);
    // No request went out, but the check stays registered and is answered by whichever fetch
    // succeeds next.
    EXPECT_TRUE(LuckyWheelViewController::isObservingServerTime());

    setOnline(true);
    // A plain fetch without a new check is enough: the waiting one takes the answer and the wheel
    // receives its 2 tokens.
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForFetches());
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(wheel->getCredit(), 2);
}

TEST_F(LuckyWheelBonusTest, TheWheelChecksWhenItAppearsAndStopsListeningWhenItGoes) {
    LuckyWheelViewController::setLastBonusTime(now() - 2 * day);
    auto wheel = loadedWheel();
    wheel->viewWillAppear(false);
    EXPECT_TRUE(wheel->hasUpdateTimer());
    EXPECT_TRUE(wheel->iWheelLightImageView()->isAnimating());
    wheel->viewDidAppear(false);
    // The test never calls check() up to here; the fetch comes from the wheel appearing.
    ASSERT_TRUE(waitForFetches());
    EXPECT_EQ(wheel->getCredit(), 2);

    wheel->viewWillDisappear(false);
    wheel->viewDidDisappear(false);
    EXPECT_FALSE(wheel->hasUpdateTimer());
    EXPECT_FALSE(wheel->iWheelLightImageView()->isAnimating());
    // Makes 2 days due again. The second announcement is posted, but the wheel has stopped
    // listening, so its credit stays at 2 and does not reach 4.
    LuckyWheelViewController::setLastBonusTime(now() - 2 * day);
    check();
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_EQ(wheel->getCredit(), 2);
}

}
