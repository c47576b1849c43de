/*
 * Drives the shared call queue against a test server and checks what was sent and which
 * notifications followed. Calls are queued with callAPIMethod, the run loop turns until the queue
 * is idle, and then the server's list of methods and the recorded notifications are compared. The
 * tests cover order, merging into the data store, waiting while offline, and failures by status,
 * dropped connection, deadline and reply size. A failed call must not hold up the calls queued
 * behind it.
 */
#include "ServerKitFixture.hpp"

#include <serverkit/BTXComponents.hpp>
#include <serverkit/ListDLC.hpp>
#include <serverkit/ReportDL.hpp>
#include <support/PeakMemory.hpp>

using serverkit::APICall;
namespace QBYKeys = serverkit::QBYKeys;
using test::HttpResponse;

namespace {

class QBYConnectTest : public test::ServerKitTest { };

// A call whose result merges a fixed dictionary, to watch the merge rule.
class MergingCall final : public APICall {
public:
    // Hands out the dictionary given at construction, so a test decides exactly which keys are
    // merged and which are removed.
    base::Ref<base::Dictionary> getDataStoreInfo() override { return info; }
    // Posts a copy of the store as the user info, so that an observer can look at the merged state
    // at the moment of the notification.
    void postNotification(base::Dictionary const& store) override {
        foundation::NotificationCenter::defaultCenter().postNotification(
            "qbykit_test_success", this, store.copy());
    }
    void postFailNotification(foundation::URLError const&) override {
        foundation::NotificationCenter::defaultCenter().postNotification(
            "qbykit_test_fail", this, serverkit::QBYConnect::sharedManager().dataStore());
    }

    base::Ref<base::Dictionary> info;

private:
    // The constructor is private, and this lets base::make build the object.
    friend base::Factory;
    explicit MergingCall(base::Ref<base::Dictionary> merged)
        : info(std::move(merged)) {
        setApiMethod("merge");
    }
};

}

TEST_F(QBYConnectTest, CallsGoOutInOrderEachAfterThePreviousNotification) {
    connect().callAPIMethod(serverkit::BTXComponents::apicall());
    connect().callAPIMethod(serverkit::ListDLC::apicall());
    connect().callAPIMethod(serverkit::ReportDL::apicallWithDLCID("dlc_7"));
    EXPECT_TRUE(connect().isLoading());
    // The call in flight still counts as queued: one is loading and the count is 3, not 2.
    EXPECT_EQ(connect().queuedCallCount(), 3u);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(server.methods(), std::vector<std::string>({"btxomponents", "listdlc", "reportdl"}));
    ASSERT_EQ(seen.size(), 3u);
    // The notification of call i must come when the server has had i + 1 calls: 1 for the first, 2
    // for the second. A higher number would mean that the next call left before the notification
    // was posted.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].callsBefore, i + 1) << seen[i].name;
    EXPECT_FALSE(connect().isLoading());
}

TEST_F(QBYConnectTest, TheMergeComesBeforeTheNotificationAndNullRemovesAKeyAfterAFailureToo) {
    // Both outcomes use the same manager, so each pass stores its session again after the pass
    // before has removed it.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "success");
        std::vector<base::Value> stores;
        // The handler writes to stores by reference, so stores is declared first and outlives the
        // token. Filtering by prefix lets one observer catch both the success and the fail name.
        auto token = foundation::NotificationCenter::defaultCenter().observe(
            "", [&](foundation::Notification const& n) {
                if (n.name().starts_with("qbykit_test"))
                    stores.push_back(n.userInfo());
            });
        connect().setObject("kept", "other");
        connect().setObject(
            base::Dictionary::create({{"qbykit_auth_session", "ab"}}), QBYKeys::AuthDataStore);
        server.reply("merge", fails ? HttpResponse::text("", 500) : HttpResponse::text("ok"));
        auto info = base::Dictionary::create();
        // A null object in the merged dictionary is the mark for removal: the key must be gone
        // from the store afterwards, not present with a null value.
        info->setObject(QBYKeys::AuthDataStore, base::Value::nullObject());
        info->setObject("added", 5);
        connect().callAPIMethod(base::make<MergingCall>(info));
        ASSERT_TRUE(runUntilIdle());
        // Exactly one notification is expected for each call, and the next line relies on there
        // being an entry.
        ASSERT_EQ(stores.size(), 1u);
        auto const& store = *stores[0].dictionary();
        EXPECT_FALSE(store.contains(QBYKeys::AuthDataStore));
        EXPECT_EQ(store.objectForKey("added"), base::Value(5));
        EXPECT_EQ(store.objectForKey("other"), base::Value("kept"));
        EXPECT_EQ(seenNames().back(), fails ? "qbykit_test_fail" : "qbykit_test_success");
        EXPECT_TRUE(APICall::buildSig("x").empty()) << "no token left to sign with";
    }
}

