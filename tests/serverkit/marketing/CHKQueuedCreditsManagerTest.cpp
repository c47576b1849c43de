// Unread credits from the stand-in marketing service.

#include "MarketingFixture.hpp"

#include <foundation/PropertyList.hpp>
#include <toolkit/rest/RLObject.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

using serverkit::CHKQueuedCredits;
using serverkit::CHKQueuedCreditsManager;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

// The ids of credits, to mark them delivered.
std::vector<std::uint64_t> identifiers(std::vector<base::Ref<CHKQueuedCredits>> const& credits) {
    std::vector<std::uint64_t> found;
    for (auto const& credit : credits)
        found.push_back(credit->identifier());
    return found;
}

// Keeps what the credits manager tells, and marks the credits delivered unless told not to.
class CreditsLog : public serverkit::CHKQueuedCreditsDelegate {
public:
    void didLoadObjects(std::vector<base::Ref<CHKQueuedCredits>> const& credits) override {
        loads.push_back(credits);
        if (marks)
            CHKQueuedCreditsManager::sharedManager().markDelivered(identifiers(credits));
    }
    void didFailWithError(foundation::URLError const& error) override { errors.push_back(error); }

    std::size_t answers() const { return loads.size() + errors.size(); }

    std::vector<std::vector<base::Ref<CHKQueuedCredits>>> loads;
    std::vector<foundation::URLError> errors;
    bool marks {true};
};

class CHKQueuedCreditsManagerTest : public test::MarketingTest {
protected:
    CHKQueuedCreditsManagerTest() { manager().setDelegate(&log); }

    static CHKQueuedCreditsManager& manager() { return CHKQueuedCreditsManager::sharedManager(); }

    void answer(std::string body, std::string contentType = "application/json") {
        service.route("POST", unreadPath(),
            LoopbackServer::basicAuth("tessaline", "quilterBanjoes47",
                HttpResponse::text(std::move(body), 200, std::move(contentType))));
    }
    // One fetch, to its answer (or, for a dropped reply, to its end).
    void fetch() {
        manager().requestUnreadCredits();
        ASSERT_TRUE(settle());
        foundation::RunLoop::main().runPending();
    }

    CreditsLog log;
};

std::string const twoCredits
    = R"([{"id":7,"credits":10,"reason":"Welcome","timePosted":1300000000},)"
      R"({"id":8,"credits":25,"reason":"Thanks","timePosted":1300000100}])";

}

TEST_F(CHKQueuedCreditsManagerTest, CreditsArriveInOrderAndTheSameReplyLaterCreditsNothing) {
    answer(twoCredits);
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 1u);
    auto const& credits = log.loads[0];
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(
        credits[0]->description(), "identifier=7, value=10, reason=Welcome, timePosted=1300000000");
    EXPECT_EQ(credits[1]->identifier(), 8u);
    EXPECT_EQ(credits[1]->value(), 25u);
    EXPECT_EQ(credits[1]->reason(), "Thanks");
    auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_TRUE(requests.back().body.empty());

    // The service lists them again: the next activation credits nothing.
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 2u);
    EXPECT_TRUE(log.loads[1].empty());

    // Nor does the next run; a new id beside an old one comes alone.
    relaunch();
    manager().setDelegate(&log);
    answer(R"([{"id":8,"credits":25,"reason":"Thanks"},{"id":9,"credits":5,"reason":"Bonus"}])");
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 3u);
    ASSERT_EQ(log.loads[2].size(), 1u);
    EXPECT_EQ(log.loads[2][0]->identifier(), 9u);
}

// A credit left unmarked by the delegate comes again at the next fetch, in this run or
// the next; marked, it does not.
TEST_F(CHKQueuedCreditsManagerTest, ACreditTheDelegateDoesNotMarkComesAgain) {
    answer(twoCredits);
    log.marks = false;
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_NO_FATAL_FAILURE(fetch());
    relaunch();
    manager().setDelegate(&log);
    log.marks = true;
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 4u);
    for (std::size_t load = 0; load < 3; ++load)
        EXPECT_EQ(identifiers(log.loads[load]), std::vector<std::uint64_t>({7, 8})) << load;
    EXPECT_TRUE(log.loads[3].empty());
}

// A delegate that keeps the credits it hears of in the user defaults, as the game keeps
// its balance, with their marks in the same batch. Just before, it writes the store as an
// autosave falling due at that instant would, and keeps the saved file as it then stood.
class CreditingDelegate : public serverkit::CHKQueuedCreditsDelegate {
public:
    static constexpr char const* balanceKey = "TEST_BALANCE";

    void didLoadObjects(std::vector<base::Ref<CHKQueuedCredits>> const& credits) override {
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.synchronize();
        std::ifstream in(defaults.path(), std::ios::binary);
        diskWhenHeard = std::string(std::istreambuf_iterator<char>(in), {});
        foundation::UserDefaults::Batch batch(defaults);
        auto balance = defaults.integerForKey(balanceKey);
        for (auto const& credit : credits)
            balance += std::int64_t(credit->value());
        defaults.setInteger(balance, balanceKey);
        CHKQueuedCreditsManager::sharedManager().markDelivered(identifiers(credits));
    }
    void didFailWithError(foundation::URLError const&) override { }

    std::string diskWhenHeard;
};

