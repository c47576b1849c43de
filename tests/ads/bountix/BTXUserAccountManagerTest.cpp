/*
 * Checks the balance, spend and award calls of BountixConnect from request to announcement. A
 * reply in XML updates the shared account model and the stored defaults, and then notifications
 * report the result. The fixture records those as text in the order they are posted, with the
 * balance after the name on success and an _ERROR name on failure, so the tests mainly compare
 * that list. The account handles one request at a time: a call made while waitingForResponse()
 * holds is refused, so tests wait for each answer before they make the next call.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXCoreFetcher.hpp>
#include <ads/bountix/BTXUserAccountManager.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/Perform.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/UserDefaults.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using ads::bountix::BountixConnect;
using ads::bountix::BTXUserAccountManager;
using test::HttpResponse;

namespace {

// Builds the reply for a successful request. Passing "" for the currency or the points id yields
// an empty element, which tests that the model keeps its earlier value.
std::string account(
    int points, std::string const& currency = "Gems", std::string const& pointsID = "pid-1") {
    return "<BountixConnectReturnObject><UserAccountObject><OfferPoints>" + std::to_string(points)
        + "</OfferPoints><CurrencyName>" + currency + "</CurrencyName><PointsID>" + pointsID
        + "</PointsID></UserAccountObject></BountixConnectReturnObject>";
}

class BTXUserAccountManagerTest : public test::BountixTest {
protected:
    BTXUserAccountManagerTest() {
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        BountixConnect::setCurrencyMultiplier(1.0f);
    }

    static BTXUserAccountManager& manager() {
        return BTXUserAccountManager::sharedBTXUserAccountManager();
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    // The value of a query parameter of the server's request.
    static std::string parameter(test::HttpRequest const& request, std::string const& key) {
        for (auto const& pair : foundation::componentsSeparatedBy(request.query, "&"))
            if (pair.rfind(key + "=", 0) == 0)
                return pair.substr(key.size() + 1);
        return {};
    }
};

}

TEST_F(BTXUserAccountManagerTest, FirstLaunchUsesTheDefaultCurrencyAndTheUserID) {
    // No reply has arrived yet, so the model holds its starting values, with the user ID standing
    // in for the points id. The defaults are already written at this stage.
    auto* model = manager().userAccountModelObj();
    EXPECT_EQ(model->currencyName(), "Points");
    EXPECT_EQ(model->pointsID(), "install-0001");
    EXPECT_EQ(model->offerPoints(), 0);
    EXPECT_EQ(defaults().stringForKey("BTX_CURRENCY_KEY_NAME"), "Points");
    EXPECT_EQ(defaults().integerForKey("BTX_POINTS_DELTA_KEY_NAME"), 0);
}

TEST_F(BTXUserAccountManagerTest, BalanceSpendAndAwardAnnounceInOrder) {
    primary.route("GET", "/get_vg_store_items/user_account", HttpResponse::text(account(25)));
    primary.route("GET", "/points/spend", HttpResponse::text(account(0)));
    primary.route("GET", "/points/award", HttpResponse::text(account(5)));
    BountixConnect::getOfferPoints();
    // The flag is up as soon as the call returns, before the run loop has handled any answer.
    EXPECT_TRUE(manager().waitingForResponse());
    // The counts 2, 3 and 5 are running totals. Each wait also lets the account become free, since
    // a call made too early would be refused.
    ASSERT_TRUE(waitForNotifications(2));
    BountixConnect::spendOfferPoints(25);
    ASSERT_TRUE(waitForNotifications(3));
    BountixConnect::awardOfferPoints(5);
    ASSERT_TRUE(waitForNotifications(5));
    // The earned notice comes first, and only when the balance rises: 0 to 25 earns 25, 25 to 0
    // earns nothing, 0 to 5 earns 5.
    EXPECT_EQ(notifications,
        std::vector<std::string>(
            {"BTX_OFFER_POINTS_EARNED_NOTIFICATION 25", "BTX_OFFER_POINTS_RESPONSE_NOTIFICATION 25",
                "BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION 0",
                "BTX_OFFER_POINTS_EARNED_NOTIFICATION 5",
                "BTX_AWARD_OFFER_POINTS_RESPONSE_NOTIFICATION 5"}));
    EXPECT_FALSE(manager().waitingForResponse());
    EXPECT_EQ(defaults().stringForKey("BTX_POINTS_KEY_NAME"), "5");
    EXPECT_EQ(defaults().stringForKey("BTX_POINT_ID_KEY_NAME"), "pid-1");
    EXPECT_EQ(defaults().stringForKey("BTX_CURRENCY_KEY_NAME"), "Gems");
    // The stored delta is the latest gain, 5, and not a sum with the earlier 25.
    EXPECT_EQ(defaults().integerForKey("BTX_POINTS_DELTA_KEY_NAME"), 5);

    auto requests = primary.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(parameter(requests[0], "publisher_user_id"), "install-0001");
    EXPECT_EQ(parameter(requests[1], "offer_points"), "25");
    auto const& award = requests[2];
    EXPECT_EQ(parameter(award, "offer_points"), "5");
    auto guid = parameter(award, "guid");
    // The guid is new for each award, so only its length can be foretold: a UUID in text form has
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_EQ(parameter(award, "timestamp"), TimeStamp);
    // The verifier is computed again from the same timestamp and amount and the guid read from the
    // request, so it matches only if those were the values signed.
    EXPECT_EQ(parameter(award, "verifier"),
        BountixConnect::BTXSHA256CommonParamsWithTimeStamp(TimeStamp, 5, guid));
}

TEST_F(BTXUserAccountManagerTest, ASpendStartedInsideTheBalanceHandlerIsRefused) {
    primary.route("GET", "/get_vg_store_items/user_account", HttpResponse::text(account(12)));
    primary.route("GET", "/points/spend", HttpResponse::text(account(0)));
    // The handler runs while the balance request still counts as in progress, so the spend inside
    // it fails at once. It listens only for the balance answer, so the later spend's own answer
    // does not start it again.
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        "BTX_OFFER_POINTS_RESPONSE_NOTIFICATION", [&](foundation::Notification const&) {
            BountixConnect::spendOfferPoints(12);
            // One run-loop turn later the account is free again.
            foundation::performAfterDelay(
                nullptr, [] { BountixConnect::spendOfferPoints(12); }, 0);
        });
    BountixConnect::getOfferPoints();
    ASSERT_TRUE(waitForNotifications(4));
    EXPECT_EQ(notifications,
        std::vector<std::string>(
            {"BTX_OFFER_POINTS_EARNED_NOTIFICATION 12", "BTX_OFFER_POINTS_RESPONSE_NOTIFICATION 12",
                "BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION_ERROR",
                "BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION 0"}));
    // The balance and the deferred spend make two requests; the refused spend never reached the
    // server.
    EXPECT_EQ(primary.requestCount(), 2u);
}

TEST_F(BTXUserAccountManagerTest, FailedRequestsAnnounceTheirErrorAndLeaveTheModel) {
    struct Case {
        char const* name;
        HttpResponse answer;
    };
    // An error message, a reply without an account, a good body under status 500 and a body of
    // another kind all have to end alike. The 500 carries 99 points, so reading its body in spite
    // of the status would show up in the model.
    Case const cases[] {
        {"refused",
            HttpResponse::text("<BountixConnectReturnObject><ErrorMessage>no funds"
                               "</ErrorMessage></BountixConnectReturnObject>")},
        {"no account", HttpResponse::text("<BountixConnectReturnObject/>")},
        {"server error", HttpResponse::text(account(99), 500)},
        {"foreign", HttpResponse::text("<html>down</html>")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        primary.route("GET", "/points/spend", c.answer);
        BountixConnect::spendOfferPoints(10);
        ASSERT_TRUE(waitForNotifications(1));
        EXPECT_EQ(notifications,
            std::vector<std::string>({"BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION_ERROR"}));
        // A failure must free the account too, or the next case's spend would be refused without a
        // request.
        EXPECT_FALSE(manager().waitingForResponse());
        EXPECT_EQ(manager().userAccountModelObj()->offerPoints(), 0);
    }
}

TEST_F(BTXUserAccountManagerTest, ModelUpdatesKeepWhatTheReplyLacks) {
    // Starts from 40 points with a name and an id, so that the second reply has something to fall
    // below and to leave in place.
    primary.route("GET", "/get_vg_store_items/user_account", HttpResponse::text(account(40)));
    BountixConnect::getOfferPoints();
    ASSERT_TRUE(waitForNotifications(2));
    // A lower balance, an empty currency name and an empty points id.
    notifications.clear();
    primary.route(
        "GET", "/get_vg_store_items/user_account", HttpResponse::text(account(15, "", "")));
    BountixConnect::getOfferPoints();
    // Falling from 40 to 15 is no gain, so a single notice is expected and the earned one is
    // absent.
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(
        notifications, std::vector<std::string>({"BTX_OFFER_POINTS_RESPONSE_NOTIFICATION 15"}));
    auto* model = manager().userAccountModelObj();
    EXPECT_EQ(model->currencyName(), "Gems");
    EXPECT_EQ(model->pointsID(), "pid-1");
    // A drop does not touch the stored delta, so the gain of 40 from the first reply is still
    // there.
    EXPECT_EQ(defaults().integerForKey("BTX_POINTS_DELTA_KEY_NAME"), 40);
    // A new launch compares against the stored balance.
    BTXUserAccountManager::resetShared();
    // The new manager reads 15 and Gems from the stored defaults without a request, and sets the
    // delta back to 0.
    EXPECT_EQ(manager().userAccountModelObj()->offerPoints(), 15);
    EXPECT_EQ(manager().userAccountModelObj()->currencyName(), "Gems");
    EXPECT_EQ(defaults().integerForKey("BTX_POINTS_DELTA_KEY_NAME"), 0);
}

TEST_F(BTXUserAccountManagerTest, StartUpConnectAsksForTheBalance) {
    primary.route("GET", "/connect", HttpResponse::text("<ok/>"));
    primary.route("GET", "/get_vg_store_items/user_account", HttpResponse::text(account(3)));
    BountixConnect::requestBountixConnect(AppID, SecretKey);
    ASSERT_TRUE(waitForNotifications(3));
    // The connect and balance announcements may come in either order, so the list is sorted before
    // it is compared.
    std::sort(notifications.begin(), notifications.end());
    EXPECT_EQ(notifications,
        std::vector<std::string>({"BTX_Connect_Success", "BTX_OFFER_POINTS_EARNED_NOTIFICATION 3",
            "BTX_OFFER_POINTS_RESPONSE_NOTIFICATION 3"}));
}

// A spend or an award the server may have applied is never sent again: not by the
// transport on a dropped kept-alive connection, nor to the fallback host after it
// reached the primary one. Only a primary that could not be reached at all sends it
// to the fallback; a balance, which changes nothing, may still be asked again.
TEST_F(BTXUserAccountManagerTest, ASpendOrAwardThatMayHaveReachedTheServerIsNeverSentAgain) {
    struct Case {
        char const* name;
        char const* path;
        bool primaryDown;
        std::size_t toPrimary; // at least, for a balance
        std::size_t toFallback;
        char const* announced;
    };
    // A dropped connection leaves it open whether the server acted, so spends and awards stop at
    // one request and report an error. With the primary out of reach, the fallback gets the one
    // request and its answer of 0 is announced. The balance may go on to the fallback even after a
    // drop.
    Case const cases[] = {
        {"spend dropped", "/points/spend", false, 1, 0,
            "BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION_ERROR"},
        {"award dropped", "/points/award", false, 1, 0,
            "BTX_AWARD_OFFER_POINTS_RESPONSE_NOTIFICATION_ERROR"},
        {"spend with the primary down", "/points/spend", true, 0, 1,
            "BTX_SPEND_OFFER_POINTS_RESPONSE_NOTIFICATION 0"},
        {"award with the primary down", "/points/award", true, 0, 1,
            "BTX_AWARD_OFFER_POINTS_RESPONSE_NOTIFICATION 0"},
        {"balance dropped", "/get_vg_store_items/user_account", false, 1, 1,
            "BTX_OFFER_POINTS_RESPONSE_NOTIFICATION 0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Servers of their own, so a kept-alive connection is the one warmed here.
        test::LoopbackServer first {test::LoopbackServer::Tls::Trusted};
        test::LoopbackServer second {test::LoopbackServer::Tls::Trusted};
        ads::bountix::BTXConfiguration configuration = ads::bountix::BTXConfiguration::current();
        // Port 1 on the loopback address is expected to refuse the connection, so the request
        // certainly never reaches a primary server.
        configuration.primaryHost = c.primaryDown ? "https://127.0.0.1:1" : first.baseURL();
        configuration.fallbackHost = second.baseURL();
        ads::bountix::BTXConfiguration::setUp(configuration);
        BTXUserAccountManager::resetShared();

        // The fallback is able to answer the path in every case, so a spend wrongly sent again
        // would succeed there and be counted, not go unnoticed.
        for (auto* server : {&first, &second}) {
            server->route("GET", "/warm", HttpResponse::text("ok"));
            server->route("GET", c.path, HttpResponse::text(account(0)));
        }
        if (!c.primaryDown) {
            // A request answered first leaves the connection kept alive; then the server
            // acts on the next one and drops the connection without answering.
            first.route("GET", c.path, HttpResponse::dropped());
            auto warm = ads::bountix::BTXCoreFetcher::create();
            warm->baseURL = first.url("/warm");
            bool warmed = false;
            warm->fetchAsynchronouslyWithCompletionInvocation([&](auto&) { warmed = true; });
            // The warming request must be complete before the real one starts; otherwise there
            // would be no idle connection to reuse.
            ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return warmed; }, 10));
        }
        notifications.clear();
        std::string path = c.path;
        if (path == "/points/spend")
            BountixConnect::spendOfferPoints(10);
        else if (path == "/points/award")
            BountixConnect::awardOfferPoints(10);
        else
            BountixConnect::getOfferPoints();
        // Waits for the account to become free, not for a number of notices, because a dropped
        // request may first go on to the fallback.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return !manager().waitingForResponse(); }, 20));
        ASSERT_FALSE(notifications.empty());
        EXPECT_EQ(notifications.back(), c.announced);
        // Counts by path, which leaves the warming request out.
        auto count = [&](test::LoopbackServer const& server) {
            std::size_t found = 0;
            for (auto const& request : server.requests())
                found += request.path == c.path;
            return found;
        };
        // Spends and awards need the exact number. For a balance the transport may itself repeat a
        // dropped request, so the primary can see it more than once.
        if (path.find("/points/") == 0)
            EXPECT_EQ(count(first), c.toPrimary);
        else
            EXPECT_GE(count(first), c.toPrimary);
        EXPECT_EQ(count(second), c.toFallback);
    }
}