TEST_F(QBYConnectTest, CallsQueuedOfflineLeaveInOrderWhenTheNetworkComesBack) {
    setOnline(false);
    connect().callAPIMethod(serverkit::ReportDL::apicallWithDLCID("a"));
    connect().callAPIMethod(serverkit::BTXComponents::apicall());
    // Turning the run loop for a while gives a call that wrongly ignored the offline state the
    // time to reach the server.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(server.calls().size(), 0u);
    EXPECT_FALSE(connect().isLoading());
    EXPECT_EQ(connect().queuedCallCount(), 2u);

    setOnline(true);
    // Both conditions are needed: the server has the second call before its reply is handled, and
    // until then that call is still counted in the queue.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return server.calls().size() == 2 && connect().queuedCallCount() == 0; }, 20));
    EXPECT_EQ(server.methods(), std::vector<std::string>({"reportdl", "btxomponents"}));
}

TEST_F(QBYConnectTest, AnEnqueueAfterTheNetworkReturnsSendsTheOldestCallFirst) {
    setOnline(false);
    connect().callAPIMethod(serverkit::ReportDL::apicallWithDLCID("a"));
    // The flags change with no run loop turn asked for before the next enqueue, so that enqueue
    // finds the network reachable and an older call still waiting. The older one must go first.
    foundation::Reachability::setForcedFlags(foundation::ReachabilityFlags::Reachable);
    connect().callAPIMethod(serverkit::BTXComponents::apicall());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(server.methods(), std::vector<std::string>({"reportdl", "btxomponents"}));
}

TEST_F(QBYConnectTest, FailuresPostTheirFailNotificationsAndTheQueueGoesOn) {
    int listDLC = 0;
    // The counter picks the reply: 404 for the first request, 500 for the second, a dropped
    // connection from the third on. Using default and not case 2 means that a repeated third
    // request is dropped as well.
    server.reply("listdlc", [&](test::GameServerCall const&) {
        switch (listDLC++) {
        case 0:
            return HttpResponse::text("missing", 404);
        case 1:
            return HttpResponse::text("broken", 500);
        default:
            return HttpResponse::dropped();
        }
    });
    for (int i = 0; i < 3; ++i)
        connect().callAPIMethod(serverkit::ListDLC::apicall());
    connect().callAPIMethod(serverkit::BTXComponents::apicall());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(seenNames(),
        std::vector<std::string>(
            {"qbykit_listdlc_fail_notification", "qbykit_listdlc_fail_notification",
                "qbykit_listdlc_fail_notification", "btx_components_notification"}));
    // Fetches the error dictionary from a fail notification. An HTTP status becomes the code under
    // the domain QBYKIT, while a transport failure carries NSURLErrorDomain.
    auto codeOf = [&](std::size_t i) {
        return seen[i].userInfo.dictionary()->objectForKey("listdlc_error").dictionary();
    };
    EXPECT_EQ(codeOf(0)->objectForKey("code").intValue(), 404);
    EXPECT_EQ(codeOf(1)->objectForKey("code").intValue(), 500);
    EXPECT_EQ(codeOf(1)->objectForKey("domain"), base::Value("QBYKIT"));
    EXPECT_EQ(codeOf(2)->objectForKey("domain"), base::Value("NSURLErrorDomain"));
    // A dropped connection may be tried again once by the transport.
    EXPECT_EQ(server.methods().back(), "btxomponents");
}

