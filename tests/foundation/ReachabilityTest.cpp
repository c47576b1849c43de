/*
 * Pins how a Reachability object reads network flags, turns them into a status, and reports
 * changes to a notifier. The first tests ask an object directly for its flags, status or target,
 * and one feeds a table of flag sets to the static conversion. A forced state is static rather
 * than kept in one object, so it changes the answers of objects made before and after it was set.
 * Notifier tests start a callback, let the state change and then turn the main run loop, because
 * reports reach the callback as work on that loop.
 */
#include <base/SharedInstance.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using foundation::Reachability;
using Status = foundation::Reachability::NetworkStatus;
namespace Flags = foundation::ReachabilityFlags;

namespace {

using foundation::RunLoop;

}

TEST(Reachability, LoopbackTargetsAreReachableLocalAndDirect) {
    // The two literals cover IPv4 and IPv6, while "localhost" takes the route through a name; all
    // three must give the same flags.
    for (auto const& target : {"127.0.0.1", "localhost", "::1"}) {
        SCOPED_TRACE(target);
        auto reachability = Reachability::reachabilityWithHostName(target);
        ASSERT_TRUE(reachability);
        auto flags = reachability->flags();
        // flags() returns an optional, so this stops the test before the dereferences below if the
        // flags could not be read.
        ASSERT_TRUE(flags);
        EXPECT_TRUE(*flags & Flags::Reachable);
        EXPECT_TRUE(*flags & Flags::IsLocalAddress);
        EXPECT_TRUE(*flags & Flags::IsDirect);
        EXPECT_EQ(reachability->currentReachabilityStatus(), Status::ReachableViaWiFi);
        EXPECT_FALSE(reachability->connectionRequired());
    }
}

TEST(Reachability, NamesThatDoNotResolveAreNotReachable) {
    // The top-level domain .invalid is reserved and has no hosts, so the lookup fails whatever
    // network the machine is on.
    auto reachability = Reachability::reachabilityWithHostName("no-such-host.invalid");
    ASSERT_TRUE(reachability);
    EXPECT_TRUE(reachability->isHostName());
    // A failed lookup is a known answer with no bits set. An empty optional, meaning that the
    // flags are unreadable, would not compare equal to 0u.
    EXPECT_EQ(reachability->flags(), 0u);
    EXPECT_EQ(reachability->currentReachabilityStatus(), Status::NotReachable);
}

TEST(Reachability, FactoriesRefuseWhatTheyCannotWatch) {
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
    // This factory takes numeric addresses only; a name has to go through
    // reachabilityWithHostName.
    EXPECT_FALSE(Reachability::reachabilityWithAddress("example.com"));
    auto address = Reachability::reachabilityWithAddress("10.1.2.3");
    ASSERT_TRUE(address);
    EXPECT_FALSE(address->isHostName());
    // The host name factory notices a numeric address and makes an address object of it, so
    // isHostName() tells what the target is and not which factory was called.
    EXPECT_FALSE(Reachability::reachabilityWithHostName("192.168.0.1")->isHostName());
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->target(), "0.0.0.0");
    EXPECT_TRUE(Reachability::reachabilityForLocalWiFi()->isLocalWiFi());
}

TEST(Reachability, InternetConnectionAnswersFromTheRoutingTable) {
    // Whatever this machine's network is, the answer is readable and agrees with
    // the real state.
    auto internet = Reachability::reachabilityForInternetConnection();
    auto flags = internet->flags();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags, Reachability::realFlags("0.0.0.0", false));
    // A real answer must not carry the WWAN bit, so in these tests ReachableViaWWAN comes only
    // from a forced state or from the table below.
    EXPECT_FALSE(*flags & Flags::IsWWAN);
}

TEST(Reachability, StatusFromFlags) {
    struct Case {
        std::uint32_t flags;
        bool localWiFi;
        Status status;
    };
    // Without Reachable the result is NotReachable, whatever else is set. WWAN then wins even when
    // a connection is required. Otherwise ConnectionRequired means NotReachable, unless the
    // connection comes up on demand or on traffic and needs no intervention. For local WiFi,
    // Reachable alone is not enough: IsDirect must be set too.
    Case const cases[] = {
        {0, false, Status::NotReachable},
        {Flags::Reachable, false, Status::ReachableViaWiFi},
        {Flags::Reachable | Flags::IsWWAN, false, Status::ReachableViaWWAN},
        {Flags::Reachable | Flags::IsWWAN | Flags::ConnectionRequired, false,
            Status::ReachableViaWWAN},
        {Flags::Reachable | Flags::ConnectionRequired, false, Status::NotReachable},
        {Flags::Reachable | Flags::ConnectionRequired | Flags::ConnectionOnDemand, false,
            Status::ReachableViaWiFi},
        {Flags::Reachable | Flags::ConnectionRequired | Flags::ConnectionOnTraffic, false,
            Status::ReachableViaWiFi},
        {Flags::Reachable | Flags::ConnectionRequired | Flags::ConnectionOnDemand
                | Flags::InterventionRequired,
            false, Status::NotReachable},
        {Flags::IsWWAN, false, Status::NotReachable},
        {Flags::Reachable, true, Status::NotReachable},
        {Flags::Reachable | Flags::IsDirect, true, Status::ReachableViaWiFi},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(Reachability::statusForFlags(c.flags, c.localWiFi), c.status);
    }
}

