// The installation's registration with the stand-in marketing service.

#include "MarketingFixture.hpp"

#include <serverkit/marketing/CHKEventLogManager.hpp>
#include <serverkit/marketing/CHKObject.hpp>
#include <serverkit/marketing/RestApplication.hpp>

#include <foundation/Base64.hpp>
#include <foundation/Thread.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>

#include <thread>

using serverkit::CHKManager;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

class CHKManagerTest : public test::MarketingTest { };

}

TEST_F(CHKManagerTest, TheFirstLaunchRegistersOnceAndTheNextSendsNothing) {
    // The 201 is given only for this user name and password, so the registration has to get
    // through the challenge before it can count.
    service.route("POST", newInstallationsPath(),
        LoopbackServer::basicAuth("tessaline", "quilterBanjoes47", HttpResponse::text("", 201)));
    // Only the first preferred language is sent: of fr and en, the body below holds fr.
    foundation::UserDefaults::standardUserDefaults().setObject(
        base::Value(base::Array::create({"fr", "en"})), "AppleLanguages");
    CHKManager::sharedManager().start();
    // The timestamp doubles as the mark of a finished registration: a missing key reads as 0, so
    // any other value means that the service accepted it.
    ASSERT_TRUE(runUntil([] { return installedTimestamp() != 0; }));
    EXPECT_GT(installedTimestamp(), 1700000000) << "not seconds since 1970";

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u) << "a challenge, then the credentials";
    auto const& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.all("Content-Type"), std::vector<std::string>({"application/json"}));
    // The system version is read from the device while the rest is fixed text, and the order of
    // the keys counts too.
    EXPECT_EQ(request.body,
        R"({"user":{"ios:deviceId":"device-1"},"appId":"ios:bundleId:com.quillaby.salon",)"
        R"("device":{"model":"iPhone","osName":"iPhone OS","osVer":")"
            + ui::Device::currentDevice().systemVersion() + R"(","lang":"fr"}})");

    // Written to disk at once: the next launch reads it back and sends nothing.
    relaunch();
    // The requests of the first launch have to go before start() is called again, or the count of
    // 0 below would include them.
    service.clearRequests();
    CHKManager::sharedManager().start();
    settle();
    // settle() returns at once on an empty queue, so the loop is given a little longer to show up
    // a request that starts late.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(CHKManagerTest, OnlyA201AnswerCountsAndAnythingElseIsTriedAgainAtTheNextLaunch) {
    struct Case {
        char const* name;
        HttpResponse answer;
    };
    Case const cases[] = {
        {"200", HttpResponse::text("", 200)},
        {"500", HttpResponse::text("", 500)},
        {"dropped", HttpResponse::dropped()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        service.route("POST", newInstallationsPath(), c.answer);
        service.clearRequests();
        // Since the case before left no timestamp, each new launch is expected to send again; the
        // wait below depends on that.
        relaunch();
        CHKManager::sharedManager().start();
        // Waiting on the service proves that a request went out, which settle() alone would not do
        // as an empty queue satisfies it. Then settle() lets the answer be handled before the
        // timestamp is read.
        ASSERT_TRUE(runUntil([&] { return service.requestCount() >= 1; }));
        settle();
        EXPECT_EQ(installedTimestamp(), 0);
    }
    service.route("POST", newInstallationsPath(), HttpResponse::text("", 201));
    relaunch();
    CHKManager::sharedManager().start();
    ASSERT_TRUE(runUntil([] { return installedTimestamp() != 0; }));
}

TEST_F(CHKManagerTest, WithoutABaseAddressNothingIsSent) {
    service.route("POST", newInstallationsPath(), HttpResponse::text("", 201));
    // The fixture has already set an address, so it has to be cleared before start().
    CHKManager::sharedManager().setApiBaseUrl("");
    CHKManager::sharedManager().start();
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_FALSE(toolkit::rest::RLClient::sharedClient());
}

TEST_F(CHKManagerTest, TheManagersAreProcessWideAndTheEventLogDoesNothing) {
    EXPECT_EQ(&CHKManager::sharedManager(), &CHKManager::sharedManager());
    EXPECT_EQ(CHKManager::sharedManager().apiNamespace(), "tessaline");
    EXPECT_EQ(CHKManager::sharedManager().httpBasicAuthUsername(), "tessaline");
    // With the namespace in place of %@ this gives /api/tessaline/newInstallations/, the path that
    // the fixture routes.
    EXPECT_EQ(CHKManager::sharedManager().apiNewInstallationsPath(), "/api/%@/newInstallations/");
    auto& log = serverkit::CHKEventLogManager::sharedManager();
    log.logMessage("APP_START", "tag");
    log.logDictionary(*base::Dictionary::create(), "tag");
}

TEST(CHKObjectDeathTest, ADelegateCallOffTheMainThreadIsABrokenInvariant) {
    int calls = 0;
    serverkit::CHKObject::invokeSelector([&] { ++calls; });
    // An empty selector is passed over, so the count stays at 1.
    serverkit::CHKObject::invokeSelector(nullptr);
    EXPECT_EQ(calls, 1);
    // The block runs in a child process, whose error output has to contain the given text. The
    // join matters: destroying a thread that is still joinable also ends the process, but without
    // that text.
    EXPECT_DEATH(
        {
            std::thread worker([] { serverkit::CHKObject::invokeSelector([] {}); });
            worker.join();
        },
        "NSThread isMainThread");
}

TEST(RestApplication, PassesTasksTheIndicatorAndAlertsToTheApplication) {
    serverkit::RestApplication::install();
    auto* application = toolkit::rest::RLApplication::shared();
    ASSERT_TRUE(application);
    bool expired = false;
    auto task = application->beginBackgroundTask([&] { expired = true; });
    EXPECT_EQ(ui::Application::sharedApplication().backgroundTaskCount(), 1u);
    application->endBackgroundTask(task);
    EXPECT_EQ(ui::Application::sharedApplication().backgroundTaskCount(), 0u);
    // The handler is meant for expiry alone, so ending the task in the normal way must not run it.
    EXPECT_FALSE(expired);
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    application->setNetworkActivityIndicatorVisible(false);
    // The shared application is process-wide and this test has no fixture to clear it.
    toolkit::rest::RLApplication::setShared(nullptr);
}