// A reply trickled a byte a second never lets the call's time-out pass, but the
// call's deadline ends it with the time-out error, and the next call then goes out.
TEST_F(QBYConnectTest, ATrickledReplyEndsAtTheCallsDeadlineAndTheQueueGoesOn) {
    server.reply("listdlc", [&](test::GameServerCall const&) {
        HttpResponse trickle;
        // The length matches the 1000 pieces of one byte each, so the reply is complete only after
        // the last: 1000 * 0.25 s = 250 s.
        trickle.announcedLength = 1000;
        for (int i = 0; i < 1000; ++i)
            trickle.pieces.push_back({"[", 0.25, nullptr});
        return trickle;
    });
    auto slow = serverkit::ListDLC::apicall();
    EXPECT_EQ(slow->deadlineInterval(), APICall::DefaultDeadlineInterval);
    // At 0.25 s a piece, about six bytes arrive before this deadline, so data is still flowing
    // when the call is ended.
    slow->setDeadlineInterval(1.5);
    connect().callAPIMethod(slow);
    connect().callAPIMethod(serverkit::BTXComponents::apicall());
    // Whole, the reply takes four minutes: the time-out error below says the deadline ended it.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(seenNames(),
        std::vector<std::string>(
            {"qbykit_listdlc_fail_notification", "btx_components_notification"}));
    auto const* error = seen[0].userInfo.dictionary()->objectForKey("listdlc_error").dictionary();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->objectForKey("domain"), base::Value("NSURLErrorDomain"));
    EXPECT_EQ(error->objectForKey("code").intValue(), foundation::URLError::TimedOut);
    EXPECT_EQ(server.methods(), std::vector<std::string>({"listdlc", "btxomponents"}));
}

// A 16 MB JSON reply (an array of numbers, which the decoder would take over a
// gigabyte for) fails the call with a clear error before any of it is decoded; the
// whole call stays within a small bound of memory.
TEST_F(QBYConnectTest, AReplyPastTheCapFailsBeforeItIsDecoded) {
    // Each round adds 8 bytes, so 2,097,152 numbers bring the text just past 16 MiB. The closing 0
    // after the last comma keeps it valid JSON, so a failure can't be blamed on the syntax.
    std::string huge = "[";
    while (huge.size() < (16u << 20))
        huge += "1234567,";
    huge += "0]";
    server.reply("listdlc", HttpResponse::text(huge, 200, "application/json"));
    EXPECT_EQ(serverkit::ListDLC::apicall()->maximumReplySize(), APICall::DefaultMaximumReplySize);
    // The call and the wait both run inside the measured function, so the peak covers receiving
    // the reply as well as failing it.
    auto growth = test::peakMemoryGrowthInProcess([&] {
        connect().callAPIMethod(serverkit::ListDLC::apicall());
        return runUntilIdle();
    });
    ASSERT_TRUE(growth);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's red zones and quarantine would be counted as the call's.
    EXPECT_LT(*growth, std::size_t(64) << 20);
#endif
    ASSERT_EQ(seenNames(), std::vector<std::string>({"qbykit_listdlc_fail_notification"}));
    auto const* error = seen[0].userInfo.dictionary()->objectForKey("listdlc_error").dictionary();
    ASSERT_TRUE(error);
    EXPECT_EQ(
        error->objectForKey("code").intValue(), foundation::URLError::DataLengthExceedsMaximum);

    // A reply up to the cap is taken whole.
    std::string medium = huge.substr(0, (1u << 20) - 2);
    // The cut at 1,048,574 bytes falls inside a number, so the text is taken back to its last
    // comma, at index 1,048,568, and closed. That gives valid JSON of 1,048,569 bytes, just under
    // 1 MiB.
    medium = medium.substr(0, medium.rfind(',')) + "]";
    server.reply("listdlc", HttpResponse::text(medium, 200, "application/json"));
    // Drops the notification of the oversized reply, which the loop below would otherwise find.
    seen.clear();
    auto allowed = serverkit::ListDLC::apicall();
    connect().callAPIMethod(allowed);
    ASSERT_TRUE(runUntilIdle());
    // Only the size error is ruled out here. The call may still end in another way, since the
    // reply is a bare array of numbers.
    for (auto const& notification : seen) {
        auto const* info = notification.userInfo.dictionary();
        auto const* failure = info ? info->objectForKey("listdlc_error").dictionary() : nullptr;
        if (failure) {
            EXPECT_NE(failure->objectForKey("code").intValue(),
                foundation::URLError::DataLengthExceedsMaximum);
        }
    }
    ASSERT_TRUE(allowed->receivedData());
    EXPECT_EQ(allowed->receivedData()->size(), medium.size());
}

TEST_F(QBYConnectTest, TheSharedManagerIsOneInstance) {
    EXPECT_EQ(&serverkit::QBYConnect::sharedManager(), &serverkit::QBYConnect::sharedManager());
    connect().setObject(1, "key");
    EXPECT_EQ(connect().objectForKey("key"), base::Value(1));
    // Storing an empty value leaves the key reading as null, as if it had never been set.
    connect().setObject({}, "key");
    EXPECT_TRUE(connect().objectForKey("key").isNull());
}