TEST(Reachability, ForcedStateOverridesEveryObjectUntilCleared) {
    // Made before anything is forced, to show that forcing reaches objects that already exist.
    auto loopback = Reachability::reachabilityWithHostName("127.0.0.1");
    Reachability::setForcedStatus(Status::NotReachable);
    EXPECT_EQ(loopback->currentReachabilityStatus(), Status::NotReachable);
    Reachability::setForcedStatus(Status::ReachableViaWWAN);
    EXPECT_EQ(loopback->currentReachabilityStatus(), Status::ReachableViaWWAN);
    // This object is made while the state is forced, and gets the forced answer as well.
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->currentReachabilityStatus(),
        Status::ReachableViaWWAN);

    // Forced flags take the place of the forced status, and the status is worked out from them:
    // Reachable with ConnectionRequired gives NotReachable, as in the table above.
    Reachability::setForcedFlags(Flags::Reachable | Flags::ConnectionRequired);
    EXPECT_TRUE(loopback->connectionRequired());
    EXPECT_EQ(loopback->currentReachabilityStatus(), Status::NotReachable);

    // Passing nullopt does not end the forcing. It forces the answer "flags cannot be read", which
    // counts as not reachable and not requiring a connection.
    Reachability::setForcedFlags(std::nullopt);
    EXPECT_FALSE(loopback->flags());
    EXPECT_FALSE(loopback->connectionRequired());
    EXPECT_EQ(loopback->currentReachabilityStatus(), Status::NotReachable);

    Reachability::clearForcedStatus();
    EXPECT_EQ(loopback->currentReachabilityStatus(), Status::ReachableViaWiFi);
}

TEST(Reachability, TheSharedInstancesResetClearsTheForcing) {
    auto loopback = Reachability::reachabilityWithHostName("127.0.0.1");
    // Two rounds show that forcing works again after a reset, not just that one reset ends it.
    for (auto status : {Status::NotReachable, Status::ReachableViaWWAN}) {
        Reachability::setForcedStatus(status);
        EXPECT_EQ(loopback->currentReachabilityStatus(), status);
        base::resetSharedInstances();
        EXPECT_EQ(loopback->currentReachabilityStatus(), Status::ReachableViaWiFi);
    }
}

TEST(Reachability, HostNameNotifierReportsItsFirstAnswerOnTheStartingThread) {
    // The main loop is shared by the whole process, so work left on it is dropped before this test
    // counts reports.
    RunLoop::main().reset();
    auto reachability = Reachability::reachabilityWithHostName("localhost");
    std::vector<Status> reports;
    std::thread::id thread;
    ASSERT_TRUE(reachability->startNotifier([&](Reachability& changed) {
        EXPECT_EQ(&changed, reachability.get());
        reports.push_back(changed.currentReachabilityStatus());
        thread = std::this_thread::get_id();
    }));
    // The report is delivered only while this thread turns the loop. Nothing is forced here: a
    // host name notifier reports its first answer without waiting for a change.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(reports, std::vector {Status::ReachableViaWiFi});
    EXPECT_EQ(thread, std::this_thread::get_id());
    // The callback holds references to locals of this test, so it is stopped before they go out of
    // scope.
    reachability->stopNotifier();
}

TEST(Reachability, ForcingAndClearingAreReportedAsChanges) {
    RunLoop::main().reset();
    auto reachability = Reachability::reachabilityWithAddress("127.0.0.1");
    std::vector<Status> reports;
    reachability->startNotifier(
        [&](Reachability& changed) { reports.push_back(changed.currentReachabilityStatus()); });

    // Each change is waited for before the next is made, so the test does not depend on how
    // changes in quick succession are reported. The first report is already the forced one: unlike
    // the host name notifier above, this one sends no report for its starting state.
    Reachability::setForcedStatus(Status::NotReachable);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.size() == 1; }, 5));
    Reachability::setForcedStatus(Status::ReachableViaWWAN);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.size() == 2; }, 5));
    Reachability::clearForcedStatus();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.size() == 3; }, 5));
    EXPECT_EQ(reports,
        (std::vector {Status::NotReachable, Status::ReachableViaWWAN, Status::ReachableViaWiFi}));
    reachability->stopNotifier();
}

TEST(Reachability, StoppedOrDestroyedNotifiersHearNothingMore) {
    RunLoop::main().reset();
    int stoppedReports = 0;
    int destroyedReports = 0;
    int watcherReports = 0;
    auto stopped = Reachability::reachabilityWithAddress("127.0.0.1");
    auto destroyed = Reachability::reachabilityWithAddress("127.0.0.1");
    // The watcher is the control. Once its report has arrived, a count of zero in the other two
    // means silence and not a slow delivery.
    auto watcher = Reachability::reachabilityWithAddress("127.0.0.1");
    stopped->startNotifier([&](Reachability&) { ++stoppedReports; });
    destroyed->startNotifier([&](Reachability&) { ++destroyedReports; });
    watcher->startNotifier([&](Reachability&) { ++watcherReports; });

    Reachability::setForcedStatus(Status::NotReachable);
    // The monitor may already have queued the news; stopping still silences it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for one queued item from each of the three notifiers without turning the loop, so that
    // the stop and the destruction below come after the news was queued. The deadline keeps a
    // missing item from hanging the test.
    while (RunLoop::main().pendingWorkCount() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stopped->stopNotifier();
    destroyed = nullptr;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return watcherReports == 1; }, 5));
    // Turns the loop a little longer with no condition to meet, so that a late report would still
    // be counted before the checks.
    RunLoop::main().runUntil(nullptr, 0.1);
    EXPECT_EQ(stoppedReports, 0);
    EXPECT_EQ(destroyedReports, 0);
    watcher->stopNotifier();
}
