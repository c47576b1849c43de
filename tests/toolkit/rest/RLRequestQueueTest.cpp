// The shared request queue: its limit, its wait for a network status, suspension,
// cancelling and the activity indicator.

#include "RestFixture.hpp"

#include <toolkit/rest/RLError.hpp>

#include <foundation/Clock.hpp>

using namespace toolkit::rest;
using test::HttpResponse;
using test::LoopbackServer;
using test::RequestLog;
namespace Flags = foundation::ReachabilityFlags;

namespace {

// Writes down what the queue tells, by the request's resource path.
class QueueLog : public RLRequestQueueDelegate {
public:
    void requestQueueWasSuspended(RLRequestQueue&) override { add("suspended"); }
    void requestQueueWasUnsuspended(RLRequestQueue&) override { add("unsuspended"); }
    void requestQueueDidBeginLoading(RLRequestQueue&) override { add("begin"); }
    void requestQueueDidFinishLoading(RLRequestQueue&) override { add("finish"); }
    void requestQueueWillSendRequest(RLRequestQueue&, RLRequest& request) override {
        add("send " + request.resourcePath().value_or("?"));
    }
    void requestQueueDidLoadResponse(RLRequestQueue&, RLResponse& response) override {
        add("done " + response.request()->resourcePath().value_or("?"));
    }
    void requestQueueDidFailRequest(
        RLRequestQueue&, RLRequest& request, foundation::URLError const& error) override {
        // The code is appended in decimal, so a failure of /wait with code 2 is logged as "failed
        // /wait 2".
        add("failed " + request.resourcePath().value_or("?") + " " + std::to_string(error.code));
    }
    void requestQueueDidCancelRequest(RLRequestQueue&, RLRequest& request) override {
        add("cancelled " + request.resourcePath().value_or("?"));
    }

    void add(std::string event) { events.push_back(std::move(event)); }
    // Matches by prefix: "send " with its trailing space counts the starts of all requests, while
    // "send /r6" counts those of one path.
    std::size_t count(std::string const& prefix) const {
        return std::size_t(std::count_if(events.begin(), events.end(),
            [&](auto const& event) { return event.starts_with(prefix); }));
    }
    // Gives the position of the first equal entry, or -1 when there is none. The result is signed
    // so that tests can compare neighbouring positions with plain arithmetic.
    std::ptrdiff_t indexOf(std::string const& event) const {
        auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : found - events.begin();
    }

    std::vector<std::string> events;
};

class RLRequestQueueTest : public test::RestTest {
protected:
    // The queue is a shared object that outlives the fixture, while the log is a member. The
    // delegate must therefore be cleared in the destructor, which runs before the members are
    // destroyed; otherwise the queue would keep a pointer to a dead log.
    RLRequestQueueTest() { queue().setDelegate(&log); }
    ~RLRequestQueueTest() override { queue().setDelegate(nullptr); }

    static RLRequestQueue& queue() { return RLRequestQueue::sharedQueue(); }

    // Routes /r0 ... /rN-1, each held until its gate opens.
    void routeHeld(LoopbackServer& server, int count) {
        // The gate at index i belongs to path /ri as long as a test calls this once, because gates
        // are appended. The body is the path without its slash, so /r0 answers "r0".
        for (int i = 0; i < count; ++i) {
            gates.push_back(std::make_shared<test::Gate>());
            HttpResponse held = HttpResponse::text("");
            held.pieces = {{"r" + std::to_string(i), 0, gates.back()}};
            server.route("GET", "/r" + std::to_string(i), held);
        }
    }

    QueueLog log;
    std::vector<std::shared_ptr<test::Gate>> gates;
};

// A test on a manual clock whose client's host has an observer that no report has
// reached: an IPv6 address is watched without a first report, unlike a host name.
class RLRequestQueueWaitTest : public RLRequestQueueTest {
protected:
    RLRequestQueueWaitTest() {
        // Forced before the client is made. The tests that need a report later force Reachable
        // together with IsDirect, a different value, so that there is a change to report.
        foundation::Reachability::setForcedFlags(Flags::Reachable);
        client = RLClient::clientWithBaseURL("http://[::1]:9");
    }
    ~RLRequestQueueWaitTest() override {
        for (auto& gate : gates)
            gate->open();
    }

    // Lets the tests pass hundreds of seconds without really waiting. As a member declared before
    // the client it is in place before the client is made and is removed after the client is
    // released.
    foundation::ScopedManualClock clock;
    base::Ref<RLClient> client;
};

}