// The program stopping while the game adds the credits loses none: the ids reach the
// disk with the credits or not at all, and then the credits come again.
TEST_F(CHKQueuedCreditsManagerTest, AStopWhileTheCreditsAreAddedLosesNone) {
    auto path = foundation::UserDefaults::standardUserDefaults().path();
    auto balanceOnDisk = [&] {
        auto disk = foundation::PropertyList::dictionaryWithContentsOfFile(path);
        return disk ? disk->objectForKey(CreditingDelegate::balanceKey).longLongValue() : 0;
    };
    CreditingDelegate game;
    manager().setDelegate(&game);
    answer(twoCredits);
    ASSERT_NO_FATAL_FAILURE(fetch());
    // Ended normally: the credits and the ids that deliver them once are on disk.
    EXPECT_EQ(balanceOnDisk(), 35);
    relaunch();
    manager().setDelegate(&game);
    ASSERT_NO_FATAL_FAILURE(fetch());
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey(
                  CreditingDelegate::balanceKey),
        35);

    // Stopped as the game heard of the credits: the disk is what it was then.
    answer(R"([{"id":9,"credits":5,"reason":"Bonus"}])");
    ASSERT_NO_FATAL_FAILURE(fetch());
    EXPECT_EQ(balanceOnDisk(), 40);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << game.diskWhenHeard;
    relaunch();
    manager().setDelegate(&game);
    EXPECT_EQ(balanceOnDisk(), 35);
    ASSERT_NO_FATAL_FAILURE(fetch());
    EXPECT_EQ(balanceOnDisk(), 40) << "the credit came again";
}

TEST_F(CHKQueuedCreditsManagerTest, MissingFieldsReadAsNothingAndAnEmptyListIsDelivered) {
    answer(R"([{"id":1,"credits":3},{"id":2,"reason":"r"},{"id":-4,"credits":"12"},"odd"])");
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 1u);
    auto const& credits = log.loads[0];
    ASSERT_EQ(credits.size(), 3u) << "an element that is not an object was taken";
    EXPECT_FALSE(credits[0]->reason());
    EXPECT_EQ(credits[0]->description(), "identifier=1, value=3, reason=(null), timePosted=0");
    EXPECT_EQ(credits[1]->value(), 0u);
    EXPECT_EQ(credits[2]->identifier(), 0u);
    EXPECT_EQ(credits[2]->value(), 0u);

    answer("[]");
    ASSERT_NO_FATAL_FAILURE(fetch());
    ASSERT_EQ(log.loads.size(), 2u);
    EXPECT_TRUE(log.loads[1].empty());
}

TEST_F(CHKQueuedCreditsManagerTest, RepliesThatAreNotAListOfCredits) {
    struct Case {
        char const* name;
        char const* body;
        char const* type;
        std::size_t loads;
        std::size_t errors;
    };
    Case const cases[] = {
        {"not JSON, dropped", R"([{"id":1,"credits":3}])", "text/html", 0, 0},
        {"no content type, dropped", R"([{"id":1,"credits":3}])", "", 0, 0},
        {"text that does not decode", "[{", "application/json", 1, 0},
        {"an error object", R"({"error":"unknown device"})", "application/json; charset=utf-8", 0,
            1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        log = CreditsLog();
        answer(c.body, c.type);
        ASSERT_NO_FATAL_FAILURE(fetch());
        EXPECT_EQ(log.loads.size(), c.loads);
        EXPECT_EQ(log.errors.size(), c.errors);
        for (auto const& load : log.loads)
            EXPECT_TRUE(load.empty());
    }
}

TEST_F(CHKQueuedCreditsManagerTest, AFailureReachesTheDelegateAndNoServiceSendsNothing) {
    service.route("POST", unreadPath(), HttpResponse::dropped());
    ASSERT_NO_FATAL_FAILURE(fetch());
    EXPECT_TRUE(log.loads.empty());
    EXPECT_EQ(log.errors.size(), 1u);

    service.clearRequests();
    serverkit::CHKManager::sharedManager().setApiBaseUrl("");
    manager().requestUnreadCredits();
    EXPECT_EQ(log.errors.size(), 2u);
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(service.requestCount(), 0u);

    // Without a delegate nothing is told.
    manager().setDelegate(nullptr);
    manager().requestUnreadCredits();
    EXPECT_EQ(log.errors.size(), 2u);
}

TEST(CHKQueuedCredits, MapsThePayloadKeysToItsFields) {
    auto const& described = CHKQueuedCredits::describedClass();
    ASSERT_TRUE(described.elementToPropertyMappings);
    EXPECT_EQ(*described.elementToPropertyMappings,
        toolkit::rest::RLMappings({{"id", "identifier_"}, {"credits", "value_"},
            {"reason", "reason_"}, {"timePosted", "timePosted_"}}));
    auto credit = CHKQueuedCredits::create();
    credit->setIdentifier(5);
    credit->setValue(12);
    credit->setReason("why");
    auto properties = credit->propertiesForSerialization();
    EXPECT_EQ(properties->objectForKey("id").unsignedLongLongValue(), 5u);
    EXPECT_EQ(properties->objectForKey("credits").unsignedLongLongValue(), 12u);
    EXPECT_EQ(properties->objectForKey("reason").stringValue(), "why");
    credit->setValueForKey(base::Value(std::uint64_t(99)), "timePosted_");
    EXPECT_EQ(credit->timePosted(), 99u);
}
