/*
 * Feeds featured-app replies to the manager and checks which are shown, how the counter database
 * limits repeats, and how a request ends in a notification. The display-limit tests skip the
 * network: receive() parses a reply built by featuredReply(), hands its app node to the manager,
 * and the fixture's observer appends the outcome to shown. The last test goes through an HTTP
 * route and the run loop instead. The managers are shared objects, so the fixture drops them
 * around each test, while the counter file in Documents outlives such a drop.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXFeaturedApp.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/BuildPaths.hpp>
#include <toolkit/xml/XDoc.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using ads::bountix::BountixConnect;
using ads::bountix::BTXFeaturedAppDBManager;
using ads::bountix::BTXFeaturedAppManager;
using ads::bountix::BTXFeaturedAppModel;
using test::HttpResponse;
using toolkit::xml::XDoc;

namespace {

// The store id goes into the XML unescaped, so it must not hold markup characters. Tests that need
// quotes in an id set it on a model directly. Without the medium icon the whole element is left
// out, not merely emptied.
std::string featuredReply(std::string const& storeID, bool withMediumIcon = true) {
    return "<BountixConnectReturnObject><OfferArray><BountixApp><Cost>Free</Cost><StoreID>"
        + storeID
        + "</StoreID><Name>Other Game</Name><Description>Fun</Description><Amount>25</Amount>"
          "<IconURL>https://icons/1.png</IconURL>"
        + (withMediumIcon ? "<MediumIconURL>https://icons/2.png</MediumIconURL>" : "")
        + "<RedirectURL>https://store/app</RedirectURL><FullScreenAdURL>https://ads/full</"
          "FullScreenAdURL></BountixApp></OfferArray></BountixConnectReturnObject>";
}

// The bundle holds the shipped seed counter database; every featured-app notification is kept
// with the name of the model it carried ("" for none).
class BTXFeaturedAppTest : public test::BountixTest {
protected:
    // The seed must lie in the bundle before the managers are dropped and made anew, because a
    // database manager that finds no seed counts nothing. The observer comes last, when the
    // members it writes to are ready.
    BTXFeaturedAppTest() {
        std::filesystem::create_directories(bundle);
        foundation::Bundle::setMainBundlePath(bundle.string());
        std::filesystem::copy_file(
            std::filesystem::path(build_paths::resourcesDir()) / "featured_app.sql",
            bundle / "featured_app.sql");
        reset();
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        observation_ = foundation::NotificationCenter::defaultCenter().observe(
            ads::bountix::BTXFeaturedAppResponseNotification,
            [this](foundation::Notification const& notification) {
                // The notification carries an untyped object, so the cast relies on this
                // notification being posted with a featured-app model or null. The name is copied
                // at once and the pointer is not kept.
                auto const* model = static_cast<BTXFeaturedAppModel const*>(notification.object());
                auto const* info = notification.userInfo().dictionary();
                shown.push_back(model ? model->name : "");
                if (model && info) {
                    EXPECT_EQ(info->objectForKey("storeID").stringValue(), model->storeID);
                }
                // Model and user info come as a pair: a shown app has both, a refusal has neither.
                EXPECT_EQ(model == nullptr, info == nullptr);
            });
    }
    ~BTXFeaturedAppTest() override {
        // The observer captures this, so it is cancelled before the members go away and before the
        // managers are torn down.
        observation_.cancel();
        reset();
        foundation::Bundle::setMainBundlePath({});
    }
    // Stands in for a process restart: in-memory state such as the display count goes back to its
    // default, but the counters already written to Documents stay.
    static void reset() {
        BTXFeaturedAppManager::resetShared();
        BTXFeaturedAppDBManager::resetShared();
    }

    static BTXFeaturedAppManager& manager() {
        return BTXFeaturedAppManager::sharedBTXFeaturedAppManager();
    }
    static BTXFeaturedAppDBManager& database() {
        return BTXFeaturedAppDBManager::sharedBTXFeaturedAppDBManager();
    }
    // The manager reads a reply naming that store id, as if it came from the service.
    static void receive(std::string const& storeID) {
        // The document stays in a local until the manager returns, since app is a bare pointer
        // obtained from its root element.
        auto document = XDoc::xdocWithXMLString(featuredReply(storeID));
        auto const* app = ads::bountix::BTXFeaturedAppRequestHandler::featuredAppOfReply(
            document->rootXMLElement());
        ASSERT_TRUE(app);
        manager().fetchResponseSuccessWithData(app, 0);
    }

    std::filesystem::path bundle {dir.path() / "bundle"};
    std::vector<std::string> shown;

private:
    foundation::ObservationToken observation_;
};

}

TEST_F(BTXFeaturedAppTest, EachStoreIDIsHandedOutAsOftenAsTheDisplayCountAllows) {
    struct Case {
        char const* name;
        std::optional<int> displayCount;
        int shownOf12;
        int storedCount;
    };
    // Twelve replies exceed the highest limit tried, 10, so both the shown and the refused stretch
    // appear. Limits of 0 and -1 mean no limit: all 12 are shown and the stored count stays at 1,
    // the value from the first showing. With no limit set the default of 5 applies.
    for (auto const& c : {Case {"10", 10, 10, 10}, Case {"1", 1, 1, 1}, Case {"0", 0, 12, 1},
             Case {"-1", -1, 12, 1}, Case {"default", std::nullopt, 5, 5}}) {
        SCOPED_TRACE(c.name);
        // Counters survive reset(), so each case needs its own store id to start from zero.
        std::string storeID = std::string("store-") + c.name;
        reset();
        // The default case sets nothing, which also proves that reset() discarded the -1 of the
        // case before it.
        if (c.displayCount)
            BountixConnect::setFeaturedAppDisplayCount(*c.displayCount);
        shown.clear();
        int count = 0;
        for (int i = 0; i < 12; ++i) {
            receive(storeID);
            // This reads the outcome of the reply just received, which works because the
            // notification is delivered before receive() returns.
            count += !shown.empty() && shown.back() == "Other Game";
        }
        // A refused reply still posts a notification, with no model, so the total is 12 whatever
        // the limit.
        EXPECT_EQ(shown.size(), 12u);
        EXPECT_EQ(count, c.shownOf12);
        // Shown first, refused after.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(shown[i], i < c.shownOf12 ? "Other Game" : "") << i;
        EXPECT_EQ(database().getDisplayedCountForStoreID(storeID), c.storedCount);
        // A refusal also clears the manager's current model. With a limit of 10 the twelfth reply
        // is refused and the model is null; with no limit the last one remains.
        EXPECT_EQ(manager().featuredAppModelObj() != nullptr, c.shownOf12 == 12);
    }
}

TEST_F(BTXFeaturedAppTest, TheApplicationsOwnIDIsAlwaysShownAndTheCountersLastAcrossLaunches) {
    BountixConnect::setFeaturedAppDisplayCount(1);
    // The limit is 1, yet the application's own id gets through three times, so that id is exempt
    // from counting out.
    for (int i = 0; i < 3; ++i)
        receive(AppID);
    EXPECT_EQ(shown, std::vector<std::string>(3, "Other Game"));
    receive("other");
    // A new process: the counter file in Documents is kept, the seed not copied again.
    reset();
    // The limit lives in the dropped manager and has to be set again. The stored count of "other"
    // is already 1, so this first reply after the restart is refused.
    BountixConnect::setFeaturedAppDisplayCount(1);
    shown.clear();
    receive("other");
    EXPECT_EQ(shown, std::vector<std::string>({""}));
    EXPECT_EQ(database().currentDBPath(),
        (std::filesystem::path(foundation::Sandbox::documentsPath()) / "featured_app.sql")
            .string());
    // Opening the bundle's seed directly still gives 0 for "other": counts go to the copy in
    // Documents and the shipped file stays unchanged.
    EXPECT_EQ(BTXFeaturedAppDBManager::create((bundle / "featured_app.sql").string(), "")
                  ->getDisplayedCountForStoreID("other"),
        0);
}

TEST_F(BTXFeaturedAppTest, AStoreIDIsStoredAndMatchedAsTextNeverRunAsSQL) {
    // A null node yields a usable blank model, which lets the test set ids that could not pass
    // through the XML helper.
    auto hostile = BTXFeaturedAppModel::initWithXDoc(nullptr);
    for (std::string id : {"x'); DROP TABLE featured_apps;--", "o'brien", "a' OR '1'='1"}) {
        SCOPED_TRACE(id);
        hostile->storeID = id;
        EXPECT_TRUE(database().addApp(*hostile));
        // Adding stores a count of 1 and refuses a duplicate id without changing it, so the single
        // increment that follows gives 2.
        EXPECT_FALSE(database().addApp(*hostile)) << "a second row for the same id";
        EXPECT_TRUE(database().incrementDisplayedCountForStoreID(id));
        EXPECT_EQ(database().getDisplayedCountForStoreID(id), 2);
    }
    auto plain = BTXFeaturedAppModel::initWithXDoc(nullptr);
    // "x" is the part of the first id before its quote. Its own count of 1 shows that the two are
    // separate rows.
    plain->storeID = "x";
    EXPECT_TRUE(database().addApp(*plain));
    EXPECT_EQ(database().getDisplayedCountForStoreID("x"), 1);
    EXPECT_EQ(database().getDisplayedCountForStoreID("a' OR '1'='1"), 2);
    // Pasted into a query, this id would make the condition true for every row; matched as text it
    // finds none and gives 0.
    EXPECT_EQ(database().getDisplayedCountForStoreID("nobody' OR '1'='1"), 0);
}

TEST_F(BTXFeaturedAppTest, WithoutADatabaseEveryAppIsShownAndNothingIsCounted) {
    // The seed goes before the first reply, so there is nothing to copy into Documents. The limit
    // of 1 then has no count to compare with, and all three replies are shown.
    std::filesystem::remove(bundle / "featured_app.sql");
    reset();
    BountixConnect::setFeaturedAppDisplayCount(1);
    for (int i = 0; i < 3; ++i)
        receive("lonely");
    EXPECT_EQ(shown, std::vector<std::string>(3, "Other Game"));
    EXPECT_FALSE(std::filesystem::exists(database().currentDBPath()));
    EXPECT_EQ(database().getDisplayedCountForStoreID("lonely"), 0);
}

TEST_F(BTXFeaturedAppTest, TheModelTakesEveryFieldAndLeavesMissingOnesEmpty) {
    auto full = XDoc::xdocWithXMLString(featuredReply("s1"));
    auto model = BTXFeaturedAppModel::initWithXDoc(
        ads::bountix::BTXFeaturedAppRequestHandler::featuredAppOfReply(full->rootXMLElement()));
    EXPECT_EQ(model->cost, "Free");
    EXPECT_EQ(model->storeID, "s1");
    EXPECT_EQ(model->name, "Other Game");
    EXPECT_EQ(model->description, "Fun");
    EXPECT_EQ(model->amount, 25);
    EXPECT_EQ(model->iconURL, "https://icons/1.png");
    // The model's large icon is filled from the reply's MediumIconURL element.
    EXPECT_EQ(model->largeIconURL, "https://icons/2.png");
    EXPECT_EQ(model->redirectURL, "https://store/app");
    EXPECT_EQ(model->fullScreenAdURL, "https://ads/full");
    // The reply has no element for this limit, and a missing number reads as 0, as a missing text
    // reads as empty.
    EXPECT_EQ(model->maxTimesToDisplayThisApp, 0);
    EXPECT_EQ(model->dictionary()->objectForKey("amount").intValue(), 25);

    auto partial = XDoc::xdocWithXMLString(featuredReply("s2", false));
    EXPECT_EQ(BTXFeaturedAppModel::initWithXDoc(
                  ads::bountix::BTXFeaturedAppRequestHandler::featuredAppOfReply(
                      partial->rootXMLElement()))
                  ->largeIconURL,
        "");
    // The app is looked up through OfferArray and then BountixApp. An app directly under the root
    // does not count, and an empty array gives null just like an empty root.
    for (char const* reply : {"<BountixConnectReturnObject/>",
             "<BountixConnectReturnObject><BountixApp/></BountixConnectReturnObject>",
             "<BountixConnectReturnObject><OfferArray/></BountixConnectReturnObject>"}) {
        auto document = XDoc::xdocWithXMLString(reply);
        EXPECT_EQ(ads::bountix::BTXFeaturedAppRequestHandler::featuredAppOfReply(
                      document->rootXMLElement()),
            nullptr)
            << reply;
    }
}

TEST_F(BTXFeaturedAppTest, ARequestAsksForThePublishersAppAndAFailureDoesNotEndLaterRequests) {
    // A well-formed reply without an app counts as a failure here and is announced with a null
    // model, which shown records as an empty name.
    primary.route(
        "GET", "/get_offers/featured", HttpResponse::text("<BountixConnectReturnObject/>"));
    BountixConnect::getFeaturedAppWithCurrencyID("gems");
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !shown.empty(); }, 20));
    EXPECT_EQ(shown, std::vector<std::string>({""}));
    ASSERT_EQ(primary.requestCount(), 1u);
    auto query = primary.requests()[0].query;
    EXPECT_NE(query.find("app_id=" + std::string(AppID)), std::string::npos) << query;
    EXPECT_NE(query.find("&publisher_user_id=install-0001&currency_id=gems"), std::string::npos)
        << query;

    // The next request is sent, and its answer shown.
    primary.route("GET", "/get_offers/featured", HttpResponse::text(featuredReply("s9")));
    BountixConnect::getFeaturedApp();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return shown.size() == 2; }, 20));
    EXPECT_EQ(shown.back(), "Other Game");
    ASSERT_EQ(primary.requestCount(), 2u);
    // The currency of the first request does not carry over: a plain request sends no currency_id
    // at all.
    EXPECT_EQ(primary.requests()[1].query.find("currency_id"), std::string::npos);
    EXPECT_EQ(database().getDisplayedCountForStoreID("s9"), 1);
}