// With a limit of five, /r0 to /r4 start and /r5 and /r6 wait. The gates decide when a response
// completes, so the test can tell a start caused by a free slot from one caused by time passing.
TEST_F(RLRequestQueueTest, SevenRequestsStartFiveAndTheSixthOnTheFirstCompletion) {
    LoopbackServer server;
    routeHeld(server, 7);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    EXPECT_EQ(queue().concurrentRequestsLimit(), 5u);
    std::vector<RequestLog> logs(7);
    for (int i = 0; i < 7; ++i)
        client->get("/r" + std::to_string(i), &logs[std::size_t(i)]);
    // Checked without running the loop: adding a request starts it at once when a slot is free.
    // The queue's count covers started and waiting requests alike, here 5 + 2 = 7, while
    // loadingCount covers the started ones.
    EXPECT_EQ(log.count("send "), 5u);
    EXPECT_EQ(queue().loadingCount(), 5u);
    EXPECT_EQ(queue().count(), 7u);
    ASSERT_TRUE(runUntil([&] { return server.requestCount() == 5; }));
    // Gives the queue half a second in which a wrongly started sixth request would show up in the
    // log.
    loop().runFor(0.5);
    EXPECT_EQ(log.count("send "), 5u) << "a sixth started before any completion";

    gates[0]->open();
    ASSERT_TRUE(runUntil([&] { return log.count("send ") == 6; }));
    // Nothing may be logged between the end of /r0 and the start of /r5: the freed slot goes
    // straight to the longest waiting request. One completion frees one slot, so /r6 still waits
    // and loadingCount is five again.
    EXPECT_EQ(log.indexOf("send /r5"), log.indexOf("done /r0") + 1);
    EXPECT_EQ(log.count("send /r6"), 0u);
    EXPECT_EQ(queue().loadingCount(), 5u);

    // Opens gates[0] a second time, which changes nothing for the finished /r0.
    for (auto& gate : gates)
        gate->open();
    ASSERT_TRUE(runUntil([&] { return log.count("done ") == 7; }));
    EXPECT_EQ(queue().loadingCount(), 0u);
    EXPECT_EQ(queue().count(), 0u);
    // The slot is freed before the delegate hears of the response.
    EXPECT_EQ(log.count("begin"), 1u);
    EXPECT_EQ(log.count("finish"), 1u);
    // One begin, seven sends, seven dones and one finish make sixteen entries. The finish is at
    // index 14 and the last done at 15, since the loading count has already dropped to zero when
    // the last response is announced.
    EXPECT_EQ(log.indexOf("finish"), std::ptrdiff_t(log.events.size()) - 2);
}

TEST_F(RLRequestQueueWaitTest, ARequestWaitsForANetworkStatusAndStartsWithinARetryOfTheReport) {
    RequestLog request;
    client->get("/wait", &request);
    EXPECT_EQ(client->baseURLReachabilityObserver()->networkStatus(), RLNetworkStatusNotDetermined);
    // Thirty seconds cover many chances to retry, yet the request neither starts nor fails while
    // the status is undetermined, and its delegate hears nothing.
    loop().runFor(30);
    EXPECT_EQ(log.count("send "), 0u);
    EXPECT_TRUE(request.events.empty());

    // The flags change: the observer's report arrives from the watcher's thread.
    foundation::Reachability::setForcedFlags(Flags::Reachable | Flags::IsDirect);
    ASSERT_TRUE(runUntil([] { return RLReachabilityObserver::reachabilityDetermined(); }, 10));
    EXPECT_EQ(
        client->baseURLReachabilityObserver()->networkStatus(), RLNetworkStatusReachableViaWiFi);
    // The queue looks again at intervals, so one retryInterval after the report is the longest the
    // request may still wait. The count of exactly one also rules out a second start by a later
    // retry.
    loop().runFor(RLRequestQueue::retryInterval);
    EXPECT_EQ(log.count("send /wait"), 1u);
}

TEST_F(RLRequestQueueWaitTest, ARequestThatNeverLearnsAStatusFailsAfterTheRequestTimeout) {
    RequestLog request;
    EXPECT_EQ(queue().requestTimeout(), 300u);
    client->get("/wait", &request);
    // One second short of the 300 second timeout the request must still be queued. The next step
    // takes the clock to 299 + 1.5 = 300.5 seconds, just past it.
    loop().runFor(299);
    EXPECT_TRUE(request.events.empty());
    EXPECT_EQ(queue().count(), 1u);
    loop().runFor(1.5);
    EXPECT_EQ(request.events, std::vector<std::string>({"fail 2"}));
    EXPECT_EQ(request.lastError.domain, RLErrorDomain);
    // Comparing the whole log shows that the timed-out request never took a slot: there is no
    // begin, send or finish beside the failure.
    EXPECT_EQ(log.events, std::vector<std::string>({"failed /wait 2"}));
    EXPECT_EQ(queue().count(), 0u);
    EXPECT_EQ(queue().loadingCount(), 0u);
    EXPECT_EQ(log.count("send "), 0u);
}

TEST_F(RLRequestQueueWaitTest, TheBackgroundSuspendsTheQueueAndTheForegroundResumesIt) {
    // Known status, so only the suspension holds requests.
    foundation::Reachability::setForcedFlags(Flags::Reachable | Flags::IsDirect);
    ASSERT_TRUE(runUntil([] { return RLReachabilityObserver::reachabilityDetermined(); }, 10));
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Posted before the request is made, so the request enters a queue that is already suspended.
    center.postNotification(RLApplication::DidEnterBackgroundNotification);
    EXPECT_TRUE(queue().suspended());
    RequestLog request;
    client->get("/later", &request);
    // Longer than the 300 second request timeout, which shows that waiting in a suspended queue
    // does not count towards it.
    loop().runFor(400);
    EXPECT_EQ(log.count("send "), 0u);
    EXPECT_TRUE(request.events.empty()) << "a suspended queue timed out its request";

    center.postNotification(RLApplication::WillEnterForegroundNotification);
    EXPECT_FALSE(queue().suspended());
    // The first two entries are fixed, so the delegate hears of the resumption before any request
    // starts. The start itself happens while the notification is posted, as the loop is not run
    // again before the check.
    EXPECT_EQ(log.events.at(0), "suspended");
    EXPECT_EQ(log.events.at(1), "unsuspended");
    EXPECT_EQ(log.count("send /later"), 1u);
}

TEST_F(RLRequestQueueTest, CancellingFreesOnlyTheSlotOfAStartedRequest) {
    LoopbackServer server;
    routeHeld(server, 3);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    // With one slot, /r0 runs while /r1 and /r2 wait, which gives the test a started and a waiting
    // request to cancel.
    queue().setConcurrentRequestsLimit(1);
    RequestLog first, second, third;
    auto r0 = client->get("/r0", &first);
    auto r1 = client->get("/r1", &second);
    auto r2 = client->get("/r2", &third);
    EXPECT_EQ(queue().loadingCount(), 1u);

    // A waiting request holds no slot: the count falls from 3 to 2 and loadingCount stays 1. Its
    // delegate is detached and told nothing, as it never heard of a start.
    queue().cancelRequest(*r1);
    EXPECT_EQ(queue().loadingCount(), 1u);
    EXPECT_EQ(queue().count(), 2u);
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(r1->delegate(), nullptr);

    // A started request does hear of its cancellation and gives up its slot. /r2 takes it within
    // this call, so loadingCount is 1 again although the count has dropped to 1.
    queue().cancelRequest(*r0);
    EXPECT_EQ(first.events, std::vector<std::string>({"start", "cancel"}));
    EXPECT_EQ(log.count("send /r2"), 1u);
    EXPECT_EQ(queue().loadingCount(), 1u);
    EXPECT_EQ(queue().count(), 1u);
    gates[2]->open();
    ASSERT_TRUE(runUntil([&] { return third.ended > 0; }));
    EXPECT_EQ(queue().loadingCount(), 0u);
    // The answer to the cancelled /r0 is still held by its gate, so the gates are opened before
    // the server goes out of scope.
    for (auto& gate : gates)
        gate->open();
}

TEST_F(RLRequestQueueTest, ANotificationForARequestThatTheQueueDoesNotHoldChangesNothing) {
    LoopbackServer server;
    routeHeld(server, 1);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    RequestLog held;
    client->get("/r0", &held);
    // Made by the client but never sent, so the queue does not hold it. If the queue counted down
    // on any such notification, /r0 would lose its slot while still running.
    auto stranger = client->requestWithResourcePath("/other", nullptr);
    foundation::NotificationCenter::defaultCenter().postNotification(
        RLRequestFailedWithErrorNotification, stranger.get(),
        RLErrorUserInfo(RLUnreachableResourceError("x")));
    foundation::NotificationCenter::defaultCenter().postNotification(
        RLResponseReceivedNotification, stranger.get());
    EXPECT_EQ(queue().count(), 1u);
    EXPECT_EQ(queue().loadingCount(), 1u);
    gates[0]->open();
    ASSERT_TRUE(runUntil([&] { return held.ended > 0; }));
    EXPECT_EQ(queue().count(), 0u);
}

TEST_F(RLRequestQueueTest, TheActivityIndicatorShowsWhileRequestsRun) {
    LoopbackServer server;
    routeHeld(server, 2);
    test::FakeApplication application;
    RLApplication::setShared(&application);
    queue().setShowsNetworkActivityIndicatorWhenBusy(true);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    RequestLog a, b;
    client->get("/r0", &a);
    client->get("/r1", &b);
    // The record holds changes, not requests: two starts switch the indicator on once. It stays on
    // when the first of them ends and goes off when the loading count reaches zero.
    EXPECT_EQ(application.indicator, std::vector<bool>({true}));
    gates[0]->open();
    ASSERT_TRUE(runUntil([&] { return a.ended > 0; }));
    EXPECT_EQ(application.indicator, std::vector<bool>({true}));
    gates[1]->open();
    ASSERT_TRUE(runUntil([&] { return b.ended > 0; }));
    EXPECT_EQ(application.indicator, std::vector<bool>({true, false}));
}

TEST_F(RLRequestQueueTest, WithoutASharedClientTheQueueHoldsItsRequests) {
    LoopbackServer server;
    server.route("GET", "/x", HttpResponse::text("x"));
    auto request = RLRequest::requestWithURL(RLURL::URLWithString(server.url("/x")), nullptr);
    // Sending goes through the shared queue, which keeps the request while there is no shared
    // client. A synchronous send does not wait in this way.
    request->send();
    loop().runFor(1);
    EXPECT_EQ(log.count("send "), 0u);
    EXPECT_EQ(queue().count(), 1u);
}
